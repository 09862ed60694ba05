// The pause menu inside the frame service of a running screen: resume,
// cancel, return to the title, quit, the cursor's wrap-around, and Escape
// still held when the menu closes.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "kit/kit.h"
#include "kit/kit_headless.h"
#include "spine/audio.h"
#include "spine/frame_service.h"
#include "spine/input.h"
#include "spine/pause_menu.h"
#include "spine/record_list.h"
#include "tests/support/screen_harness.h"

namespace {

// A screen that runs up to `frames` frames; returns the frames it completed.
int32_t runPlainScreen(int32_t frames) {
    int32_t n = 0;
    for (; n < frames; ++n) {
        if (serviceFrame()) break;
    }
    return n;
}

class PauseMenu : public ::testing::Test {
  protected:
    void SetUp() override { startScreens(); }
    void TearDown() override {
        frameState.returnToTitle = false;
        stopScreens();
    }

    // Runs the script and records `paused` as seen by every presented frame.
    void script(std::vector<KeyHold> holds) {
        FrameScript keys = holdKeys(std::move(holds));
        setFrameScript([this, keys](uint32_t frame) {
            if (pausedAt.size() <= frame) pausedAt.resize(frame + 1);
            pausedAt[frame] = frameState.paused;
            keys(frame);
        });
    }

    std::vector<bool> pausedAt;
};

struct PauseCase {
    const char* name;
    std::vector<KeyHold> keys;  // Escape on frame 3 opens the menu in frame 4's service
    bool toTitle;
    uint32_t closeFrame;  // the pause menu's last frame
    int32_t selectSounds;
    int32_t cancelSounds;
};

class PauseChoice : public PauseMenu, public ::testing::WithParamInterface<PauseCase> {};

TEST_P(PauseChoice, ClosesWithTheChosenEffect) {
    const PauseCase& c = GetParam();
    std::vector<KeyHold> keys = c.keys;
    keys.push_back({KEY_ESCAPE, 3, 3});
    script(keys);
    int32_t completed = runPlainScreen(10);
    EXPECT_FALSE(frameState.paused);
    EXPECT_EQ(frameState.returnToTitle, c.toTitle);
    if (c.toTitle) {
        // The interrupted frame completes, the next service leaves.
        EXPECT_EQ(completed, 4);
        EXPECT_EQ(presentedFrames(), c.closeFrame + 1);
    } else {
        EXPECT_EQ(completed, 10);
        EXPECT_EQ(presentedFrames(), 10u + (c.closeFrame - 3));
    }
    for (uint32_t f = 4; f <= c.closeFrame; ++f) EXPECT_TRUE(pausedAt.at(f)) << f;
    EXPECT_FALSE(pausedAt.at(3));
    EXPECT_FALSE(pausedAt.at(c.closeFrame + 1));
    EXPECT_EQ(soundStarts(music.okSound), 1 + (c.cancelSounds == 0 ? 1 : 0));
    EXPECT_EQ(soundStarts(music.selectSound), c.selectSounds);
    EXPECT_EQ(soundStarts(music.cancelSound), c.cancelSounds);
}

INSTANTIATE_TEST_SUITE_P(
    Items, PauseChoice,
    ::testing::Values(PauseCase{"Resume", {{KEY_Z, 6, 6}}, false, 6, 0, 0},
                      PauseCase{"CancelOnTitleItemResumes", {{KEY_DOWN, 5, 5}, {KEY_X, 7, 7}}, false, 7, 1, 1},
                      PauseCase{"CancelOnQuitItemResumes", {{KEY_UP, 5, 5}, {KEY_X, 7, 7}}, false, 7, 1, 1},
                      PauseCase{"ReturnToTitle", {{KEY_DOWN, 5, 5}, {KEY_Z, 7, 7}}, true, 7, 1, 0},
                      PauseCase{"DownFromQuitWrapsToResume", {{KEY_UP, 5, 5}, {KEY_DOWN, 7, 7}, {KEY_Z, 9, 9}},
                                false, 9, 2, 0},
                      PauseCase{"HeldDownMovesOnce", {{KEY_DOWN, 5, 20}, {KEY_Z, 22, 22}}, true, 22, 1, 0},
                      PauseCase{"ConfirmHeldFromBeforeIsNotTaken", {{KEY_Z, 1, 8}, {KEY_Z, 10, 10}}, false, 10, 0,
                                0}),
    [](const ::testing::TestParamInfo<PauseCase>& info) { return info.param.name; });

TEST_F(PauseMenu, QuitItemEndsTheProgram) {
    EXPECT_EXIT(
        {
            script({{KEY_ESCAPE, 3, 3}, {KEY_UP, 5, 5}, {KEY_Z, 7, 7}});
            runPlainScreen(10);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST_F(PauseMenu, EscapeHeldWhenClosingOpensItAgain) {
    script({{KEY_ESCAPE, 3, 7}, {KEY_Z, 6, 6}, {KEY_X, 10, 10}});
    int32_t completed = runPlainScreen(12);
    EXPECT_EQ(completed, 12);
    // First menu: frames 4-6; frame 7 finishes the interrupted frame;
    // second menu: frames 8-10.
    for (uint32_t f : {4u, 5u, 6u, 8u, 9u, 10u}) EXPECT_TRUE(pausedAt.at(f)) << f;
    EXPECT_FALSE(pausedAt.at(7));
    EXPECT_FALSE(pausedAt.at(11));
    EXPECT_EQ(soundStarts(music.okSound), 3);
    EXPECT_EQ(soundStarts(music.cancelSound), 1);
    EXPECT_EQ(presentedFrames(), 12u + 6u);
}

TEST_F(PauseMenu, OpeningWhilePausedDoesNothing) {
    frameState.paused = true;
    EXPECT_FALSE(runPauseMenu());
    EXPECT_TRUE(frameState.paused);
    EXPECT_EQ(presentedFrames(), 0u);
    EXPECT_EQ(soundStarts(music.okSound), 0);
    frameState.paused = false;
}

TEST_F(PauseMenu, PlaybackAndTransitionResumeWhereTheyStopped) {
    // A playback whose only press (up) falls on recorded frame 5, paused on
    // the screen's fourth frame for three frames: the press still arrives on
    // the screen's sixth frame, and the transition advances only on the
    // screen's own frames.
    input.replayRecords = newRecordList();
    const ReplayRecord records[] = {{5, 1 << ButtonUp}, {6, 0}, {50, 0}};
    for (const ReplayRecord& r : records) appendRecord(*input.replayRecords, sizeof r, &r);
    input.replayRecords->cursor = input.replayRecords->head;
    input.replayFrame = 0;
    input.lastReplayBits = 0;
    input.playbackActive = true;
    startTransition(TransitionWipeTo, 32, 0, 0, 0);
    script({{KEY_ESCAPE, 3, 3}, {KEY_Z, 6, 6}});
    std::vector<uint8_t> upAt;
    for (int32_t n = 0; n < 10; ++n) {
        ASSERT_FALSE(serviceFrame());
        upAt.push_back(input.buttonState[ButtonUp]);
    }
    EXPECT_EQ(presentedFrames(), 13u);
    EXPECT_EQ(input.replayFrame, 10u);
    EXPECT_EQ(frameState.transitionFrame, 10);
    EXPECT_FALSE(frameState.stopPlayback);
    for (int32_t n = 0; n < 10; ++n) EXPECT_EQ(upAt[n], n == 5 ? 1 : 0) << n;
    input.playbackActive = false;
    deleteRecordList(input.replayRecords);
}

TEST_F(PauseMenu, FrameCounterKeepsRunningWhilePaused) {
    script({{KEY_ESCAPE, 3, 3}, {KEY_Z, 9, 9}});
    uint32_t before = frameState.frameCounter;
    runPlainScreen(5);
    EXPECT_EQ(frameState.frameCounter - before, 5u + 6u);
}

// The pause sheet is loaded with the menu sounds, so the frames of the pause
// menu load no picture, and it is still drawn: the frame log of a run that
// opens and closes the menu names no load after start-up, and the heading's
// colour shows on the paused frames.
TEST_F(PauseMenu, ItsPictureIsReadyBeforeEscape) {
    releaseSystemResources();
    writePng("data/res/pause/pause.png", 400, 280,
             [](int32_t x, int32_t y) -> uint32_t { return y < 57 && x < 389 ? 0x20C060 : 0xFF00FF; });
    ASSERT_EQ(OpenFrameLog("pause_frames.log"), 0);
    loadSystemResources();
    ASSERT_NE(music.pauseHeading, -1);
    PresentFrame();  // the loads above are written on this frame's line
    int32_t headingSeen = 0;
    setFrameScript([&](uint32_t frame) {
        HeadlessReleaseAllKeys();
        if (frame == 4) HeadlessSetKey(KEY_ESCAPE, true);
        if (frame == 7) HeadlessSetKey(KEY_Z, true);
        if (frameState.paused && HeadlessPixel(130, 95) == 0x20C060) headingSeen += 1;
    });
    EXPECT_EQ(runPlainScreen(8), 8);
    CloseFrameLog();
    EXPECT_GT(headingSeen, 0);
    std::ifstream in("pause_frames.log");
    std::vector<std::string> frameLines;
    for (std::string line; std::getline(in, line);)
        if (line.rfind("frame ", 0) == 0) frameLines.push_back(line);
    ASSERT_GT(frameLines.size(), 8u);
    EXPECT_NE(frameLines[0].find(" load "), std::string::npos) << frameLines[0];  // the log does name loads
    for (size_t n = 1; n < frameLines.size(); ++n)
        EXPECT_EQ(frameLines[n].find(" load "), std::string::npos) << frameLines[n];
}

}  // namespace
