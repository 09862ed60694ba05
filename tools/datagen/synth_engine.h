// The small synthesizer and sequencer behind the game's music and sound
// effects: instruments, note events, song parsing, mixing and Ogg encoding.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

constexpr int kSampleRate = 44100;

// An instrument: one oscillator model, an ADSR envelope and mix settings.
struct Instrument {
    std::string wave = "pulse";  // pulse square tri saw sine fm pluck supersaw organ drums noise
    float duty = 0.5f;
    float attack = 0.005f, decay = 0.1f, sustain = 0.7f, release = 0.08f;
    float volume = 0.3f, pan = 0.0f;
    float echoSend = 0.0f, reverbSend = 0.15f;
    float vibratoDepth = 0.0f;  // semitones
    float vibratoRate = 5.5f;   // Hz
    float vibratoDelay = 0.15f; // seconds before the vibrato starts
    float cutoff = 0.0f;        // one-pole low-pass in Hz, 0 = off
    float detune = 0.0f;        // cents (supersaw spread, organ chorus)
    float fmRatio = 2.0f, fmIndex = 2.0f, fmDecay = 0.3f;
    float damping = 0.5f;       // pluck: 0 bright .. 1 dull
    int octave = 0;             // shift of every note of the voice
};

// One note to render: pitch as a MIDI note number (drums: the drum letter).
struct NoteEvent {
    int64_t start = 0;   // sample
    int64_t length = 0;  // samples until the release begins
    float pitch = 60.0f;
    float velocity = 1.0f;
    int drum = 0;        // drum letter for the drum instrument, else 0
};

// A rendered stereo signal, interleaved L R.
struct Stereo {
    std::vector<float> samples;
    int64_t frames() const { return static_cast<int64_t>(samples.size() / 2); }
};

// Renders one note of an instrument (mono, with its release) into out.
// Returns the number of samples written; out is resized as needed.
void renderNote(const Instrument& inst, const NoteEvent& note, uint32_t seed, std::vector<float>& out);

// Send effects.
void applyEcho(Stereo& signal, int delayFrames, float feedback);
void applyReverb(Stereo& signal, float roomSize, float damp);

// A whole song, parsed from its text source.
struct SongVoice {
    std::string name;
    Instrument inst;
    std::string style = "notes";  // notes, drums, or an automatic part: bass arp pad
    std::vector<std::string> groove;  // tokens per step for automatic parts (one bar)
};

struct Song {
    std::string title;
    std::string output;   // path under data/res
    float tempo = 120.0f; // beats per minute
    int stepsPerBeat = 4;
    int stepsPerBar = 16;
    bool loop = true;
    float lengthSeconds = 0.0f;  // for one-shot tracks: total length (tail padded/faded)
    float reverbMix = 0.25f, roomSize = 0.8f;
    float echoBeats = 0.75f, echoFeedback = 0.3f;
    std::vector<SongVoice> voices;
    std::vector<NoteEvent> notes;      // parallel with noteVoice
    std::vector<int> noteVoice;
    int64_t stepFrames = 0;
    int64_t loopFrames = 0;  // length of one pass through the song order
};

// Parses a song source; on error writes a message and returns false.
bool parseSong(const std::string& text, const std::string& name, Song& song, std::string& error);

// Renders the song: a looping song wraps its tail into its head so the loop
// seam is continuous; a one-shot song fades out at its end. Normalised.
Stereo renderSong(const Song& song);

// Sound effects, parsed from data-src/sounds/effects.txt.
struct EffectLayer {
    std::string wave = "sine";
    float start = 0, length = 0.1f;
    float freq = 440, freqEnd = 0;  // 0 = no sweep
    float attack = 0.002f, decay = 0.05f, sustain = 1.0f, release = 0.05f;
    float volume = 0.5f, pan = 0.0f, duty = 0.5f;
    float lowpass = 0, lowpassEnd = 0, highpass = 0;
    float vibratoDepth = 0, vibratoRate = 0;  // semitones, Hz
    float tremoloDepth = 0, tremoloRate = 0;
};
struct Effect {
    std::string output;
    float length = 0.2f;
    bool loop = false;
    float peak = 0.8f;
    float reverb = 0.0f;
    std::vector<EffectLayer> layers;
};
bool parseEffects(const std::string& text, std::vector<Effect>& effects, std::string& error);
Stereo renderEffect(const Effect& effect);

// Normalises to the given peak (never amplifying beyond maxGain).
void normalise(Stereo& signal, float peak, float maxGain);

// Ogg Vorbis, 44100 Hz stereo, fixed serial number: same bytes every run.
bool encodeVorbis(const Stereo& signal, uint32_t serial, float quality, std::vector<unsigned char>& out);
// Decodes an Ogg Vorbis file from memory (used by the checks).
bool decodeVorbis(const std::vector<unsigned char>& data, Stereo& out);

// Loop seam measures of a decoded loop: the jump from the last frame to the
// first, and the 99.9th percentile of ordinary frame-to-frame steps.
struct SeamReport {
    float jump = 0, typicalStep = 0, seconds = 0;
};
SeamReport measureSeam(const Stereo& signal);
