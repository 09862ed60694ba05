// The sound check's analysis on made-up recordings: a track played as the
// mixer plays it passes, and each fault the check is there for (a click, a
// loop seam that skips, a wrong level, a track stopped dead, a sample at
// full scale, a fade that does not reach silence, an effect lost under the
// music) fails it, with the time it happened.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "tools/sound-check/sound_check.h"

using namespace soundcheck;

namespace {

constexpr int64_t kStart = 24 * kDeviceBlock;  // where the track starts in the recording
constexpr int64_t kLength = 6 * kDeviceRate;

// Music of no period: noise, smoothed, with a slow swell; looping, 3 s.
Track madeUpTrack() {
    Track t;
    t.name = "made/up.ogg";
    const int64_t frames = 3 * kSourceRate;
    uint32_t seed = 12345;
    float smooth[2] = {0, 0};
    for (int64_t i = 0; i < frames; ++i) {
        const float swell = 0.6f + 0.4f * static_cast<float>(std::sin(2 * M_PI * static_cast<double>(i) / frames));
        for (float& s : smooth) {
            seed = seed * 1664525u + 1013904223u;
            const float white = static_cast<float>(seed >> 8) / 8388608.0f - 1.0f;
            s += (white - s) * 0.2f;
            t.pcm.samples.push_back(s * swell * 0.6f);
        }
    }
    return t;
}

// The recording: silence, then the track at `gain` from kStart.
Audio played(const Track& t, float gain) {
    Audio a;
    a.samples.assign(static_cast<size_t>(kLength) * 2, 0.0f);
    for (int64_t i = kStart; i < kLength; ++i) {
        float f[2];
        trackFrame(t, static_cast<double>(i - kStart) * kSourceRate / kDeviceRate, f);
        a.samples[static_cast<size_t>(i) * 2] = f[0] * gain;
        a.samples[static_cast<size_t>(i) * 2 + 1] = f[1] * gain;
    }
    return a;
}

// A 2 kHz tone with 10 ms ramps, added over [from, from + length) seconds.
void addTone(Audio& a, double from, double length, double amplitude) {
    const int64_t a0 = static_cast<int64_t>(from * kDeviceRate), n = static_cast<int64_t>(length * kDeviceRate);
    const int64_t ramp = kDeviceRate / 100;
    for (int64_t i = 0; i < n; ++i) {
        const double env = std::min({1.0, static_cast<double>(i) / ramp, static_cast<double>(n - i) / ramp});
        const float v = static_cast<float>(amplitude * env * std::sin(2 * M_PI * 2000.0 * i / kDeviceRate));
        a.samples[static_cast<size_t>(a0 + i) * 2] += v;
        a.samples[static_cast<size_t>(a0 + i) * 2 + 1] += v;
    }
}

bool failedWith(const Report& r, const std::string& words) {
    for (const std::string& f : r.failures)
        if (f.find(words) != std::string::npos) return true;
    return false;
}

// What the check said, for a test that fails.
std::string failures(const Report& r) {
    std::string all = std::to_string(r.effects.size()) + " effects, " + std::to_string(r.fades.size()) + " fades; ";
    for (const EffectEvent& e : r.effects) all += "effect margin " + std::to_string(e.marginDb) + " dB; ";
    for (const Fade& f : r.fades)
        all += "fade to " + std::to_string(seconds(f.end)) + " s, floor " + std::to_string(f.floorDb) + " dBFS; ";
    for (const std::string& f : r.failures) all += f + "; ";
    return all;
}

TEST(SoundCheck, TheTrackAsTheMixerPlaysItPasses) {
    const std::vector<Track> tracks = {madeUpTrack()};
    const Report r = analyse(played(tracks[0], 1.0f), tracks);
    EXPECT_TRUE(r.failures.empty()) << failures(r);
    ASSERT_EQ(r.starts.size(), 1u);
    EXPECT_EQ(r.starts[0].at, kStart);
    ASSERT_EQ(r.stretchGainDb.size(), 1u);
    EXPECT_NEAR(r.stretchGainDb[0].second, 0.0, 0.01);
    bool seam = false;  // the loop seam, 3 s of the track after its start
    for (const Join& j : r.joins) seam = seam || j.what.find("loop seam") != std::string::npos;
    EXPECT_TRUE(seam);
    EXPECT_EQ(r.samplesAtFullScale, 0);
    EXPECT_TRUE(r.effects.empty());
}

TEST(SoundCheck, EachFaultFailsTheCheck) {
    struct Case {
        const char* fault;
        std::function<void(Audio&)> spoil;
        float gain;
        const char* failure;
    };
    auto at = [](Audio& a, double seconds, int ch) -> float& {
        return a.samples[static_cast<size_t>(seconds * kDeviceRate) * 2 + ch];
    };
    const Case cases[] = {
        {"a click", [&](Audio& a) { at(a, 2.0, 0) += 0.3f; }, 1.0f, "at 2.000 s"},
        {"a loop that skips at its seam",
         [&](Audio& a) {  // from the seam on, 200 source frames late
             const Track t = madeUpTrack();
             const int64_t from = kStart + 3 * kDeviceRate;  // 3 s of the track
             for (int64_t i = from; i < kLength; ++i)
                 trackFrame(t, static_cast<double>(i - kStart) * kSourceRate / kDeviceRate + 200,
                            &a.samples[static_cast<size_t>(i) * 2]);
         },
         1.0f, "click at the loop seam"},
        {"the music 2 dB down", [](Audio&) {}, 0.79f, "dB off its level"},
        {"a track stopped dead, without a fade-out",
         [](Audio& a) {  // at its loudest sample near 4 s: silence from there on
             int64_t cut = 4 * kDeviceRate;
             for (int64_t i = cut; i < cut + kDeviceRate / 10; ++i)
                 if (std::fabs(a.samples[static_cast<size_t>(i) * 2]) > std::fabs(a.samples[static_cast<size_t>(cut) * 2]))
                     cut = i;
             for (size_t k = static_cast<size_t>(cut) * 2; k < a.samples.size(); ++k) a.samples[k] = 0.0f;
         },
         1.0f, "a click at the cut"},
        {"a sample at full scale", [&](Audio& a) { at(a, 3.0, 1) = 1.0f; }, 1.0f, "at or beyond full scale"},
        {"an effect 15 dB under the music", [](Audio& a) { addTone(a, 2.5, 0.3, 0.006); }, 1.0f, "under the music"},
        {"a fade that keeps a hum",
         [](Audio& a) {
             for (int64_t i = 3 * kDeviceRate; i < kLength; ++i)
                 for (int ch = 0; ch < 2; ++ch) {
                     const double t = static_cast<double>(i - 3 * kDeviceRate) / (2 * kDeviceRate);
                     float& s = a.samples[static_cast<size_t>(i) * 2 + ch];
                     s = t < 1 ? static_cast<float>(s * std::pow(10.0, -100 * t / 20)) : 0.0f;
                     s += 0.001f * static_cast<float>(std::sin(2 * M_PI * 50 * static_cast<double>(i) / kDeviceRate));
                 }
         },
         1.0f, "does not fall below"},
    };
    const std::vector<Track> tracks = {madeUpTrack()};
    for (const Case& c : cases) {
        Audio a = played(tracks[0], c.gain);
        c.spoil(a);
        const Report r = analyse(a, tracks);
        EXPECT_TRUE(failedWith(r, c.failure)) << c.fault << ": " << failures(r);
    }
}

TEST(SoundCheck, AFadeToSilenceAndALoudEffectPass) {
    const std::vector<Track> tracks = {madeUpTrack()};
    Audio a = played(tracks[0], 1.0f);
    addTone(a, 1.5, 0.3, 0.3);  // well over the music
    for (int64_t i = 3 * kDeviceRate; i < kLength; ++i) {  // 2 s down by 100 dB, then nothing
        const double t = static_cast<double>(i - 3 * kDeviceRate) / (2 * kDeviceRate);
        for (int ch = 0; ch < 2; ++ch) {
            float& s = a.samples[static_cast<size_t>(i) * 2 + ch];
            s = t < 0.95 ? static_cast<float>(s * std::pow(10.0, -100 * t / 20)) : 0.0f;
        }
    }
    const Report r = analyse(a, tracks);
    EXPECT_TRUE(r.failures.empty()) << failures(r);
    ASSERT_EQ(r.fades.size(), 1u);
    EXPECT_LT(r.fades[0].floorDb, kSilenceFloorDb);
    ASSERT_EQ(r.effects.size(), 1u);
    EXPECT_GT(r.effects[0].marginDb, 0.0);
}

}  // namespace
