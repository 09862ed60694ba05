// The sound check: what the player hears, taken from the mixer's output as
// the SDL disk audio driver writes it (interleaved stereo 32-bit floats at the
// device rate), measured against the game's own music files.
//
// The music is known: every track is a file of the data set, started by the
// mixer at the beginning of a device buffer, played at a known gain and
// resampled by linear interpolation. So the analysis finds where each track
// starts, predicts the music sample by sample from its file, measures the
// music's gain window by window, and takes what is left over (the residual) as
// the effects. From these it checks the level, clipping, joins, fades and how
// the effects stand out. Every threshold is a named constant below.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace soundcheck {

// ---- Thresholds and fixed values (what each check accepts) --------------

// The mixer's device: 48000 Hz stereo, 1024-frame buffers; a sound starts at
// the first frame of the buffer mixed after its StartSound.
constexpr int32_t kDeviceRate = 48000;
constexpr int32_t kDeviceBlock = 1024;
// The data set's sounds: 44100 Hz stereo.
constexpr int32_t kSourceRate = 44100;
// The level the data set's music is made at: datagen scales every track to
// an RMS of 0.17 (-15.4 dBFS) unless that would lift its peak above 0.89;
// the game plays music at volume 10000 (gain 1) and the player's music
// volume is 100 % unless the options say otherwise. So the music as heard
// must be the track itself at gain 1: within kMusicGainToleranceDb over
// each stretch a track plays, and within kWindowGainToleranceDb in every
// window that is at least half free of effects (under effects a window's
// gain is measured too roughly to judge it alone).
constexpr double kMusicGainToleranceDb = 0.5;
constexpr double kWindowGainToleranceDb = 1.5;
// A window of music counts as steady (not fading) when its gain is within
// this of 0 dB; the level is checked over half-second windows.
constexpr int32_t kLevelWindow = kDeviceRate / 2;
// Full scale: no sample may reach it. The mixer's limiter bends everything
// above its knee; the figure reports how much of the run that was.
constexpr float kFullScale = 1.0f;
constexpr float kLimiterKnee = 0.8f;
// Gain windows (5 ms): the music's gain is fitted per window. Neighbours
// whose gains differ by more than kTransitionRatio mark a transition (a
// start, a cut, a fade's last steps); residual shorter than
// kMaxRampResidualMs there is the join's ramp, not an effect.
constexpr int32_t kGainWindow = 240;
constexpr double kTransitionRatio = 0.7;
// A window is clean when what the music leaves unexplained is under this
// share of the music's power: only clean windows tell a transition or the
// music at full level before a fade (under effects 5 ms is too short).
constexpr double kCleanRatio = 0.25;
constexpr int32_t kMaxRampResidualMs = 100;
// A fade has ended when the music's gain is below this (relative to the
// track) and the output, apart from effects, is below kSilenceFloorDb until
// the next sound.
constexpr double kFadeEndDb = -60.0;
// A fall from full gain to silence quicker than this is a cut (a track
// stopped for the next), checked as a join; the game's fade takes 2 s.
constexpr int32_t kMinFadeMs = 250;
constexpr double kSilenceFloorDb = -80.0;
constexpr int32_t kMinQuietMs = 100;  // when the recording ends before a next sound
// Effects: the residual (output minus the predicted music) in 5 ms windows;
// above this level it is an effect. Events closer than kEffectGapMs merge.
constexpr int32_t kEffectWindow = 240;
constexpr double kEffectFloorDb = -54.0;
// ...and no more than this under the music around it (over kMaskingWindow): residual
// that far down is the measurement's own error (the gain line through a
// fade's steps), and nothing that quiet could be heard anyway.
constexpr double kEffectRelativeFloorDb = -30.0;
constexpr int32_t kEffectGapMs = 60;
// An effect can be heard over the music when, over its loudest 50 ms, it is
// no more than kEffectMarginDb below the music playing under it, taken over
// the 400 ms around that moment (the span over which a loud beat of the music
// masks what sounds with it). The effects are short, bright sounds over a
// low, busy score: within a few dB they cut through.
constexpr int32_t kEffectLoudestWindow = 2400;
constexpr int32_t kMaskingWindow = kDeviceRate * 2 / 5;
constexpr double kEffectMarginDb = -6.0;
// Ordinary steps: the music's own sample-to-sample steps as heard in the
// run; a join (track start, cut, loop seam, fade end, effect start or end)
// may not put a step into the output larger than this percentile of them
// (or of an effect's own steps, when one sounds at the join). Outside
// effects no step may go beyond it that the music does not explain.
constexpr double kOrdinaryStepPercentile = 99.9;
constexpr int32_t kJoinReach = 48;  // samples on each side of a join (1 ms)
// A track starts where its head, over the second after the 8 ms start ramp,
// correlates with the output at least kStartCorrelation at a gain within
// kStartGainDb of the intended 0 dB. Effects may sound over the start, as
// the stage's banner chime and the lift's hum do, up to several times the
// music's power; they lower the correlation but leave the gain alone, and a
// correlation of 0.3 at that gain over a second does not happen by chance.
// A start at a gain further off (a level fault) is taken up to
// kFarStartGainDb away when the correlation is at least kFarStartCorrelation.
constexpr int32_t kProbeSkip = 512;
constexpr int32_t kProbeLength = kDeviceRate;
constexpr double kStartCorrelation = 0.3;
constexpr double kStartGainDb = 1.5;
constexpr double kFarStartCorrelation = 0.6;
constexpr double kFarStartGainDb = 6.0;
// Residual shorter than this is a join's ramp (a cut track's 8 ms fade, a
// start's 8 ms rise as the gain line follows them), not an effect: the
// shortest effect of the game lasts 90 ms.
constexpr int32_t kMinEffectMs = 40;

// ---- Data ---------------------------------------------------------------

struct Audio {  // interleaved stereo
    std::vector<float> samples;
    int64_t frames() const { return static_cast<int64_t>(samples.size() / 2); }
};

struct Track {
    std::string name;  // path under data/res
    bool looping = true;
    bool decodedAtLoad = false;  // kept as 16-bit samples by the kit
    Audio pcm;                   // at kSourceRate
    double rmsDb = 0, peakDb = 0;
};

struct TrackStart {
    int32_t track = -1;
    int64_t at = 0;    // output frame
    double gainDb = 0; // fitted over the probe
    double fit = 0;    // correlation of the head with the output
};

struct Join {
    std::string what;
    int64_t at = 0;
    float step = 0;     // largest step within kJoinReach (see analysis.cpp)
    float allowed = 0;  // the ordinary step of the music, or of an effect sounding there
};

struct EffectEvent {
    int64_t start = 0, end = 0;  // output frames
    double levelDb = -200;       // loudest 50 ms RMS of the residual
    double musicDb = -200;       // music RMS over the same 50 ms
    double marginDb = 0;         // levelDb - musicDb (200 when over silence)
    bool overMusic = false;
    float ordinaryStep = 0;      // its own (the residual's) kOrdinaryStepPercentile step
};

struct Fade {
    int64_t start = 0, end = 0;  // output frames: gain leaves 0 dB, passes kFadeEndDb
    int64_t quietUntil = 0;      // the next sound after it (or the end)
    double floorDb = -200;       // loudest output between end and quietUntil, effects aside
    int64_t silentFrom = 0;      // digital silence (zeros) from here to quietUntil
    double lastDb = -200;        // loudest output in the 20 ms before silentFrom
    int64_t segmentEnd = 0;      // where the next track starts (or the end)
};

struct LevelWindow {
    int32_t track = -1;
    int64_t at = 0;
    double gainDb = 0, rmsDb = 0, trackRmsDb = 0;
    double op = 0, pp = 0;  // the sums the gain came from
    bool judged = false;    // half of it free of effects: held to kWindowGainToleranceDb
};

struct Report {
    double seconds = 0;
    std::vector<TrackStart> starts;
    std::vector<LevelWindow> levels;
    std::vector<std::pair<int32_t, double>> stretchGainDb;  // start index, gain over its windows
    double worstLevelErrorDb = 0;
    int64_t worstLevelAt = -1;
    int64_t samplesAtFullScale = 0, samplesAboveKnee = 0;
    float peak = 0;
    int64_t peakAt = 0;
    float ordinaryStep = 0, largestMusicStep = 0;
    float worstStep = 0;  // largest output step anywhere
    int64_t worstStepAt = 0;
    std::vector<Join> joins;
    float worstUnexplainedStep = 0;  // outside effects
    int64_t worstUnexplainedAt = 0;
    std::vector<Fade> fades;
    std::vector<EffectEvent> effects;
    std::vector<std::string> failures;
    // Per output frame, for the plot: predicted music and residual (left+right mono).
    std::vector<float> music, residual;
};

// ---- Operations ---------------------------------------------------------

// Reads the recording; with lastFrames > 0 only its last frames or so,
// from a multiple of `align` frames, which *skipped gives.
bool readRaw(const std::string& path, Audio& out, int64_t lastFrames = 0, int64_t align = 1, int64_t* skipped = nullptr);
bool decodeTrack(const std::string& path, Track& track);
// The track at source position x (frames), as the mixer interpolates it.
void trackFrame(const Track& track, double x, float out[2]);
// Where each track starts (at a device buffer's start), in time order.
std::vector<TrackStart> findStarts(const Audio& output, const std::vector<Track>& tracks);
Report analyse(const Audio& output, const std::vector<Track>& tracks);
void printReport(const Report& report, const std::vector<Track>& tracks);
bool writePlot(const std::string& path, const Audio& output, const Report& report, const std::vector<Track>& tracks);

double toDb(double amplitude);
inline double seconds(int64_t frame) { return static_cast<double>(frame) / kDeviceRate; }

}  // namespace soundcheck
