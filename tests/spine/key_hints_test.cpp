// The hints that name keys: the actions filled with the player's keys (and
// the pad's buttons while the pad is what the player last pressed), and on
// the real data set every hint the game draws, with keys that are not the
// defaults, names those keys and leaves no action unfilled.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "kit/kit.h"
#include "kit/kit_headless.h"
#include "spine/input.h"
#include "spine/key_hints.h"
#include "tests/support/packed_game.h"

namespace {

std::string names(int32_t code) {
    switch (code) {
        case KEY_Z: return "Z";
        case KEY_X: return "X";
        case KEY_LEFT: return "LEFT";
        case KEY_RIGHT: return "RIGHT";
        case KEY_UP: return "UP";
        case KEY_DOWN: return "DOWN";
        case KEY_P: return "P";
        case 30: return "A";
        case 57: return "SPACE";
        default: return "?";
    }
}

TEST(KeyHints, ActionsAreFilledWithTheKeysGiven) {
    // down, left, right, up, lift, cancel, pause
    const int32_t defaults[7] = {KEY_DOWN, KEY_LEFT, KEY_RIGHT, KEY_UP, KEY_Z, KEY_X, KEY_P};
    const int32_t own[7] = {KEY_UP, KEY_RIGHT, KEY_LEFT, KEY_DOWN, 57, 30, KEY_Z};
    const int32_t padBits[2] = {6, 5};  // lift on pad button 2, cancel on button 1
    const std::string form = "{key} / BUTTON {button}";
    const struct {
        const int32_t* keys;
        bool pad;
        const char* text;
        const char* expected;
    } cases[] = {
        {defaults, false, "hold {lift} to stop watching", "hold Z to stop watching"},
        {own, false, "hold {lift} to stop watching", "hold SPACE to stop watching"},
        {own, false, "{up} / {down}: choose  {left} / {right}: change  {cancel}: back  {pause}",
         "DOWN / UP: choose  RIGHT / LEFT: change  A: back  Z"},
        {own, true, "hold {lift} to stop watching", "hold SPACE / BUTTON 2 to stop watching"},
        {own, true, "{cancel}: back", "A / BUTTON 1: back"},
        {own, true, "Keyboard {lift.key} and {cancel.key}", "Keyboard SPACE and A"},
        {own, true, "{left}{left} {unknown}", "RIGHTRIGHT {unknown}"},
        {defaults, false, "no key at all", "no key at all"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(fillActionNames(c.text, c.keys, padBits, c.pad, names, form), c.expected) << c.text;
}

class KeyHintsOnTheDataSet : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(linkPackedData(std::getenv("WHOLE_GAME_DATA"))) << "run by ctest, which names the packed data set";
        ASSERT_TRUE(startPackedGame({.measureOnly = true, .scoreTable = false}));
        ASSERT_TRUE(useKeyHints());
    }
    void TearDown() override {
        doneWithKeyHints();
        stopPackedGame();
    }
};

TEST_F(KeyHintsOnTheDataSet, EveryHintNamesThePlayersOwnKeys) {
    const char* const shown[] = {"title.prompt", "howto.0",      "howto.1",      "howto.2",        "howto.3",
                                 "howto.footer", "purpose.footer", "score.footer", "replay.hint",  "demo.hint",
                                 "viewer.hint",  "listen.hint",  "options.hint", "share.practice", "config.0",
                                 "config.1",     "config.2",     "config.3",       "banner.11"};
    EXPECT_EQ(keyHintText("replay.hint"), "hold Z to stop watching");
    ASSERT_TRUE(assignKey(ActionLift, 30));     // A
    ASSERT_TRUE(assignKey(ActionCancel, 57));   // SPACE
    ASSERT_TRUE(assignKey(ActionLeft, 16));     // Q
    ASSERT_TRUE(assignKey(ActionPause, 25));
    EXPECT_EQ(keyHintText("replay.hint"), "hold A to stop watching");
    EXPECT_EQ(keyHintText("title.prompt"), "PRESS  A");
    EXPECT_EQ(keyHintText("banner.11"), "HOLD A TO RISE");
    for (const char* name : shown) {
        const std::string text = keyHintText(name);
        EXPECT_FALSE(text.empty()) << name << " is not in the data set's hints";
        EXPECT_EQ(text.find('{'), std::string::npos) << name << ": " << text;
        EXPECT_EQ(text.find(" Z "), std::string::npos) << name << " names the default lift key: " << text;
        EXPECT_GT(keyHintWidth(text, HintBody), 0.0f) << name;
    }
    // The pad pressed: lift and cancel name its buttons too; a key pressed
    // after it, and they name the keys alone again.
    HeadlessSetPadState(1 << 4);
    captureInput();
    EXPECT_TRUE(input.padInUse);
    EXPECT_EQ(keyHintText("replay.hint"), "hold A / BUTTON 0 to stop watching");
    EXPECT_EQ(keyHintText("config.2"), "Keyboard A and SPACE always work as well.");
    HeadlessSetPadState(0);
    HeadlessSetKey(30, true);
    captureInput();
    EXPECT_FALSE(input.padInUse);
    EXPECT_EQ(keyHintText("replay.hint"), "hold A to stop watching");
}

// The viewer's bar line is drawn in the smallest font there is, so nothing
// shrinks it further: it must fit the screen as it stands, with the default
// keys and with the pad's buttons named too.
TEST_F(KeyHintsOnTheDataSet, TheViewersLineFitsTheScreen) {
    const float room = 620.0f;
    EXPECT_LE(keyHintWidth(keyHintText("viewer.hint"), HintSmall), room) << keyHintText("viewer.hint");
    HeadlessSetPadState(1 << 4);
    captureInput();
    ASSERT_TRUE(input.padInUse);
    EXPECT_LE(keyHintWidth(keyHintText("viewer.hint"), HintSmall), room) << keyHintText("viewer.hint");
    HeadlessSetPadState(0);
}

// The counted use: hints stay loaded while any screen uses them.
TEST_F(KeyHintsOnTheDataSet, TheHintsStayWhileAnyScreenUsesThem) {
    ASSERT_TRUE(useKeyHints());
    doneWithKeyHints();
    EXPECT_EQ(keyHintText("demo.hint"), "hold Z to return to the title");
    doneWithKeyHints();
    EXPECT_EQ(keyHintText("demo.hint"), "");
    ASSERT_TRUE(useKeyHints());  // for TearDown
}

// Every font's advances as the game reads them from hints.txt: a text's
// width is the sum of its glyphs' advances (quarter pixels in the file),
// read here again from the file the data set was packed from.
TEST_F(KeyHintsOnTheDataSet, EveryFontsAdvancesAreReadFromTheFile) {
    std::string packed = std::getenv("WHOLE_GAME_DATA");
    const std::string folder = packed.substr(0, packed.rfind("/data/"));
    std::ifstream file(folder + "/res/hints/hints.txt");
    ASSERT_TRUE(file) << folder << "/res/hints/hints.txt";
    const char* const fonts[kHintFontCount] = {"small", "medium", "body", "large", "prompt", "banner"};
    const std::string text = "Hold A, 9 {x}~ ?";
    int32_t seen = 0;
    for (std::string line; std::getline(file, line);) {
        std::istringstream in(line);
        std::string kind, name;
        int32_t w = 0, h = 0, baseline = 0, pad = 0;
        in >> kind >> name >> w >> h >> baseline >> pad;
        if (kind != "font") continue;
        int32_t advances[95];
        for (int32_t& a : advances) in >> a;
        ASSERT_TRUE(in) << line;
        int32_t quarters = 0;
        for (unsigned char c : text) quarters += advances[c - 32];
        for (int32_t f = 0; f < kHintFontCount; ++f) {
            if (name != fonts[f]) continue;
            EXPECT_FLOAT_EQ(keyHintWidth(text, f), static_cast<float>(quarters) / 4.0f) << name;
            ++seen;
        }
    }
    EXPECT_EQ(seen, kHintFontCount);
}

}  // namespace
