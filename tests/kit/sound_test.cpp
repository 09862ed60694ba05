// Sound bookkeeping on the headless kit (buffers in turn, play types,
// restart, halt, levels, virtual timing) and the mixer driven as a device
// would drive it (resampling, streaming, ramps, limiting).
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "kit/kit.h"
#include "kit/kit_headless.h"
#include "kit/sound_internal.h"
#include "tests/support/test_media.h"

namespace {
// One second at 44100 Hz.
constexpr long kFrames = 44100;

// Each test starts from a reset, newly initialised kit, while the two tone files are written once
// per suite. Mixer inherits this set-up, so its tests play the same files, but through soundPump
// and soundMix instead of the virtual clock.
class Sounds : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        ASSERT_TRUE(writeTestOgg("tone.ogg", kFrames, 44100, 1, 440.0, 0.5));
        // As many frames as tone.ogg but at half the rate, so this one lasts 2 seconds and
        // tone.ogg 1.
        ASSERT_TRUE(writeTestOgg("loud.ogg", kFrames, 22050, 2, 220.0, 0.9));
    }
    void SetUp() override {
        HeadlessReset();
        ASSERT_EQ(InitKit(), 0);
    }
    void TearDown() override { ShutdownKit(); }
    // A failed lookup marks the test as failed but does not stop it; the caller then reads an
    // all-zero record.
    static HeadlessSoundInfo info(int32_t handle) {
        HeadlessSoundInfo i{};
        EXPECT_EQ(HeadlessGetSoundInfo(handle, &i), 0);
        return i;
    }
};

TEST_F(Sounds, LoadsWholeWithItsExactLength) {
    int32_t s = LoadSoundFile("tone.ogg", 1);
    ASSERT_GE(s, 0);
    EXPECT_EQ(info(s).frames, kFrames);
    EXPECT_EQ(info(s).loadMode, 0);
    EXPECT_EQ(IsSoundPlaying(s), 0);
    EXPECT_EQ(LoadSoundFile("missing.ogg", 1), -1);
    EXPECT_EQ(SetSoundLoadMode(4), -1);
    EXPECT_EQ(SetSoundLoadMode(-1), -1);
    // The mode applies to loads made after it; the refused values above must leave it settable.
    ASSERT_EQ(SetSoundLoadMode(3), 0);
    int32_t streamed = LoadSoundFile("tone.ogg", 20);
    ASSERT_GE(streamed, 0);
    EXPECT_EQ(info(streamed).loadMode, 3);
    EXPECT_EQ(info(streamed).frames, kFrames);
    EXPECT_EQ(info(streamed).copies, 10);  // cut to 10
}

TEST_F(Sounds, BuffersAreUsedInTurn) {
    int32_t s = LoadSoundFile("tone.ogg", 3);
    ASSERT_GE(s, 0);
    // The index the next start will take, after each start. With three copies it wraps to 0 after
    // the third, and the fourth start reuses a buffer that is still playing, so the playing count
    // stays at 3.
    const int expectedNext[] = {1, 2, 0, 1};
    const int expectedPlaying[] = {1, 2, 3, 3};
    for (int i = 0; i < 4; ++i) {
        ASSERT_EQ(StartSound(s, 1, 1), 0);
        EXPECT_EQ(info(s).nextBuffer, expectedNext[i]);
        EXPECT_EQ(info(s).playingBuffers, expectedPlaying[i]);
    }
    // Starts are counted, not buffers: four here, though only three can sound at once.
    EXPECT_EQ(info(s).startCount, 4);
    EXPECT_EQ(HaltSound(s), 0);
    EXPECT_EQ(info(s).playingBuffers, 0);
    EXPECT_EQ(IsSoundPlaying(s), 0);
}

TEST_F(Sounds, OnceStopsAfterItsLengthAndLoopsGoOn) {
    int32_t once = LoadSoundFile("tone.ogg", 1);
    int32_t loop = LoadSoundFile("tone.ogg", 1);
    StartSound(once, 1, 1);
    StartSound(loop, 3, 1);
    EXPECT_EQ(info(loop).looping, 1);
    SleepEx(999);
    EXPECT_EQ(IsSoundPlaying(once), 1);
    // 999 + 2 = 1001 ms, just past the end of the 1000 ms tone.
    HeadlessAdvanceClock(2);
    EXPECT_EQ(IsSoundPlaying(once), 0);
    HeadlessAdvanceAudio(10000);
    EXPECT_EQ(IsSoundPlaying(loop), 1);
    EXPECT_EQ(timeGetTime(), 1001u);  // audio-only advance leaves the clock alone
}

TEST_F(Sounds, RestartFlagStartsOverOrLeavesPlaying) {
    int32_t s = LoadSoundFile("tone.ogg", 1);
    StartSound(s, 1, 1);
    HeadlessAdvanceAudio(600);
    StartSound(s, 1, 0);  // still playing: carries on
    // 600 + 401 = 1001 ms since the first start. Had the second start begun again, only 401 ms
    // would have played and the sound would still be going.
    HeadlessAdvanceAudio(401);
    EXPECT_EQ(IsSoundPlaying(s), 0);

    StartSound(s, 1, 1);
    HeadlessAdvanceAudio(600);
    StartSound(s, 1, 1);  // from the top again
    // 900 ms after the restart, but 1500 ms after the first start, so it can only be playing if
    // the restart took effect.
    HeadlessAdvanceAudio(900);
    EXPECT_EQ(IsSoundPlaying(s), 1);
    HeadlessAdvanceAudio(101);
    EXPECT_EQ(IsSoundPlaying(s), 0);

    StartSound(s, 1, 1);
    HeadlessAdvanceAudio(300);
    HaltSound(s);
    StartSound(s, 1, 0);  // halted part-way: goes on from there
    // 300 ms before the halt and 701 after it make 1001, so the halt must have kept the position.
    HeadlessAdvanceAudio(701);
    EXPECT_EQ(IsSoundPlaying(s), 0);
}

TEST_F(Sounds, PlayTypeZeroReturnsAfterTheSoundOnTheVirtualClock) {
    int32_t s = LoadSoundFile("tone.ogg", 1);
    uint32_t before = timeGetTime();
    // Play type 0 waits for the end by moving the virtual clock, so the whole second passes inside
    // this call.
    ASSERT_EQ(StartSound(s, 0, 1), 0);
    EXPECT_EQ(IsSoundPlaying(s), 0);
    EXPECT_EQ(timeGetTime() - before, 1000u);
}

TEST_F(Sounds, LevelIsAnAttenuationInHundredthsOfADecibel) {
    int32_t s = LoadSoundFile("tone.ogg", 2);
    struct Case {
        int32_t volume, stored;
        double gain;
    };
    // Gain is 10^((volume - 10000) / 2000): 8000 is 20 dB down, hence 0.1. Volume 0 is the
    // exception, true silence rather than the 1e-5 the formula gives. Values outside 0 to 10000
    // are clamped before they are stored.
    const Case cases[] = {{10000, 10000, 1.0},   {8000, 8000, 0.1},  {6000, 6000, 0.01},
                          {9000, 9000, 0.316228}, {0, 0, 0.0},        {12000, 10000, 1.0},
                          {-5, 0, 0.0},           {1, 1, 1.00116e-5}};
    for (const Case& c : cases) {
        ASSERT_EQ(SetSoundLevel(c.volume, s), 0);
        EXPECT_EQ(info(s).volume, c.stored);
        // The fixed 1e-9 leaves some tolerance where the expected gain is 0.
        EXPECT_NEAR(info(s).gain, c.gain, c.gain * 1e-4 + 1e-9) << c.volume;
    }
}

TEST_F(Sounds, InvalidHandlesFailHarmlessly) {
    // Nothing is loaded yet, so even 0, which would pass the tests' usual check of s >= 0, names
    // no sound.
    const int32_t bad[] = {-1, 0, 4095, 99999};
    for (int32_t h : bad) {
        EXPECT_EQ(IsSoundPlaying(h), -1);
        EXPECT_EQ(StartSound(h, 1, 1), -1);
        EXPECT_EQ(HaltSound(h), -1);
        EXPECT_EQ(SetSoundLevel(5000, h), -1);
        EXPECT_EQ(ReleaseSound(h), -1);
    }
    int32_t s = LoadSoundFile("tone.ogg", 1);
    EXPECT_EQ(StartSound(s, 2, 1), -1);  // no such play type
    StartSound(s, 3, 1);
    EXPECT_EQ(ReleaseSound(s), 0);
    EXPECT_EQ(IsSoundPlaying(s), -1);
}

// ---- The mixer, driven as the audio device drives it --------------------
class Mixer : public Sounds {
protected:
    // The kit must be up before the device is installed. From then on the test plays the part of a
    // 48000 Hz device and asks for the blocks itself.
    void SetUp() override {
        Sounds::SetUp();
        SoundBackend device;
        device.deviceRate = 48000;
        soundSetBackend(device);
    }
    void TearDown() override {
        soundReleaseAll();
        Sounds::TearDown();
    }
    // Mixes until the sound stops; returns the frames mixed.
    long mixUntilSilent(int32_t s, std::vector<float>* out, long limit) {
        // Counts whole blocks of 512 frames, so the result can run past the sound's real end by
        // part of a block. The limit is what ends a looping sound.
        long total = 0;
        float block[512 * 2];
        while (IsSoundPlaying(s) == 1 && total < limit) {
            // Pumping before every block keeps a streamed sound decoded ahead of the mixer.
            soundPump();
            soundMix(block, 512);
            if (out) out->insert(out->end(), block, block + 1024);
            total += 512;
        }
        return total;
    }
};

TEST_F(Mixer, ResamplesToTheDeviceRate) {
    for (int mode : {0, 3}) {
        SetSoundLoadMode(mode);
        int32_t s = LoadSoundFile("tone.ogg", 1);
        ASSERT_GE(s, 0);
        StartSound(s, 1, 1);
        long mixed = mixUntilSilent(s, nullptr, 200000);
        // 44100 frames at 44100 Hz become 48000 at the device rate; one block either way allows
        // for the rounding to 512.
        EXPECT_GE(mixed, 48000 - 512) << "mode " << mode;
        EXPECT_LE(mixed, 48000 + 512) << "mode " << mode;
        ReleaseSound(s);
    }
}

TEST_F(Mixer, StreamedLoopKeepsGoingPastItsEnd) {
    SetSoundLoadMode(3);
    int32_t s = LoadSoundFile("loud.ogg", 1);
    ASSERT_GE(s, 0);
    EXPECT_EQ(info(s).frames, kFrames);  // 2 s at 22050 Hz
    StartSound(s, 3, 1);
    std::vector<float> out;
    // The loop never stops by itself, so the limit ends it after 5 seconds: two passes of 2
    // seconds and half of a third.
    mixUntilSilent(s, &out, 48000 * 5);
    EXPECT_EQ(IsSoundPlaying(s), 1);
    float peak = 0;
    for (size_t i = out.size() - 4800; i < out.size(); ++i) peak = std::max(peak, std::fabs(out[i]));
    EXPECT_GT(peak, 0.5f);  // still sounding after two passes
}

TEST_F(Mixer, StartAndHaltRampWithoutClicks) {
    int32_t s = LoadSoundFile("loud.ogg", 1);
    StartSound(s, 3, 1);
    float block[2048 * 2];
    soundMix(block, 2048);
    EXPECT_LT(std::fabs(block[0]), 0.01f);
    float largestStep = 0;
    // Left channel only. This is the tone's own steepest step, the measure for the halt below.
    for (int i = 1; i < 2048; ++i) largestStep = std::max(largestStep, std::fabs(block[i * 2] - block[i * 2 - 2]));
    HaltSound(s);
    // The sound counts as stopped at once, though the mixer still has its fade-out to play.
    EXPECT_EQ(IsSoundPlaying(s), 0);
    // Must be read before the next soundMix overwrites the block.
    float previous = block[2047 * 2];
    soundMix(block, 2048);
    float jump = std::fabs(block[0] - previous);
    EXPECT_LE(jump, largestStep * 1.5f + 1e-3f);
    for (int i = 1; i < 2048; ++i)
        EXPECT_LE(std::fabs(block[i * 2] - block[i * 2 - 2]), largestStep * 1.5f + 1e-3f) << i;
    for (int i = 600; i < 2048; ++i) EXPECT_EQ(block[i * 2], 0.0f) << i;  // faded out within 8 ms
}

TEST_F(Mixer, LevelScalesAndManyCopiesStayWithinFullScale) {
    int32_t s = LoadSoundFile("loud.ogg", 10);
    // Ten copies in step at amplitude 0.9 would add up to about 9, so the output stays within 1.0
    // only if the mixer limits it.
    for (int i = 0; i < 10; ++i) StartSound(s, 3, 1);
    std::vector<float> block(4800 * 2);
    soundMix(block.data(), 4800);
    float peak = 0;
    for (float v : block) {
        ASSERT_LE(std::fabs(v), 1.0f);
        peak = std::max(peak, std::fabs(v));
    }
    EXPECT_GT(peak, 0.9f);
    SetSoundLevel(0, s);
    soundMix(block.data(), 4800);  // ramps down
    soundMix(block.data(), 4800);
    for (float v : block) ASSERT_EQ(v, 0.0f);
}
}  // namespace

namespace {
// The player's volumes scale what the mixer puts out, music (streamed) and
// effects (decoded at load) apart, and leave the sounds' own course alone.
TEST_F(Mixer, PlayerVolumesScaleMusicAndEffectsApart) {
    // Plays loud.ogg once under the given volumes and returns its peak, with the frames mixed in
    // length. The first 4800 samples (2400 stereo frames, 50 ms) are skipped to keep the start out
    // of the measurement. Load mode 3 makes the sound count as music, 0 as an effect.
    auto peakOf = [this](int32_t loadMode, int32_t music, int32_t effects, long* length) {
        SetMixerVolumes(music, effects);
        SetSoundLoadMode(loadMode);
        int32_t s = LoadSoundFile("loud.ogg", 1);
        StartSound(s, 1, 1);
        std::vector<float> out;
        *length = mixUntilSilent(s, &out, 48000 * 4);
        ReleaseSound(s);
        float peak = 0;
        for (size_t i = 4800; i < out.size(); ++i) peak = std::max(peak, std::fabs(out[i]));
        return peak;
    };
    long fullLength = 0, length = 0;
    const float musicFull = peakOf(3, 100, 100, &fullLength);
    const float effectFull = peakOf(0, 100, 100, &length);
    ASSERT_GT(musicFull, 0.3f);
    ASSERT_GT(effectFull, 0.3f);
    // The volume acts as a square: 50 of 100 gives 0.5 * 0.5 = 0.25 of the full peak.
    EXPECT_NEAR(peakOf(3, 50, 100, &length), musicFull * 0.25f, 0.02f);
    EXPECT_EQ(length, fullLength);
    EXPECT_NEAR(peakOf(3, 100, 0, &length), musicFull, 0.02f);
    EXPECT_NEAR(peakOf(0, 0, 100, &length), effectFull, 0.02f);
    EXPECT_EQ(peakOf(0, 100, 0, &length), 0.0f);
    EXPECT_GT(length, 40000);  // silent, yet it plays its full length
    EXPECT_EQ(peakOf(3, 0, 100, &length), 0.0f);
    SetMixerVolumes(100, 100);
}
}  // namespace
