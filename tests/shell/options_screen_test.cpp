// The options page, driven with scripted keys: the arrows change the row
// under the cursor at once (volumes reach the mixer, the display the
// window), X or BACK leaves, the file is written only when something
// changed, and PAD BUTTONS opens the joypad configuration.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "kit/kit.h"
#include "shell/options.h"
#include "shell/options_screen.h"
#include "spine/frame_service.h"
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

}  // namespace
