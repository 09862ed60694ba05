// The options file: reading (unknown or broken lines skipped, never fatal),
// writing (temporary file renamed into place, folders made), defaults when
// the file is missing or unreadable, and a window mode switched outside the
// options (Alt+Enter) remembered.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "kit/kit.h"
#include "kit/kit_headless.h"
#include "shell/options.h"

namespace {

std::string readFile(const std::string& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

void expectOptions(const GameOptions& o, int music, int effects, bool full, int scale, const char* what) {
    EXPECT_EQ(o.musicVolume, music) << what;
    EXPECT_EQ(o.effectsVolume, effects) << what;
    EXPECT_EQ(o.fullScreen, full) << what;
    EXPECT_EQ(o.windowScale, scale) << what;
}

TEST(OptionsText, ReadsWhatItUnderstandsAndSkipsTheRest) {
    const struct {
        const char* text;
        int music, effects;
        bool full;
        int scale;
    } cases[] = {
        {"", 10, 10, true, 2},
        {"music = 3\neffects=7\ndisplay = window\nscale = 4\n", 3, 7, false, 4},
        {"music=0\r\neffects=0\r\ndisplay=fullscreen\r\nscale=1\r\n", 0, 0, true, 1},
        {"# comment\nmusic = 5 # trailing\nvolume = 2\n\ngarbage line\n", 5, 10, true, 2},
        {"music = 11\neffects = -1\nscale = 0\nscale = 5\ndisplay = big\n", 10, 10, true, 2},
        {"music = 4x\nmusic=\nmusic = 99999999999\n= 3\n", 10, 10, true, 2},
        {"MUSIC = 3\n", 10, 10, true, 2},
        {"music = 2\nmusic = 6\n", 6, 10, true, 2},  // the last line counts
        {"\xff\xfe\x00junk", 10, 10, true, 2},
    };
    for (const auto& c : cases) {
        GameOptions o;
        parseOptionsText(std::string(c.text, c.text + std::char_traits<char>::length(c.text)), &o);
        expectOptions(o, c.music, c.effects, c.full, c.scale, c.text);
    }
}

// Keys, flashing and speed: a set of keys is taken only whole (every action
// on a key of its own, none on Escape); a speed only in steps of ten.
TEST(OptionsText, KeysFlashingAndSpeed) {
    const std::vector<int32_t> defaults = {KEY_LEFT, KEY_RIGHT, KEY_UP, KEY_DOWN, KEY_Z, KEY_X, KEY_P};
    const struct {
        const char* text;
        std::vector<int32_t> keys;
        bool reduced;
        int speed;
    } cases[] = {
        {"", defaults, false, 100},
        {"key.lift = 57\nkey.cancel = 16\nflashing = reduced\nspeed = 60\n",
         {KEY_LEFT, KEY_RIGHT, KEY_UP, KEY_DOWN, 57, 16, KEY_P}, true, 60},
        {"key.left=30\nkey.right=32\nkey.up=17\nkey.down=31\nkey.lift=57\nkey.cancel=16\nkey.pause=25\n",
         {30, 32, 17, 31, 57, 16, 25}, false, 100},
        {"key.lift = 45\n", defaults, false, 100},           // X is cancel's: two actions on one key
        {"key.lift = 45\nkey.cancel = 44\n", {KEY_LEFT, KEY_RIGHT, KEY_UP, KEY_DOWN, KEY_X, KEY_Z, KEY_P}, false, 100},
        {"key.pause = 1\n", defaults, false, 100},           // Escape is never a key of an action
        {"key.pause = 0\nkey.jump = 57\nkey.lift = 300\n", defaults, false, 100},
        {"flashing = some\nspeed = 65\nspeed = 50\nspeed = 110\n", defaults, false, 100},
        {"flashing = reduced\nflashing = normal\nspeed = 70\n", defaults, false, 70},
    };
    for (const auto& c : cases) {
        GameOptions o;
        parseOptionsText(c.text, &o);
        EXPECT_EQ(std::vector<int32_t>(o.keys, o.keys + KeyActionCount), c.keys) << c.text;
        EXPECT_EQ(o.reduceFlashing, c.reduced) << c.text;
        EXPECT_EQ(o.gameSpeed, c.speed) << c.text;
        GameOptions back;
        parseOptionsText(formatOptionsText(o), &back);
        EXPECT_EQ(std::vector<int32_t>(back.keys, back.keys + KeyActionCount), c.keys) << c.text;
        EXPECT_EQ(back.reduceFlashing, c.reduced) << c.text;
        EXPECT_EQ(back.gameSpeed, c.speed) << c.text;
    }
}

TEST(OptionsText, WrittenTextReadsBack) {
    for (int music : {0, 7, 10})
        for (bool full : {true, false}) {
            GameOptions o{music, 10 - music, full, 1 + music % 4};
            GameOptions back{5, 5, !full, 3};
            parseOptionsText(formatOptionsText(o), &back);
            expectOptions(back, o.musicVolume, o.effectsVolume, o.fullScreen, o.windowScale, "round trip");
        }
}

class OptionsFile : public ::testing::Test {
  protected:
    void SetUp() override {
        std::filesystem::remove_all("cfg");
        HeadlessReset();
        setOptionsFile(path);
        gameOptions = GameOptions();
        overrideDisplayForThisRun(-1, 0);
    }
    void TearDown() override {
        setOptionsFile("");
        overrideDisplayForThisRun(-1, 0);
        HeadlessReset();
    }
    std::string path = std::filesystem::absolute("cfg/torvane/options.txt").string();
};

TEST_F(OptionsFile, MissingOrUnreadableMeansDefaults) {
    gameOptions.musicVolume = 1;
    loadOptions();
    expectOptions(gameOptions, 10, 10, true, 2, "missing");
    std::filesystem::create_directories(path);  // a folder where the file should be
    gameOptions.musicVolume = 1;
    loadOptions();
    expectOptions(gameOptions, 10, 10, true, 2, "unreadable");
}

TEST_F(OptionsFile, SavedSafelyAndReadAtStart) {
    gameOptions = GameOptions{4, 6, false, 3};
    ASSERT_TRUE(saveOptions());  // makes cfg/torvane/
    EXPECT_FALSE(std::filesystem::exists(path + ".tmp"));
    EXPECT_NE(readFile(path).find("music = 4\n"), std::string::npos);
    gameOptions = GameOptions();
    loadOptions();
    expectOptions(gameOptions, 4, 6, false, 3, "read back");

    // A save that cannot be written leaves the old file as it was.
    std::filesystem::create_directories(path + ".tmp");
    std::filesystem::create_directories(path + ".tmp/x");
    gameOptions.musicVolume = 9;
    EXPECT_FALSE(saveOptions());
    EXPECT_NE(readFile(path).find("music = 4\n"), std::string::npos);
}

TEST_F(OptionsFile, CommandLineHoldsForThisRunOnly) {
    gameOptions = GameOptions{10, 10, true, 2};
    ASSERT_TRUE(saveOptions());
    overrideDisplayForThisRun(1, 3);
    applyStartDisplay();
    EXPECT_EQ(GetWindowMode(), 1);
    rememberWindowMode();  // nothing switched: nothing written
    GameOptions onDisk;
    parseOptionsText(readFile(path), &onDisk);
    expectOptions(onDisk, 10, 10, true, 2, "file unchanged");
    // Another option changed: the file keeps its display and scale.
    gameOptions.musicVolume = 4;
    ASSERT_TRUE(saveOptions());
    parseOptionsText(readFile(path), &onDisk);
    expectOptions(onDisk, 4, 10, true, 2, "volume saved, display kept");
    // A display chosen in the game is saved.
    gameOptions.windowScale = 1;
    applyDisplay();
    ASSERT_TRUE(saveOptions());
    parseOptionsText(readFile(path), &onDisk);
    expectOptions(onDisk, 4, 10, false, 1, "display chosen in the game");
}

TEST_F(OptionsFile, WindowModeSwitchedOutsideIsRemembered) {
    gameOptions.fullScreen = true;
    applyStartDisplay();
    EXPECT_EQ(GetWindowMode(), 0);
    InitKit();
    rememberWindowMode();
    EXPECT_FALSE(std::filesystem::exists(path));
    ChangeWindowMode(1);  // what Alt+Enter does in the window
    rememberWindowMode();
    EXPECT_FALSE(gameOptions.fullScreen);
    GameOptions onDisk;
    parseOptionsText(readFile(path), &onDisk);
    EXPECT_FALSE(onDisk.fullScreen);
    ShutdownKit();
}

}  // namespace
