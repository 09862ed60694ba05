// The title menu frame by frame: the demonstration time-out, the prompt's
// reaction to presses only, the menu's wrap-around, idle close and choices,
// the screen-leave request, the shared cursor step and the information pages.
#include <gtest/gtest.h>

#include <cstring>

#include "kit/kit.h"
#include "kit/kit_headless.h"
#include "shell/title_menu.h"
#include "spine/audio.h"
#include "spine/frame_service.h"
#include "spine/input.h"
#include "tests/support/screen_harness.h"

namespace {

// Frame numbers of the title: 15 fade-in frames, then the prompt.
constexpr uint32_t kFadeIn = 15;
// Counts prompt frames only, so a title left alone lasts 15 + 660 = 675 frames.
constexpr uint32_t kDemoTimeout = 660;
constexpr uint32_t kBoxAnimation = 10;  // open or close, both halves
// Counts menu frames from the opening of the menu; moving the cursor does not restart it.
constexpr uint32_t kMenuIdle = 330;
constexpr uint32_t kFadeOut = 15;
// The first prompt frame, and the first menu frame after a press on it.
constexpr uint32_t kFirstPrompt = kFadeIn + 1;
// 16 + 10 + 1 = 27: the press is taken on frame 16 and the box opens during frames 17 to 26.
constexpr uint32_t kFirstMenuFrame = kFirstPrompt + kBoxAnimation + 1;

// Starting the screens for each test lets presentedFrames() and soundStarts() count from zero,
// which the exact totals below rely on.
class TitleMenu : public ::testing::Test {
  protected:
    void SetUp() override { startScreens(); }
    void TearDown() override { stopScreens(); }
};

TEST_F(TitleMenu, NoInputReturnsDemoAfterFadeAndPromptWithoutFadingMusic) {
    EXPECT_EQ(runTitleMenu(), Demo);
    EXPECT_EQ(presentedFrames(), kFadeIn + kDemoTimeout);
    EXPECT_STREQ(music.musicName, "data/res/title/title.ogg");
    // State 2 is the fade that a chosen item starts; running into the demonstration must not start
    // it.
    EXPECT_NE(music.musicState, 2);
}

TEST_F(TitleMenu, ConfirmHeldSinceFadeInNeverOpensTheMenu) {
    // The key is down from frame 1 to beyond the time-out, so the prompt never sees a new press.
    // The frame total and the silent confirm sound both show that the menu stayed shut.
    setFrameScript(holdKeys({{KEY_Z, 1, 100000}}));
    EXPECT_EQ(runTitleMenu(), Demo);
    EXPECT_EQ(presentedFrames(), kFadeIn + kDemoTimeout);
    EXPECT_EQ(soundStarts(music.okSound), 0);
}

TEST_F(TitleMenu, ConfirmHeldIntoPromptOpensOnlyAfterReleaseAndNewPress) {
    // Held until prompt frame 5, released, pressed again on prompt frame 20:
    // the menu then opens and item 0 is confirmed.
    const uint32_t press = kFirstPrompt + 19;
    // The second press falls on frame 16 + 19 = 35, so the menu's first frame is 35 + 10 + 1 = 46.
    // Item 0 is confirmed on 48, and closing and fading bring the total to 48 + 10 + 15 = 73.
    const uint32_t menu = press + kBoxAnimation + 1;
    setFrameScript(holdKeys({{KEY_Z, 1, kFirstPrompt + 4}, {KEY_Z, press, press}, {KEY_Z, menu + 2, menu + 2}}));
    EXPECT_EQ(runTitleMenu(), StartGame);
    EXPECT_EQ(presentedFrames(), menu + 2 + kBoxAnimation + kFadeOut);
}

struct MenuChoice {
    const char* name;
    std::vector<KeyHold> menuKeys;  // frames counted from the first menu frame (1)
    int32_t result;
    // The menu frame on which the confirm is taken, counted from 1 like the keys.
    uint32_t lastMenuFrame;
    int32_t selectSounds;
};

class TitleMenuChoice : public TitleMenu, public ::testing::WithParamInterface<MenuChoice> {};

TEST_P(TitleMenuChoice, ChosenItemFadesOutAndReturnsIt) {
    const MenuChoice& c = GetParam();
    // This is the test that expects the title track to fade, so it gives the title a track to
    // play.
    writeToneOgg("data/res/title/title.ogg", 1.0);
    std::vector<KeyHold> keys = {{KEY_Z, kFirstPrompt, kFirstPrompt}};
    const uint32_t base = kFirstMenuFrame - 1;
    // Moves the case's frames behind the opening: base is 26, so menu frame 1 becomes frame 27 of
    // the run.
    for (KeyHold k : c.menuKeys) keys.push_back({k.key, base + k.first, base + k.last});
    setFrameScript(holdKeys(keys));
    EXPECT_EQ(runTitleMenu(), c.result);
    // For UpFromFirstWrapsToQuit this is 26 + 3 + 10 + 15 = 54 frames.
    EXPECT_EQ(presentedFrames(), base + c.lastMenuFrame + kBoxAnimation + kFadeOut);
    EXPECT_EQ(music.musicState, 2) << "the title track fades when an item is chosen";
    EXPECT_EQ(music.musicName[0], '\0');
    EXPECT_EQ(soundStarts(music.okSound), 2) << "one for opening, one for the choice";
    EXPECT_EQ(soundStarts(music.selectSound), c.selectSounds);
}

// Presses two frames apart leave a released frame between them and count separately, while
// HeldDownMovesOnce moves one place in 39 held frames. ConfirmOnLastIdleFrame presses on frame
// 330, the last one before the idle close, where the confirm still has to win.
INSTANTIATE_TEST_SUITE_P(
    Items, TitleMenuChoice,
    ::testing::Values(MenuChoice{"FirstItem", {{KEY_Z, 1, 1}}, StartGame, 1, 0},
                      MenuChoice{"UpFromFirstWrapsToQuit", {{KEY_UP, 1, 1}, {KEY_Z, 3, 3}}, Quit, 3, 1},
                      MenuChoice{"DownFromLastWrapsToFirst",
                                 {{KEY_UP, 1, 1}, {KEY_DOWN, 3, 3}, {KEY_Z, 5, 5}},
                                 StartGame, 5, 2},
                      MenuChoice{"DownTwiceIsConfiguration", {{KEY_DOWN, 2, 2}, {KEY_DOWN, 4, 4}, {KEY_Z, 6, 6}},
                                 Configuration, 6, 2},
                      MenuChoice{"HeldDownMovesOnce", {{KEY_DOWN, 2, 40}, {KEY_Z, 41, 41}}, Replays, 41, 1},
                      MenuChoice{"ConfirmOnLastIdleFrame",
                                 {{KEY_DOWN, 324, 324}, {KEY_DOWN, 326, 326}, {KEY_DOWN, 328, 328}, {KEY_Z, 330, 330}},
                                 MusicRoom, 330, 3}),
    [](const ::testing::TestParamInfo<MenuChoice>& info) { return info.param.name; });

TEST_F(TitleMenu, IdleMenuClosesAndRestartsTheDemoCount) {
    setFrameScript(holdKeys({{KEY_Z, kFirstPrompt, kFirstPrompt}}));
    EXPECT_EQ(runTitleMenu(), Demo);
    // The press used one prompt frame; after the idle close the prompt's
    // 660 frames are counted afresh.
    EXPECT_EQ(presentedFrames(), kFirstPrompt + kBoxAnimation + kMenuIdle + kBoxAnimation + kDemoTimeout);
    // Closing by idle time is silent; the cancel sound belongs to the cancel button.
    EXPECT_EQ(soundStarts(music.cancelSound), 0);
    EXPECT_NE(music.musicState, 2);
}

TEST_F(TitleMenu, MovedCursorStillClosesAfterIdleTime) {
    const uint32_t base = kFirstMenuFrame - 1;
    // The cursor moves on menu frame 300, 30 frames before the idle close. The total below is the
    // same as without the move; a restarted idle count would add 300 frames.
    setFrameScript(holdKeys({{KEY_Z, kFirstPrompt, kFirstPrompt}, {KEY_DOWN, base + 300, base + 300}}));
    EXPECT_EQ(runTitleMenu(), Demo);
    EXPECT_EQ(presentedFrames(), kFirstPrompt + kBoxAnimation + kMenuIdle + kBoxAnimation + kDemoTimeout);
}

TEST_F(TitleMenu, CancelReturnsToPromptAndCountsAfresh) {
    // Frame 31, the fifth of the menu. Ten closing frames and a full prompt count follow, so the
    // demonstration comes after 31 + 10 + 660 = 701 frames.
    const uint32_t cancel = kFirstMenuFrame + 4;
    setFrameScript(holdKeys({{KEY_Z, kFirstPrompt, kFirstPrompt}, {KEY_X, cancel, cancel}}));
    EXPECT_EQ(runTitleMenu(), Demo);
    EXPECT_EQ(presentedFrames(), cancel + kBoxAnimation + kDemoTimeout);
    EXPECT_EQ(soundStarts(music.cancelSound), 1);
    EXPECT_EQ(soundStarts(music.okSound), 1);
}

TEST_F(TitleMenu, ReturnToTitleRequestEndsEveryPhaseWithAbort) {
    // Frames 1 and 10 fall in the fade-in, 19 and 21 in the opening of the box, and 34 in the open
    // menu. In the first two rounds the press on frame 16 is never reached.
    for (uint32_t leaveAt : {1u, 10u, kFirstPrompt + 3, kFirstPrompt + 5, kFirstMenuFrame + 7}) {
        SCOPED_TRACE(leaveAt);
        // SetUp has already started the screens once; the restart brings the frame count back to
        // zero for each round.
        stopScreens();
        startScreens();
        setFrameScript([leaveAt](uint32_t frame) {
            HeadlessReleaseAllKeys();
            if (frame == kFirstPrompt) HeadlessSetKey(KEY_Z, true);
            if (frame == leaveAt) frameState.returnToTitle = true;
        });
        EXPECT_EQ(runTitleMenu(), Abort);
        // The request is seen at the start of the following frame.
        EXPECT_EQ(presentedFrames(), leaveAt);
        // The request is a global and would end the next round before its first frame.
        frameState.returnToTitle = false;
    }
}

struct StepCase {
    const char* name;
    int32_t cursor;
    // Button states as the input keeps them: 0 is up, 1 is pressed on this frame, 2 is held from
    // before. Only 1 has an effect in menuCursorStep().
    uint8_t up, down, confirm, cancel;
    // 0 means no decision, 1 confirm and 2 cancel.
    int32_t result;
    int32_t cursorAfter;
};

class CursorStep : public TitleMenu, public ::testing::WithParamInterface<StepCase> {};

TEST_P(CursorStep, MovesWrapsAndReports) {
    const StepCase& c = GetParam();
    // Five entries make 0 to 4 the valid cursor places, so up from 0 gives 4 and down from 4 gives
    // 0.
    menuItemCount = 5;
    menuCursor = c.cursor;
    // The states are written directly and no frame is serviced before the step, so no reading of
    // the keyboard replaces them.
    input.buttonState[ButtonUp] = c.up;
    input.buttonState[ButtonDown] = c.down;
    input.buttonState[ButtonFirst] = c.confirm;
    input.buttonState[ButtonSecond] = c.cancel;
    EXPECT_EQ(menuCursorStep(), c.result);
    EXPECT_EQ(menuCursor, c.cursorAfter);
}

// MoveThenConfirm fixes the order within one step: the cursor goes from 1 to 2 before the confirm
// is reported, so the confirm is for the entry moved to. When confirm and cancel come together,
// confirm is reported.
INSTANTIATE_TEST_SUITE_P(
    Cases, CursorStep,
    ::testing::Values(StepCase{"Nothing", 2, 0, 0, 0, 0, 0, 2}, StepCase{"HeldIsIgnored", 2, 2, 2, 2, 2, 0, 2},
                      StepCase{"UpWraps", 0, 1, 0, 0, 0, 0, 4}, StepCase{"DownWraps", 4, 0, 1, 0, 0, 0, 0},
                      StepCase{"UpAndDownCancelOut", 3, 1, 1, 0, 0, 0, 3},
                      StepCase{"ConfirmWinsOverCancel", 1, 0, 0, 1, 1, 1, 1},
                      StepCase{"MoveThenConfirm", 1, 0, 1, 1, 0, 1, 2}, StepCase{"Cancel", 1, 0, 0, 0, 1, 2, 1}),
    [](const ::testing::TestParamInfo<StepCase>& info) { return info.param.name; });

class InfoPages : public TitleMenu {};

TEST_F(InfoPages, EitherButtonAdvancesEachPage) {
    for (int32_t key : {KEY_Z, KEY_X}) {
        SCOPED_TRACE(key);
        stopScreens();
        startScreens();
        // 10 fade-in frames, a press on frame 14, 10 cross-fade frames, a
        // press on frame 30, 10 fade-out frames.
        setFrameScript(pressKeys({{key, 14}, {key, 30}}));
        showInfoPages();
        // Page one stands on frames 11 to 14, the cross-fade takes 15 to 24, page two stands on 25
        // to 30, and the fade-out ends on 40.
        EXPECT_EQ(presentedFrames(), 40u);
        EXPECT_EQ(soundStarts(music.okSound), 2);
    }
}

TEST_F(InfoPages, PressDuringFadeInIsNotTaken) {
    // The press on frame 5 falls in the fade-in and is dropped, not kept for later; otherwise the
    // page would turn before frame 12. The cross-fade then runs to frame 22, and the press on 25
    // is taken on the third frame of page two.
    setFrameScript(pressKeys({{KEY_Z, 5}, {KEY_Z, 12}, {KEY_X, 25}}));
    showInfoPages();
    EXPECT_EQ(presentedFrames(), 12u + 10u + 3u + 10u);
}

TEST_F(InfoPages, ReturnToTitleSkipsTheRest) {
    setFrameScript([](uint32_t frame) {
        if (frame == 12) frameState.returnToTitle = true;
    });
    showInfoPages();
    // Frame 12 is on the first page, so the second page and both remaining fades are left out.
    EXPECT_EQ(presentedFrames(), 12u);
    // The request has to be still set on return, so that the caller can see it and leave as well.
    EXPECT_TRUE(frameState.returnToTitle);
    frameState.returnToTitle = false;
}

}  // namespace
