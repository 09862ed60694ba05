// The controls of a watched replay, on the frame service alone (a playback
// with no records): how many frames each speed plays per presented frame
// and how long it waits, the speed keys' ends, hold and step, which sounds
// each speed lets start, the pause menu over a watched replay, the bar
// brought back by any key, the lift key stopping a held replay, and a seek
// ahead played unseen.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "kit/kit.h"
#include "kit/kit_headless.h"
#include "spine/audio.h"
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
    // A looping effect (the lift) is left out above 2x as well, and one
    // going stops as the speed goes above 2x; while a seek runs unseen
    // nothing starts.
    EXPECT_EQ(playbackControl.speed, SpeedMax);
    const int32_t before = starts();
    StartSound(effect, PlayLooping, 1);
    EXPECT_EQ(starts() - before, 0);
    for (int i = 0; i < SpeedMax - SpeedDouble; ++i) press(KEY_LEFT);
    ASSERT_EQ(playbackControl.speed, SpeedDouble);
    StartSound(effect, PlayLooping, 1);
    EXPECT_EQ(starts() - before, 1);
    EXPECT_EQ(IsSoundPlaying(effect), 1);
    press(KEY_RIGHT);
    EXPECT_EQ(IsSoundPlaying(effect), 0) << "the loop stops at 4x";
    press(KEY_PAGE_DOWN);
    ASSERT_TRUE(playbackControl.seeking);
    const int32_t seeking = starts();
    StartSound(effect, PlayLooping, 1);
    StartSound(effect, PlayOnce, 1);
    EXPECT_EQ(starts(), seeking);
    ReleaseSound(effect);
    std::remove("playback_control_effect.ogg");
}

// The pause menu opened over a watched replay is drawn and heard, also on a
// frame a fast speed or a seek does not show, or while held still (with
// the player's pause key as well as Escape); after it the controls go on
// as they were.
TEST_F(PlaybackControls, ThePauseMenuIsDrawnAndHeardAtEverySpeed) {
    ASSERT_TRUE(writeToneOgg("playback_control_menu.ogg", 0.2));
    SetSoundLoadMode(SoundDecodedAtLoad);
    const int32_t ok = LoadSoundFile("playback_control_menu.ogg", 3);
    ASSERT_NE(ok, -1);
    music.okSound = music.cancelSound = ok;
    const auto starts = [ok] {
        HeadlessSoundInfo info{};
        HeadlessGetSoundInfo(ok, &info);
        return info.startCount;
    };
    // Whether anything the menu presented was drawn with drawing skipped;
    // the keys: X leaves the menu after a few frames; held still, the key
    // opens the menu from the held picture and Space lets the game go after.
    struct Menu {
        int inMenu = 0, outside = 0;
        bool skipped = false;
        int32_t key = 0;
        static void hook(uint32_t, void* user) {
            auto& m = *static_cast<Menu*>(user);
            if (frameState.paused) {
                m.inMenu += 1;
                m.skipped = m.skipped || IsDrawingSkipped() != 0;
                HeadlessSetKey(m.key, false);
                HeadlessSetKey(KEY_X, m.inMenu >= 3);
                return;
            }
            m.outside += 1;
            HeadlessSetKey(KEY_X, false);
            HeadlessSetKey(m.key, m.inMenu == 0 && m.outside >= 2 && m.outside < 30);
            HeadlessSetKey(KEY_SPACE, m.inMenu > 0 || m.outside >= 30);
        }
    };
    enum How { AtSixteen, Seeking, HeldStill };
    struct Case {
        How how;
        int32_t key;
    };
    for (const Case c : {Case{AtSixteen, KEY_ESCAPE}, Case{Seeking, KEY_ESCAPE}, Case{HeldStill, KEY_ESCAPE},
                         Case{HeldStill, KEY_P}}) {
        SCOPED_TRACE(c.how * 1000 + c.key);
        playbackControl.speed = c.how == AtSixteen ? SpeedSixteen : SpeedNormal;
        if (c.how == Seeking) press(KEY_PAGE_DOWN);
        for (int i = 0; i < 20 && c.how == AtSixteen && !IsDrawingSkipped(); ++i) runFrames(1);
        if (c.how != HeldStill) {
            ASSERT_EQ(IsDrawingSkipped(), 1) << "the next frame is not shown";
        }
        const int32_t before = starts();
        Menu menu;
        menu.key = c.key;
        if (c.how == HeldStill) playbackControl.held = true;
        else HeadlessSetKey(c.key, true);
        HeadlessSetFrameHook(Menu::hook, &menu);
        runFrames(1);
        HeadlessSetFrameHook(nullptr, nullptr);
        HeadlessReleaseAllKeys();
        EXPECT_GE(menu.inMenu, 3) << "the menu ran";
        EXPECT_FALSE(menu.skipped) << "the menu was drawn";
        EXPECT_EQ(starts() - before, 2) << "its opening and cancel sounds were heard";
        EXPECT_FALSE(frameState.paused);
        if (c.how != HeldStill) {
            EXPECT_EQ(IsDrawingSkipped(), 1) << "the frame goes on unseen";
            StartSound(ok, PlayOnce, 1);
            EXPECT_EQ(starts() - before, 2) << "effects are left out again";
        }
        playbackControl.held = false;
        runFrames(400);  // any seek done
    }
    music.okSound = music.cancelSound = -1;
    ReleaseSound(ok);
    std::remove("playback_control_menu.ogg");
}

// A run nobody watches (a shareable replay made or checked) plays on
// through Escape or the pause key: no menu opens, nothing is presented.
TEST_F(PlaybackControls, ARunNobodyWatchesIsNotPaused) {
    endWatching();
    beginUnseenRun(1000);
    struct Count {
        int presents = 0, paused = 0;
        static void hook(uint32_t, void* user) {
            auto& c = *static_cast<Count*>(user);
            c.presents += 1;
            if (frameState.paused) c.paused += 1;
            HeadlessSetKey(KEY_X, true);  // would leave a menu that opened
        }
    };
    for (const int32_t key : {KEY_ESCAPE, KEY_P}) {
        SCOPED_TRACE(key);
        Count count;
        HeadlessSetFrameHook(Count::hook, &count);
        HeadlessSetKey(key, true);
        const uint32_t before = playbackControl.frame;
        runFrames(5);
        HeadlessSetFrameHook(nullptr, nullptr);
        HeadlessReleaseAllKeys();
        EXPECT_EQ(count.paused, 0);
        EXPECT_EQ(count.presents, 0);
        EXPECT_FALSE(frameState.returnToTitle);
        EXPECT_EQ(playbackControl.frame - before, 5u) << "every frame played";
    }
}

// The bar comes back on any key or pad button, not only the viewer's keys.
TEST_F(PlaybackControls, AnyKeyOrButtonBringsTheBarBack) {
    struct Case {
        int32_t key;
        int32_t padBits;
    };
    for (const Case c : {Case{KEY_X, 0}, Case{KEY_UP, 0}, Case{30 /* A */, 0}, Case{184 /* right Alt */, 0},
                         Case{0, 1 << 3} /* d-pad up */, Case{0, 1 << (4 + 6)} /* Start */}) {
        SCOPED_TRACE(c.key * 100000 + c.padBits);
        HeadlessAdvanceClock(5000);
        runFrames(2);
        ASSERT_GE(timeGetTime() - playbackControl.lastKeyTime, 5000u) << "no key, no bar";
        if (c.key) HeadlessSetKey(c.key, true);
        HeadlessSetPadState(c.padBits);
        runFrames(1);
        EXPECT_LT(timeGetTime() - playbackControl.lastKeyTime, 100u);
        HeadlessReleaseAllKeys();
        HeadlessSetPadState(0);
        runFrames(1);
    }
}

// Held still, the player's own lift key stops the replay (Z only when it is
// the lift key).
TEST_F(PlaybackControls, TheLiftKeyStopsAHeldReplay) {
    runFrames(40);  // past the frames in which a held button does not stop it
    struct Case {
        int32_t liftKey;
        int32_t pressed;
        bool stops;
    };
    for (const Case c : {Case{KEY_Z, KEY_Z, true}, Case{30 /* A */, 30, true}, Case{30, KEY_Z, false}}) {
        SCOPED_TRACE(c.liftKey * 1000 + c.pressed);
        ASSERT_TRUE(assignKey(ActionLift, c.liftKey));
        playbackControl.held = true;
        struct Keys {
            int presents = 0;
            int32_t key = 0;
            static void hook(uint32_t, void* user) {
                auto& k = *static_cast<Keys*>(user);
                k.presents += 1;
                HeadlessSetKey(k.key, k.presents >= 3 && k.presents < 8);
                HeadlessSetKey(KEY_SPACE, k.presents == 12);  // lets it go when nothing stopped it
            }
        } keys;
        keys.key = c.pressed;
        HeadlessSetFrameHook(Keys::hook, &keys);
        runFrames(1);
        HeadlessSetFrameHook(nullptr, nullptr);
        HeadlessReleaseAllKeys();
        EXPECT_EQ(frameState.stopPlayback, c.stops);
        EXPECT_LT(keys.presents, c.stops ? 12 : 20);
        frameState.stopPlayback = false;
        playbackControl.held = false;
        runFrames(2);
    }
    restoreDefaultKeys();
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
