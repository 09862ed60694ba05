// Mixing a song: every note into its voice's place in the stereo field, the
// echo and reverb sends, the loop wrap and the final level.
#include <algorithm>
#include <cmath>
#include <map>
#include <tuple>

#include "tools/datagen/synth_engine.h"

namespace {

// Turns a song's note events into one finished stereo buffer of interleaved left and right
// samples. renderSong adds each rendered note to a dry bus and, by the voice's sends, to an echo
// and a reverb bus. applyEcho and applyReverb replace their bus with the effect alone, which is
// then added back to the dry sound; the echo runs first because part of it feeds the reverb. The
// loop wrap or end fade follows, and the level comes last, so it is measured on what is kept.
// measureSeam takes a buffer and compares the step from its last frame to its first with the steps
// inside it.
constexpr double kPi = 3.14159265358979323846;
// The music's RMS level: -20 dBFS, the usual level of music under a game's
// effects.
constexpr double kMusicRms = 0.1;

// A comb or all-pass delay line of the reverb.
struct Comb {
    std::vector<float> buf;
    size_t pos = 0;
    float store = 0;
    float process(float in, float feedback, float damp) {
        float out = buf[pos];
        // A one-pole low-pass inside the feedback path: the larger damp is, the faster the high
        // frequencies die away on each trip round the line.
        store = out * (1.0f - damp) + store * damp;
        buf[pos] = in + store * feedback;
        if (++pos == buf.size()) pos = 0;
        return out;
    }
};
struct AllPass {
    std::vector<float> buf;
    size_t pos = 0;
    float process(float in) {
        float held = buf[pos];
        float out = held - in;
        // Half of the held sample goes back in, so a single 1.0 comes out as -1, then 1, 0.5, 0.25
        // and so on, one buffer length apart.
        buf[pos] = in + held * 0.5f;
        if (++pos == buf.size()) pos = 0;
        return out;
    }
};

}  // namespace

void applyEcho(Stereo& signal, int delayFrames, float feedback) {
    // Ping-pong: the left echo feeds the right line and back.
    int64_t n = signal.frames();
    // delayFrames must be above zero, as the loop reads both lines at once; renderSong skips the
    // call otherwise.
    std::vector<float> left(delayFrames, 0.0f), right(delayFrames, 0.0f);
    size_t pos = 0;
    for (int64_t i = 0; i < n; ++i) {
        float inL = signal.samples[2 * i], inR = signal.samples[2 * i + 1];
        float outL = left[pos], outR = right[pos];
        // Both outputs were read before this write, so each side gets the other's delayed sound.
        // With feedback 0.5, a 1.0 on both channels returns as 1.0 left after one delay, 0.5 right
        // after two and 0.25 left after three.
        left[pos] = inL * 0.7f + inR * 0.3f + outR * feedback;
        right[pos] = outL * feedback;
        signal.samples[2 * i] = outL;
        signal.samples[2 * i + 1] = outR;
        if (++pos == static_cast<size_t>(delayFrames)) pos = 0;
    }
}

void applyReverb(Stereo& signal, float roomSize, float damp) {
    static const int combTuning[8] = {1116, 1188, 1277, 1356, 1422, 1491, 1557, 1617};
    static const int allTuning[4] = {556, 441, 341, 225};
    const int spread = 23;
    Comb combs[2][8];
    AllPass alls[2][4];
    for (int ch = 0; ch < 2; ++ch) {
        // The right channel's lines are 23 samples longer, so the same mono input gives two
        // different tails and the reverb sounds wide.
        for (int k = 0; k < 8; ++k) combs[ch][k].buf.assign(combTuning[k] + ch * spread, 0.0f);
        for (int k = 0; k < 4; ++k) alls[ch][k].buf.assign(allTuning[k] + ch * spread, 0.0f);
    }
    // A roomSize of 0 to 1 maps to 0.7 to 0.98. The value has to stay below 1, or the combs would
    // grow instead of decaying.
    float feedback = roomSize * 0.28f + 0.7f;
    int64_t n = signal.frames();
    for (int64_t i = 0; i < n; ++i) {
        float in = (signal.samples[2 * i] + signal.samples[2 * i + 1]) * 0.015f;
        for (int ch = 0; ch < 2; ++ch) {
            float acc = 0;
            for (auto& c : combs[ch]) acc += c.process(in, feedback, damp);
            for (auto& a : alls[ch]) acc = a.process(acc);
            signal.samples[2 * i + ch] = acc;
        }
    }
}

void normalise(Stereo& signal, float peak, float maxGain) {
    float top = 0;
    for (float s : signal.samples) top = std::max(top, std::fabs(s));
    if (top <= 0) return;
    // The lower of the two gains wins, so the result may peak below the given peak. Silence has
    // left already, before the division.
    float gain = std::min(maxGain, peak / top);
    for (float& s : signal.samples) s *= gain;
}

Stereo renderSong(const Song& song) {
    const int64_t tail = 6 * kSampleRate;
    // A loop gets six extra seconds to catch what rings past its end, a fixed length is taken as
    // it is, and a song with neither gets three seconds to die away.
    int64_t total = song.loop                  ? song.loopFrames + tail
                    : song.lengthSeconds > 0 ? static_cast<int64_t>(song.lengthSeconds * kSampleRate)
                                             : song.loopFrames + tail / 2;
    Stereo dry, echoBus, reverbBus;
    dry.samples.assign(2 * total, 0.0f);
    echoBus.samples.assign(2 * total, 0.0f);
    reverbBus.samples.assign(2 * total, 0.0f);
    std::vector<float> rendered;
    // Drum hits repeat: four takes of each hit at each strength are enough.
    std::map<std::tuple<int, int, int, int>, std::vector<float>> drumTakes;
    for (size_t i = 0; i < song.notes.size(); ++i) {
        const NoteEvent& e = song.notes[i];
        const Instrument& inst = song.voices[song.noteVoice[i]].inst;
        const std::vector<float>* note = &rendered;
        if (inst.wave == "drums") {
            // The note's index modulo 4 picks the take, and the first note to need a take sets its
            // seed. Length and pitch are not in the key, since parseSong gives its drum hits the
            // same ones.
            auto key = std::make_tuple(song.noteVoice[i], e.drum, static_cast<int>(e.velocity * 100), static_cast<int>(i % 4));
            auto it = drumTakes.find(key);
            if (it == drumTakes.end()) {
                it = drumTakes.emplace(key, std::vector<float>()).first;
                renderNote(inst, e, static_cast<uint32_t>(i * 7919 + 17), it->second);
            }
            note = &it->second;
        } else {
            renderNote(inst, e, static_cast<uint32_t>(i * 7919 + 17), rendered);
        }
        const std::vector<float>& buf = *note;
        // Constant-power panning: -1 to 1 becomes 0 to 90 degrees. The factor 1.4142 makes the
        // centre about 1.0 on both sides, and a hard-panned voice 1.4142 on one.
        double angle = (std::clamp(inst.pan, -1.0f, 1.0f) + 1.0) * kPi / 4;
        float gl = static_cast<float>(std::cos(angle) * inst.volume * 1.4142);
        float gr = static_cast<float>(std::sin(angle) * inst.volume * 1.4142);
        // Cuts a note at the buffer's end; for one that starts beyond it, n is zero or less and
        // the loop does nothing.
        int64_t n = std::min<int64_t>(static_cast<int64_t>(buf.size()), total - e.start);
        for (int64_t k = 0; k < n; ++k) {
            int64_t at = 2 * (e.start + k);
            float l = buf[k] * gl, r = buf[k] * gr;
            dry.samples[at] += l;
            dry.samples[at + 1] += r;
            if (inst.echoSend > 0) {
                echoBus.samples[at] += l * inst.echoSend;
                echoBus.samples[at + 1] += r * inst.echoSend;
            }
            if (inst.reverbSend > 0) {
                reverbBus.samples[at] += l * inst.reverbSend;
                reverbBus.samples[at + 1] += r * inst.reverbSend;
            }
        }
    }
    int delay = static_cast<int>(std::lround(song.echoBeats * song.stepsPerBeat * song.stepFrames));
    if (delay > 0) {
        applyEcho(echoBus, delay, song.echoFeedback);
        for (size_t k = 0; k < dry.samples.size(); ++k) {
            dry.samples[k] += echoBus.samples[k];
            reverbBus.samples[k] += echoBus.samples[k] * 0.3f;
        }
    }
    applyReverb(reverbBus, song.roomSize, 0.4f);
    for (size_t k = 0; k < dry.samples.size(); ++k) dry.samples[k] += reverbBus.samples[k] * song.reverbMix * 3.0f;

    if (song.loop) {
        // The music after the loop's end belongs at its start: wrap it around.
        int64_t L = song.loopFrames;
        // The last read is the last sample of the buffer, because total is loopFrames plus tail.
        // The wrap has to come before the resize, which throws the tail away.
        for (int64_t k = 0; k < 2 * tail; ++k) dry.samples[k] += dry.samples[2 * L + k];
        dry.samples.resize(2 * L);
    } else {
        int64_t fade = kSampleRate;
        // k counts back from the last frame, which gets gain 0; half a second before the end the
        // squared curve gives 0.25. The test against total covers songs shorter than the fade.
        for (int64_t k = 0; k < fade && k < total; ++k) {
            float g = static_cast<float>(k) / fade;
            g = g * g;
            dry.samples[2 * (total - 1 - k)] *= g;
            dry.samples[2 * (total - 1 - k) + 1] *= g;
        }
    }
    // Level: a steady loudness of kMusicRms, never above -1 dBFS. The game
    // plays music at full volume, so this is what the player hears; it sits
    // under the effects' loud moments, so they carry over it, and its peaks
    // leave room for them below full scale.
    double sum = 0;
    for (float s : dry.samples) sum += static_cast<double>(s) * s;
    double rms = std::sqrt(sum / std::max<size_t>(1, dry.samples.size()));
    // The gain for the wanted RMS is a ceiling, and the peak limit can lower it: with RMS 0.05 and
    // peak 0.5 this gives 2, but normalise uses 0.89 / 0.5 = 1.78.
    float maxGain = rms > 0 ? static_cast<float>(kMusicRms / rms) : 1.0f;
    normalise(dry, 0.89f, maxGain);
    return dry;
}

SeamReport measureSeam(const Stereo& signal) {
    SeamReport r;
    int64_t n = signal.frames();
    r.seconds = static_cast<float>(n) / kSampleRate;
    if (n < 3) return r;
    std::vector<float> steps;
    steps.reserve(n);
    for (int64_t i = 1; i < n; ++i)
        for (int ch = 0; ch < 2; ++ch)
            steps.push_back(std::fabs(signal.samples[2 * i + ch] - signal.samples[2 * (i - 1) + ch]));
    // The 99.9th percentile rather than the maximum, so a few sharp attacks don't set the measure:
    // of 2000 steps, index 1998 is taken. nth_element puts just that one in its sorted place.
    size_t k = steps.size() * 999 / 1000;
    std::nth_element(steps.begin(), steps.begin() + k, steps.end());
    r.typicalStep = steps[k];
    for (int ch = 0; ch < 2; ++ch)
        r.jump = std::max(r.jump, std::fabs(signal.samples[ch] - signal.samples[2 * (n - 1) + ch]));
    return r;
}
