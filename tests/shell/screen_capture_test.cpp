// Pictures of the menu and story screens over the real data set, for a
// person to look at. Disabled by default; run with
//   TORVANE_CAPTURE_DIR=<dir> screen_capture_test --gtest_also_run_disabled_tests
// after generating the data into $TORVANE_GAME_DIR/data/res.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>

#include "build_config.h"
#include "kit/kit.h"
#include "kit/kit_headless.h"
#include "shell/configuration.h"
#include "shell/title_menu.h"
#include "spine/audio.h"
#include "spine/frame_service.h"
#include "spine/input.h"
#include "story/music_room.h"
#include "story/novel.h"
#include "story/staff_roll.h"

namespace {

// Without the variable the pictures go to the current directory.
std::string captureDir() {
    const char* dir = std::getenv("TORVANE_CAPTURE_DIR");
    return dir ? dir : ".";
}

class ScreenCapture : public ::testing::Test {
  protected:
    void SetUp() override {
        const char* game = std::getenv("TORVANE_GAME_DIR");
        ASSERT_NE(game, nullptr);
        std::filesystem::path res = std::filesystem::path(game) / "data" / "res";
        // The skip returns from SetUp at once, before the data folder is touched and before the
        // kit is started.
        if (!std::filesystem::exists(res)) GTEST_SKIP() << "no data set at " << res;
        // The whole data folder under the working directory goes, so run this only where that
        // folder may be lost. A data/res link from an earlier run is removed as a link; the files
        // it points to stay.
        std::filesystem::remove_all("data");
        std::filesystem::create_directories("data/sd");
        // The screens use paths relative to the working directory, so the real data is linked into
        // place while data/sd stays a fresh folder. A relative link target would be resolved from
        // inside data/, so TORVANE_GAME_DIR has to be an absolute path.
        std::filesystem::create_directory_symlink(res, "data/res");
        HeadlessReset();
        SetUseResourceArchives(1);
        ASSERT_EQ(InitKit(), 0);
        SetArchiveExtension("am");
        SetArchiveKey(TORVANE_ARCHIVE_KEY);
        resetFrameService();
        resetInput();
        loadFpsImages();
        loadSystemResources();
    }
    void TearDown() override {
        // The hook's user pointer names a Capture on the test's stack, which is gone by now, so
        // the hook is cleared before anything else is done.
        HeadlessSetFrameHook(nullptr, nullptr);
        frameState.returnToTitle = false;
        stopMusic();
        releaseSystemResources();
        releaseFpsImages();
        ShutdownKit();
    }
};

// One scripted run: keys per frame, a capture on the given frame, and the
// frame on which the run is ended with a return-to-title request.
struct Capture {
    // Count of frames already presented when the run starts. Scripts count from there: with a base
    // of 120, presented frame 165 is frame 45 of the run.
    uint32_t base;
    std::function<void(uint32_t)> keys;
    uint32_t shotFrame;
    std::string file;
    // Has to be no earlier than shotFrame, or the screen may leave before the picture is taken.
    uint32_t endFrame;
};

void captureHook(uint32_t presented, void* user) {
    auto* c = static_cast<Capture*>(user);
    uint32_t frame = presented - c->base;
    // Releasing first makes each key last for one frame unless the script sets it again, so keys
    // on frames 30 and 32 are two presses with a released frame between them.
    HeadlessReleaseAllKeys();
    if (c->keys) c->keys(frame);
    if (frame == c->shotFrame) {
        EXPECT_EQ(HeadlessWritePng((captureDir() + "/" + c->file).c_str()), 0);
    }
    // Set again on every frame from endFrame on, so the request stands for as long as the screen
    // goes on presenting.
    if (frame >= c->endFrame) frameState.returnToTitle = true;
}

// The hook keeps the address of c, which therefore has to outlive the call to screen(). That call
// returns only when the screen ends, normally through the request made in captureHook.
void runCaptured(Capture& c, void (*screen)()) {
    c.base = HeadlessPresentedFrames();
    HeadlessSetFrameHook(captureHook, &c);
    screen();
    HeadlessSetFrameHook(nullptr, nullptr);
}

TEST_F(ScreenCapture, DISABLED_TitlePromptAndMenu) {
    Capture prompt{0, nullptr, 45, "title_prompt.png", 46};  // prompt shown: frameCounter / 10 even
    runCaptured(prompt, [] { runTitleMenu(); });
    // The hook left the request set, and the next run would end at once if it were not cleared
    // here.
    frameState.returnToTitle = false;
    // Confirm on prompt frame 1, the menu is open from frame 27; down twice.
    Capture menu{0, [](uint32_t f) {
                     if (f == 16) HeadlessSetKey(KEY_Z, true);
                     if (f == 30 || f == 32) HeadlessSetKey(KEY_DOWN, true);
                 },
                 40, "title_menu.png", 41};
    runCaptured(menu, [] { runTitleMenu(); });
    frameState.returnToTitle = false;
    // Frame 24 lies between the press on 16 and the open menu on 27, so this picture catches the
    // box while it opens.
    Capture opening{0, [](uint32_t f) {
                        if (f == 16) HeadlessSetKey(KEY_Z, true);
                    },
                    24, "title_opening.png", 25};
    runCaptured(opening, [] { runTitleMenu(); });
}

TEST_F(ScreenCapture, DISABLED_PauseMenuOverTheTitle) {
    // This run is not cut right after its picture. The confirm on frame 30 goes to the entry that
    // the press on 24 moved to, and the request on frame 1000 only bounds a run that is still
    // going by then.
    Capture pause{0, [](uint32_t f) {
                      if (f == 20) HeadlessSetKey(KEY_ESCAPE, true);
                      if (f == 24) HeadlessSetKey(KEY_DOWN, true);
                      if (f == 30) HeadlessSetKey(KEY_Z, true);
                  },
                  28, "pause_menu.png", 1000};
    runCaptured(pause, [] { runTitleMenu(); });
}

TEST_F(ScreenCapture, DISABLED_NovelScene) {
    // Press every 40 frames; pictures at the press, messages between.
    for (uint32_t shot : {30u, 70u, 110u, 150u}) {
        // The scene starts anew for each picture, with presses on frames 40, 80 and 120. The
        // picture on 30 thus comes before the first press, the one on 70 after one press, and the
        // one on 150 after three.
        Capture novel{0, [](uint32_t f) {
                          if (f % 40 == 0) HeadlessSetKey(KEY_Z, true);
                      },
                      shot, "novel_" + std::to_string(shot) + ".png", shot + 1};
        runCaptured(novel, runNovelScene);
        frameState.returnToTitle = false;
    }
}

TEST_F(ScreenCapture, DISABLED_MusicRoom) {
    // The cursor moves on frame 25 and the picture follows 20 frames later.
    Capture room{0, [](uint32_t f) {
                     if (f == 25) HeadlessSetKey(KEY_DOWN, true);
                 },
                 45, "music_room.png", 46};
    runCaptured(room, runMusicRoom);
}

TEST_F(ScreenCapture, DISABLED_ConfigurationAndInfoPages) {
    Capture config{0, nullptr, 10, "configuration.png", 11};
    runCaptured(config, runConfigurationScreen);
    frameState.returnToTitle = false;
    // No key is pressed, so the picture shows the first page; its fade-in takes 10 frames and is
    // over by frame 20.
    Capture info{0, nullptr, 20, "info_howto.png", 21};
    runCaptured(info, showInfoPages);
}

TEST_F(ScreenCapture, DISABLED_StaffRollScrolling) {
    // 66 fade-in frames and the hold of roll.txt, then 400 scroll frames.
    Capture roll{0, nullptr, 66 + 60 + 400, "staff_roll.png", 66 + 60 + 401};
    // No keys are needed, as the roll runs by itself up to the picture on frame 66 + 60 + 400 =
    // 526.
    runCaptured(roll, runStaffRoll);
}

}  // namespace
