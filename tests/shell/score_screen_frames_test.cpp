// The score screen and the replay screen frame by frame: digit cells where
// the score and date texts put them, the dimmed rows, confirm and cancel, and
// a listed replay that cannot be read, which leaves the screen running.
#include <gtest/gtest.h>

#include <cstring>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "kit/kit.h"
#include "kit/kit_headless.h"
#include "records/protected_file.h"
#include "records/scores.h"
#include "shell/score_screens.h"
#include "shell/title_menu.h"
#include "spine/guarded_int.h"
#include "spine/input.h"
#include "tests/support/screen_harness.h"

namespace {
// Digit d of the fixture sheet is filled with this colour; the rest of the
// sheet is transparent magenta.
uint32_t digitColour(int32_t d) { return (uint32_t(40 + 20 * d) << 16) | (200u << 8) | 90u; }
// The NEW RECORD banner and the two lines saying the record was not saved.
constexpr uint32_t kBannerColour = 0x30A0F0;
constexpr uint32_t kNotSavedColour = 0xF0C020;

void writeScoreSheet() {
    writePng("data/res/score/score.png", 500, 400, [](int32_t x, int32_t y) -> uint32_t {
        if (y >= 110 && y < 133 && x < 200 && x % 20 < 17) return digitColour(x / 20);
        if (y >= 200 && y < 263 && x < 379) return kBannerColour;
        if (y >= 282 && y < 336 && x < 498) return kNotSavedColour;
        return 0xFF00FF;
    });
}

uint32_t dimmed(uint32_t rgb, int32_t level) {
    uint32_t out = 0;
    for (int shift : {16, 8, 0}) out |= ((((rgb >> shift) & 0xFF) * uint32_t(level)) / 255) << shift;
    return out;
}

bool near(uint32_t a, uint32_t b) {
    for (int shift : {16, 8, 0}) {
        if (std::abs(int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF)) > 2) return false;
    }
    return true;
}

// The colour at the middle of a digit cell drawn at (x, y).
uint32_t cellPixel(int32_t x, int32_t y) { return HeadlessPixel(x + 8, y + 11); }

void setEntry(int32_t place, int32_t points, const char* date) {
    guardedSet(scores.scoreTable[place].score, points);
    // At most 19 characters, as the table keeps them (a longer text is cut).
    std::memset(scores.scoreTable[place].dateText, 0, sizeof scores.scoreTable[place].dateText);
    std::memcpy(scores.scoreTable[place].dateText, date, strnlen(date, 19));
    scores.scoreTable[place].recordCount = 3;
}

class ScoreScreens : public ::testing::Test {
protected:
    void SetUp() override {
        startScreens();
        saveFormatVersion = 3;
        writeScoreSheet();
        loadScoreTable();
    }
    void TearDown() override { stopScreens(); }
};

TEST_F(ScoreScreens, ScoreScreenHighlightsThePlaceAndLeavesOnConfirm) {
    setEntry(0, 123, "2010_03_05_08_09_10");
    guardedSet(scores.currentEntry.score, 45);
    bool checked = false;
    setFrameScript([&](uint32_t frame) {
        HeadlessReleaseAllKeys();
        if (frame == 3) {
            // Row 0 (the new place) at full brightness: 123 at 400, 420, 440.
            EXPECT_TRUE(near(cellPixel(400, 140), digitColour(1)));
            EXPECT_TRUE(near(cellPixel(420, 140), digitColour(2)));
            EXPECT_TRUE(near(cellPixel(440, 140), digitColour(3)));
            EXPECT_FALSE(near(cellPixel(380, 140), digitColour(0)));
            // Row 1 holds 0, dimmed to brightness 100; the current score 45 is bright.
            EXPECT_TRUE(near(cellPixel(440, 175), dimmed(digitColour(0), 100)));
            EXPECT_TRUE(near(cellPixel(420, 330), digitColour(4)));
            EXPECT_TRUE(near(cellPixel(440, 330), digitColour(5)));
            checked = true;
        }
        if (frame == 4) HeadlessSetKey(KEY_Z, true);
    });
    showScoreTable(0);
    EXPECT_TRUE(checked);
    EXPECT_EQ(presentedFrames(), 4u);
}

// A game that could not be saved shows the lines that say so where the
// NEW RECORD banner would stand; a saved one shows the banner.
TEST_F(ScoreScreens, ScoreScreenTellsWhenTheRecordCouldNotBeSaved) {
    for (bool notSaved : {false, true}) {
        SCOPED_TRACE(notSaved ? "not saved" : "saved");
        stopScreens();
        startScreens();
        writeScoreSheet();
        uint32_t banner = 0, lines = 0;
        setFrameScript([&](uint32_t frame) {
            HeadlessReleaseAllKeys();
            if (frame == 3) {
                banner = HeadlessPixel(140, 400);
                lines = HeadlessPixel(80, 420);
            }
            if (frame == 4) HeadlessSetKey(KEY_Z, true);
        });
        showScoreTable(notSaved ? -1 : 0, notSaved);
        EXPECT_EQ(near(lines, kNotSavedColour), notSaved);
        EXPECT_EQ(near(banner, kBannerColour), !notSaved);
    }
}

// From a failed save to the screen: a game that beats the fifth entry but
// whose table cannot be written (a file stands where the save folder goes)
// is entered as not saved, the score screen shows the lines that say so, and
// standard error names the file.
TEST_F(ScoreScreens, AFailedSaveOfTheTableShowsTheNotSavedLines) {
    std::filesystem::remove_all("data/sd");
    std::ofstream("data/sd") << "in the way";
    guardedSet(scores.currentEntry.score, 45);
    uint32_t lines = 0, banner = 0;
    setFrameScript([&](uint32_t frame) {
        HeadlessReleaseAllKeys();
        if (frame == 3) {
            banner = HeadlessPixel(140, 400);
            lines = HeadlessPixel(80, 420);
        }
        if (frame == 4) HeadlessSetKey(KEY_Z, true);
    });
    ::testing::internal::CaptureStderr();
    const GameResult result = recordGameResult(false);
    const std::string told = ::testing::internal::GetCapturedStderr();
    EXPECT_TRUE(result.notSaved);
    EXPECT_EQ(told.rfind("torvane: could not save ", 0), 0u) << told;
    EXPECT_NE(told.find("data/sd/sd.am: "), std::string::npos) << told;
    showGameResult(result);
    EXPECT_TRUE(near(lines, kNotSavedColour));
    EXPECT_FALSE(near(banner, kBannerColour));
    std::filesystem::remove("data/sd");
}

TEST_F(ScoreScreens, ReplayScreenShowsTheDateAndCarriesOnPastAnUnreadableReplay) {
    setEntry(0, 7, "2010_03_05_08_09_10");  // its replay file does not exist
    setEntry(1, 5, "../../../../tmp/x_00");  // not a date text: never names a file
    bool checked = false;
    setFrameScript([&](uint32_t frame) {
        HeadlessReleaseAllKeys();
        if (frame == 3) HeadlessSetKey(KEY_Z, true);
        if (frame == 5) {
            EXPECT_TRUE(near(cellPixel(130, 350), digitColour(2)));
            EXPECT_TRUE(near(cellPixel(190, 350), digitColour(0)));
            EXPECT_TRUE(near(cellPixel(230, 350), digitColour(0)));
            EXPECT_TRUE(near(cellPixel(250, 350), digitColour(3)));
            EXPECT_TRUE(near(cellPixel(490, 350), digitColour(0)));
            checked = true;
        }
        if (frame == 6) HeadlessSetKey(KEY_DOWN, true);
        if (frame == 8) HeadlessSetKey(KEY_Z, true);
        if (frame == 10) HeadlessSetKey(KEY_X, true);
    });
    runReplayScreen();
    EXPECT_TRUE(checked);
    EXPECT_EQ(presentedFrames(), 10u);
    EXPECT_EQ(menuCursor, 1);
    EXPECT_FALSE(input.playbackActive);
}
}  // namespace
