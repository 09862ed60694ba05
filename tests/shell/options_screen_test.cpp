// The options page, driven with scripted keys: the arrows change the row
// under the cursor at once (volumes reach the mixer, the display the
// window), X or BACK leaves, the file is written only when something
// changed, and PAD BUTTONS opens the joypad configuration.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "kit/kit.h"
#include "kit/kit_headless.h"
#include "shell/options.h"
#include "shell/options_screen.h"
#include "spine/frame_service.h"
#include "spine/input.h"
#include "tests/support/screen_harness.h"

namespace {

std::string readFile(const std::string& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

class OptionsPage : public ::testing::Test {
  protected:
    void SetUp() override {
        startScreens();
        std::filesystem::remove_all("cfg");
        setOptionsFile(path);
        gameOptions = GameOptions();
        overrideDisplayForThisRun(-1, 0);
        applyStartDisplay();
    }
    void TearDown() override {
        frameState.returnToTitle = false;
        setOptionsFile("");
        stopScreens();
    }
    std::string path = std::filesystem::absolute("cfg/options.txt").string();
};

// Frame n's keys are set after frame n-1 is shown; a press is one frame.
TEST_F(OptionsPage, ArrowsChangeTheRowUnderTheCursor) {
    setFrameScript(pressKeys({{KEY_LEFT, 2},    // music 9
                              {KEY_LEFT, 4},    // music 8
                              {KEY_DOWN, 6},    // effects
                              {KEY_LEFT, 8},    // effects 9
                              {KEY_DOWN, 10},   // display
                              {KEY_RIGHT, 12},  // window
                              {KEY_DOWN, 14},   // scale
                              {KEY_RIGHT, 16},  // 3
                              {KEY_RIGHT, 18},  // 4
                              {KEY_RIGHT, 20},  // stays 4
                              {KEY_X, 22}}));
    runOptionsScreen();
    EXPECT_EQ(presentedFrames(), 22u);
    EXPECT_EQ(gameOptions.musicVolume, 8);
    EXPECT_EQ(gameOptions.effectsVolume, 9);
    EXPECT_FALSE(gameOptions.fullScreen);
    EXPECT_EQ(gameOptions.windowScale, 4);
    EXPECT_EQ(GetWindowMode(), 1);
    GameOptions onDisk;
    parseOptionsText(readFile(path), &onDisk);
    EXPECT_EQ(onDisk.musicVolume, 8);
    EXPECT_EQ(onDisk.effectsVolume, 9);
    EXPECT_FALSE(onDisk.fullScreen);
    EXPECT_EQ(onDisk.windowScale, 4);
}

TEST_F(OptionsPage, HeldArrowRepeatsAndStopsAtTheEnd) {
    setFrameScript(holdKeys({{KEY_LEFT, 2, 80}, {KEY_X, 82, 82}}));
    runOptionsScreen();
    EXPECT_EQ(gameOptions.musicVolume, 0);
}

TEST_F(OptionsPage, LeavingUnchangedWritesNothing) {
    setFrameScript(pressKeys({{KEY_DOWN, 2}, {KEY_UP, 4}, {KEY_UP, 6}, {KEY_Z, 8}}));  // wraps to BACK
    runOptionsScreen();
    EXPECT_EQ(presentedFrames(), 8u);
    EXPECT_FALSE(std::filesystem::exists(path));
}

TEST_F(OptionsPage, PadButtonsOpensTheJoypadConfiguration) {
    // Row 4; Z opens the configuration, whose X leaves it unsaved; the page
    // comes back with the cursor where it was, and X leaves.
    setFrameScript(pressKeys({{KEY_DOWN, 2}, {KEY_DOWN, 4}, {KEY_DOWN, 6}, {KEY_DOWN, 8}, {KEY_Z, 10},
                              {KEY_X, 14}, {KEY_X, 18}}));
    runOptionsScreen();
    EXPECT_GE(presentedFrames(), 18u);
    EXPECT_LE(presentedFrames(), 20u);
    EXPECT_FALSE(std::filesystem::exists("data/sd/cfg.am"));
}

TEST_F(OptionsPage, ZStepsTheDisplayAndScale) {
    setFrameScript(pressKeys({{KEY_DOWN, 2}, {KEY_DOWN, 4}, {KEY_Z, 6}, {KEY_DOWN, 8}, {KEY_Z, 10}, {KEY_Z, 12},
                              {KEY_Z, 14}, {KEY_X, 16}}));
    runOptionsScreen();
    EXPECT_FALSE(gameOptions.fullScreen);
    EXPECT_EQ(gameOptions.windowScale, 1);  // 2 -> 3 -> 4 -> 1
}

// An options file that cannot be written is told like any save that fails:
// one line on standard error naming the file and the reason, and the page's
// line saying so until Z, before it closes. A file that can be written shows
// no such line.
TEST_F(OptionsPage, AFailedWriteIsToldOnThePageAndOnStandardError) {
    constexpr uint32_t kNotSavedColour = 0xF0C020;
    for (bool blocked : {false, true}) {
        SCOPED_TRACE(blocked ? "blocked" : "writable");
        writePng("data/res/options/options.png", 512, 400, [](int32_t x, int32_t y) -> uint32_t {
            return y >= 376 && y < 399 && x < 491 ? kNotSavedColour : 0xFF00FF;
        });
        std::filesystem::remove_all("cfg");
        if (blocked) std::ofstream("cfg") << "a file where the folder goes";
        int32_t linesSeen = 0;
        uint32_t lastFrame = 0;
        const uint32_t base = presentedFrames();  // the frames of this round count from 1
        setFrameScript([&](uint32_t presented) {
            const uint32_t frame = presented - base;
            HeadlessReleaseAllKeys();
            if (frame == 2) HeadlessSetKey(KEY_LEFT, true);  // music 9
            if (frame == 4) HeadlessSetKey(KEY_X, true);     // leave
            if (frame == 8) HeadlessSetKey(KEY_Z, true);     // takes the line away
            if (HeadlessPixel(80, 410) == kNotSavedColour) linesSeen += 1;
            lastFrame = frame;
        });
        ::testing::internal::CaptureStderr();
        runOptionsScreen();
        const std::string told = ::testing::internal::GetCapturedStderr();
        EXPECT_EQ(gameOptions.musicVolume, 9);
        if (blocked) {
            EXPECT_EQ(told, "torvane: could not save " + path + ": Not a directory\n");
            EXPECT_EQ(linesSeen, 3);  // frames 6 to 8: X left on 4, Z on 8
            EXPECT_EQ(lastFrame, 8u);
        } else {
            EXPECT_EQ(told, "");
            EXPECT_EQ(linesSeen, 0);
            EXPECT_EQ(lastFrame, 4u);
            GameOptions onDisk;
            parseOptionsText(readFile(path), &onDisk);
            EXPECT_EQ(onDisk.musicVolume, 9);
        }
        std::filesystem::remove_all("cfg");
        gameOptions = GameOptions();
    }
}

}  // namespace
