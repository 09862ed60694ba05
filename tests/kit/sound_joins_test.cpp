// The mixer's joins, driven as the audio device drives it: a loop running
// from its end into its start, a track cut for the next, a looping effect
// halted and started again, a playing effect restarted, and the music's fade
// must put no step into the output larger than the sound's own ordinary
// steps; a fade ends in digital silence.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "kit/kit.h"
#include "kit/kit_headless.h"
#include "kit/sound_internal.h"
#include "spine/audio.h"
#include "tests/support/test_media.h"

namespace {
constexpr int32_t kRate = 48000;
constexpr int32_t kBlock = 1024;
constexpr double kAmplitude = 0.5;

class Joins : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // Whole periods in one second at 44100 Hz, so each file loops
        // seamlessly: 441 Hz and 330 Hz.
        ASSERT_TRUE(writeTestOgg("a441.ogg", 44100, 44100, 2, 441.0, kAmplitude));
        ASSERT_TRUE(writeTestOgg("b330.ogg", 44100, 44100, 2, 330.0, kAmplitude));
    }
    void SetUp() override {
        HeadlessReset();
        ASSERT_EQ(InitKit(), 0);
        SoundBackend device;
        device.deviceRate = kRate;
        soundSetBackend(device);
    }
    void TearDown() override {
        stopMusic();
        soundReleaseAll();
        ShutdownKit();
    }
    // Mixes this many device frames in device-sized buffers, decoding ahead
    // between them as the game's frames do.
    void mix(int64_t frames) {
        float block[kBlock * 2];
        for (int64_t done = 0; done < frames; done += kBlock) {
            soundPump();
            soundMix(block, kBlock);
            out.insert(out.end(), block, block + kBlock * 2);
        }
    }
    // The largest sample-to-sample step over [from, to) frames of out.
    float largestStep(size_t from, size_t to) const {
        float worst = 0;
        for (size_t i = std::max<size_t>(from, 1); i < std::min(to, out.size() / 2); ++i)
            for (int ch = 0; ch < 2; ++ch) worst = std::max(worst, std::fabs(out[i * 2 + ch] - out[(i - 1) * 2 + ch]));
        return worst;
    }
    // The largest step of a sine of the given frequency at full level, as
    // the mixer plays it: the ordinary step, with room for the codec.
    static float ordinaryStep(double hz) {
        return static_cast<float>(kAmplitude * 2 * M_PI * hz / kRate * 1.1);
    }
    std::vector<float> out;
};

TEST_F(Joins, ALoopRunsFromItsEndIntoItsStartWithoutAClick) {
    for (int32_t mode : {0, 3}) {
        out.clear();
        SetSoundLoadMode(mode);
        int32_t s = LoadSoundFile("a441.ogg", 1);
        ASSERT_GE(s, 0);
        StartSound(s, 3, 1);
        mix(kRate * 5 / 2);  // two seams (at 1 s and 2 s)
        EXPECT_EQ(IsSoundPlaying(s), 1);
        EXPECT_LE(largestStep(0, out.size() / 2), ordinaryStep(441)) << "load mode " << mode;
        // Still at full level after the seams.
        float peak = 0;
        for (size_t i = out.size() - 4800; i < out.size(); ++i) peak = std::max(peak, std::fabs(out[i]));
        EXPECT_GT(peak, kAmplitude * 0.9) << "load mode " << mode;
        ReleaseSound(s);
        mix(kRate / 10);  // its fade-out, before the next mode starts
    }
}

TEST_F(Joins, ATrackCutForTheNextStartsWithoutAClick) {
    playMusic("a441.ogg");
    mix(kRate / 2 + 300);  // cut mid-wave, not at a zero crossing
    const size_t cut = out.size() / 2;
    playMusic("b330.ogg");
    mix(kRate / 2);
    EXPECT_LE(largestStep(0, out.size() / 2), ordinaryStep(441));
    // The new track plays, at full level, right after the join.
    float peak = 0;
    for (size_t i = (cut + kRate / 10) * 2; i < out.size(); ++i) peak = std::max(peak, std::fabs(out[i]));
    EXPECT_GT(peak, kAmplitude * 0.9);
}

TEST_F(Joins, TheMusicFadeEndsInDigitalSilence) {
    playMusic("a441.ogg");
    mix(kRate / 4);
    fadeOutMusic();
    const int64_t frameLength = kRate * 31 / 1000;  // one game frame of audio
    float lastAudible = 0;
    for (int frame = 1; frame <= 66; ++frame) {
        updateMusic();
        const size_t from = out.size();
        mix(frameLength);
        if (frame == 65)
            for (size_t i = from; i < out.size(); ++i) lastAudible = std::max(lastAudible, std::fabs(out[i]));
    }
    EXPECT_EQ(music.musicState, MusicStopped);
    EXPECT_LT(lastAudible, std::pow(10.0, -80.0 / 20));  // the fade's last step is under -80 dBFS
    const size_t quietFrom = out.size();
    mix(kRate / 2);
    for (size_t i = quietFrom; i < out.size(); ++i) ASSERT_EQ(out[i], 0.0f) << "sample " << i;
    EXPECT_LE(largestStep(0, out.size() / 2), ordinaryStep(441));
}

TEST_F(Joins, ALoopingEffectHaltedAndStartedAgainDoesNotClick) {
    SetSoundLoadMode(0);
    int32_t lift = LoadSoundFile("a441.ogg", 3);
    ASSERT_GE(lift, 0);
    setSoundLevelCurved(lift, 0.45f);
    // Held and let go every few frames, mid-wave, as the lift's button is.
    for (int round = 0; round < 6; ++round) {
        if (IsSoundPlaying(lift) != 1) StartSound(lift, 3, 1);
        mix(kRate * 93 / 1000 + round * 37);
        HaltSound(lift);
        mix(kRate * 62 / 1000);
    }
    EXPECT_LE(largestStep(0, out.size() / 2), ordinaryStep(441));
}

TEST_F(Joins, AnEffectRestartedWhilePlayingDoesNotClick) {
    SetSoundLoadMode(0);
    int32_t bump = LoadSoundFile("b330.ogg", 3);
    ASSERT_GE(bump, 0);
    playMusic("a441.ogg");
    for (int round = 0; round < 8; ++round) {  // over the music, every few frames
        StartSound(bump, 1, 1);
        mix(kRate * 62 / 1000 + round * 53);
    }
    // Two sines add: the ordinary step of their sum is at most the sum of
    // theirs; the mixer's limiter only ever shrinks steps.
    EXPECT_LE(largestStep(0, out.size() / 2), ordinaryStep(441) + 3 * ordinaryStep(330));
}
}  // namespace
