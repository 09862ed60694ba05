// The controls of a watched replay, on the frame service alone (a playback
// with no records): how many frames each speed plays per presented frame
// and how long it waits, the speed keys' ends, hold and step, which sounds
// each speed lets start, and a seek ahead played unseen.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "kit/kit.h"
#include "kit/kit_headless.h"
#include "spine/frame_service.h"
#include "spine/input.h"
#include "spine/playback_control.h"
#include "tests/support/test_media.h"

namespace {
class PlaybackControls : public ::testing::Test {
protected:
    void SetUp() override {
        HeadlessReset();
        ASSERT_EQ(InitKit(), 0);
        resetFrameService();
        resetInput();
        input.playbackActive = true;
        beginWatchedRun(0);
        runFrames(2);  // the pacing's first frame behind
    }
    void TearDown() override {
        endWatching();
        input.playbackActive = false;
        HeadlessReleaseAllKeys();
        ShutdownKit();
    }
    static void runFrames(int n) {
        for (int i = 0; i < n; ++i) runFrameServiceSteps();
    }
    // A key down for one frame and up again.
    static void press(int32_t key) {
        HeadlessSetKey(key, true);
        runFrames(1);
        HeadlessSetKey(key, false);
        runFrames(1);
    }
};

TEST_F(PlaybackControls, EachSpeedPlaysItsFramesPerPresentAndWaits) {
    struct Case {
        int32_t speed;
        uint32_t framesPerPresent;
        uint32_t msPerPresent;
    };
    const Case cases[] = {{SpeedHalf, 1, 62}, {SpeedNormal, 1, 31}, {SpeedDouble, 2, 31}, {SpeedFour, 4, 31},
                          {SpeedEight, 8, 31}, {SpeedSixteen, 16, 31}, {SpeedMax, 1, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.speed);
        playbackControl.speed = c.speed;
        runFrames(64);  // settle on the speed's schedule
        const uint32_t presents = HeadlessPresentedFrames(), clock = timeGetTime(), frame = playbackControl.frame;
        runFrames(160);
        const uint32_t shown = HeadlessPresentedFrames() - presents;
        EXPECT_EQ(playbackControl.frame - frame, 160u);
        EXPECT_EQ(shown, 160 / c.framesPerPresent);
        EXPECT_EQ(timeGetTime() - clock, shown * c.msPerPresent);
    }
}

TEST_F(PlaybackControls, SpeedKeysStopAtHalfAndMax) {
    for (int i = 0; i < 9; ++i) press(KEY_RIGHT);
    EXPECT_EQ(playbackControl.speed, SpeedMax);
    press(KEY_LEFT);
    EXPECT_EQ(playbackControl.speed, SpeedSixteen);
    for (int i = 0; i < 9; ++i) press(KEY_LEFT);
    EXPECT_EQ(playbackControl.speed, SpeedHalf);
    // Held down, a key counts once.
    HeadlessSetKey(KEY_RIGHT, true);
    runFrames(10);
    HeadlessSetKey(KEY_RIGHT, false);
    runFrames(1);
    EXPECT_EQ(playbackControl.speed, SpeedNormal);
    // The pad's stick does the same.
    HeadlessSetPadState(4);
    runFrames(1);
    HeadlessSetPadState(0);
    runFrames(1);
    EXPECT_EQ(playbackControl.speed, SpeedDouble);
}

TEST_F(PlaybackControls, HeldStillNoFramePlaysUntilAStepOrResume) {
    playbackControl.held = true;  // as Space does
    const uint32_t frame = playbackControl.frame;
    // While held, the service shows the same picture again: the hold is
    // inside the next service, so the test presses keys from the frame hook.
    struct Keys {
        int presents = 0;
        static void hook(uint32_t, void* user) {
            auto& k = *static_cast<Keys*>(user);
            k.presents += 1;
            HeadlessSetKey(KEY_DOWN, k.presents == 5);
            HeadlessSetKey(KEY_SPACE, k.presents == 20);
        }
    } keys;
    HeadlessSetFrameHook(Keys::hook, &keys);
    runFrames(1);  // held until Down lets one frame through
    EXPECT_EQ(playbackControl.frame, frame + 1);
    EXPECT_TRUE(playbackControl.held);
    EXPECT_GE(keys.presents, 5);
    runFrames(1);  // held again until Space
    HeadlessSetFrameHook(nullptr, nullptr);
    EXPECT_FALSE(playbackControl.held);
    EXPECT_EQ(playbackControl.frame, frame + 2);
    EXPECT_GE(keys.presents, 20);
}

TEST_F(PlaybackControls, EffectsStartUpTo2xAndNotWhileSeeking) {
    ASSERT_TRUE(writeToneOgg("playback_control_effect.ogg", 0.2));
    SetSoundLoadMode(SoundDecodedAtLoad);
    const int32_t effect = LoadSoundFile("playback_control_effect.ogg", 3);
    ASSERT_NE(effect, -1);
    const auto starts = [effect] {
        HeadlessSoundInfo info{};
        HeadlessGetSoundInfo(effect, &info);
        return info.startCount;
    };
    struct Case {
        int32_t speed;
        bool heard;
    };
    for (const Case c : {Case{SpeedHalf, true}, Case{SpeedNormal, true}, Case{SpeedDouble, true},
                         Case{SpeedFour, false}, Case{SpeedSixteen, false}, Case{SpeedMax, false}}) {
        SCOPED_TRACE(c.speed);
        for (int i = 0; i < 7; ++i) press(KEY_LEFT);
        for (int i = 0; i < c.speed; ++i) press(KEY_RIGHT);
        ASSERT_EQ(playbackControl.speed, c.speed);
        const int32_t before = starts();
        StartSound(effect, PlayOnce, 1);
        EXPECT_EQ(starts() - before, c.heard ? 1 : 0);
    }
    // A looping sound (the lift) is not an effect skipped at speed; while a
    // seek runs unseen nothing starts.
    EXPECT_EQ(playbackControl.speed, SpeedMax);
    const int32_t before = starts();
    StartSound(effect, PlayLooping, 1);
    EXPECT_EQ(starts() - before, 1);
    HaltSound(effect);
    press(KEY_PAGE_DOWN);
    ASSERT_TRUE(playbackControl.seeking);
    const int32_t seeking = starts();
    StartSound(effect, PlayLooping, 1);
    StartSound(effect, PlayOnce, 1);
    EXPECT_EQ(starts(), seeking);
    ReleaseSound(effect);
    std::remove("playback_control_effect.ogg");
}

TEST_F(PlaybackControls, ASeekAheadPlaysUnseenUpToItsTarget) {
    const uint32_t presents = HeadlessPresentedFrames();
    const uint32_t from = playbackControl.frame;
    press(KEY_PAGE_DOWN);
    // The key is acted on as frame `from` is played (the frame before it on
    // screen); frames up to the target are played without presenting.
    runFrames(400);
    EXPECT_EQ(playbackControl.frame, from + 402);
    EXPECT_FALSE(playbackControl.seeking);
    EXPECT_EQ(HeadlessPresentedFrames() - presents, 402u - kTenSecondsOfFrames);
    EXPECT_EQ(IsDrawingSkipped(), 0);
}
}  // namespace
