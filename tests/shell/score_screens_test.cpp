// Where the score and replay screens put digit cells, and which date texts
// may name a replay file or be drawn at all.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "records/replay.h"
#include "shell/score_screens.h"

namespace {
// Only the first count cells are read, so cells that the call left unset never enter a comparison.
std::vector<int32_t> xsOf(const DigitPlacement* d, int32_t count) {
    std::vector<int32_t> xs;
    for (int32_t i = 0; i < count; ++i) xs.push_back(d[i].x);
    return xs;
}

std::string digitsOf(const DigitPlacement* d, int32_t count) {
    std::string s;
    for (int32_t i = 0; i < count; ++i) s += static_cast<char>('0' + d[i].digit);
    return s;
}

// The places stand 20 pixels apart from x 280 to x 440, and the last digit is always at 440. A
// value of n digits therefore starts at 440 - 20 * (n - 1): 100000 has six digits and starts at
// 340. Zero still gives one cell.
TEST(ScoreLine, DigitsAreRightAlignedOnNinePlaces) {
    struct Case { int32_t value; std::vector<int32_t> xs; std::string digits; };
    const Case cases[] = {
        {0, {440}, "0"},
        {123, {400, 420, 440}, "123"},
        {999999999, {280, 300, 320, 340, 360, 380, 400, 420, 440}, "999999999"},
        {100000, {340, 360, 380, 400, 420, 440}, "100000"},
        {-5, {440}, "5"},  // never a minus sign: only digit cells are drawn
    };
    for (const Case& c : cases) {
        DigitPlacement d[9];
        const int32_t count = scoreLineDigits(c.value, d);
        EXPECT_EQ(xsOf(d, count), c.xs) << c.value;
        EXPECT_EQ(digitsOf(d, count), c.digits) << c.value;
    }
}

TEST(DateLine, UnderscoresLeaveGaps) {
    DigitPlacement d[19];
    const int32_t count = dateLineDigits("2010_03_05_08_09_10", d);
    // Each character takes 20 pixels from x 130, and an underscore uses up its place without
    // giving a cell. The first underscore is character 4, so x 210 stays empty and the month
    // starts at 230; 19 characters give 14 cells.
    EXPECT_EQ(xsOf(d, count), (std::vector<int32_t>{130, 150, 170, 190, 230, 250, 290, 310, 350, 370,
                                                    410, 430, 470, 490}));
    EXPECT_EQ(digitsOf(d, count), "20100305080910");
}

TEST(DateText, OnlyTheExactFormNamesAFileOrIsDrawn) {
    const char* bad[] = {
        "",
        "2010_03_05_08_09_1",
        "2010-03-05_08_09_10",
        "2010_03_05_08_09_1x",
        "../../../etc/passwd",
        "2010_03_05/08_09_10",
        "20100_3_05_08_09_10",
    };
    for (const char* text : bad) {
        // Same size as the table's date field: 19 characters and the terminator. The longest text
        // in the list has 19 characters, so none is cut on the way in.
        char buffer[20] = {};
        std::snprintf(buffer, sizeof buffer, "%s", text);
        // Starts non-empty, so the comparison with "" below proves that a refused text clears the
        // path instead of leaving an old one in it.
        char path[64] = "unchanged";
        EXPECT_FALSE(isValidDateText(buffer)) << text;
        EXPECT_FALSE(replayPathFor(buffer, path)) << text;
        EXPECT_STREQ(path, "") << text;
        DigitPlacement d[19];
        EXPECT_EQ(dateLineDigits(buffer, d), 0) << text;
    }
    // Twenty characters with no terminator inside the 20-byte field.
    const char unterminated[20] = {'2', '0', '1', '0', '_', '0', '3', '_', '0', '5',
                                   '_', '0', '8', '_', '0', '9', '_', '1', '0', '0'};
    // The first 19 characters are a correct date, so only the missing terminator can be the reason
    // for refusing it.
    EXPECT_FALSE(isValidDateText(unterminated));

    char path[64];
    ASSERT_TRUE(replayPathFor("2010_03_07_21_45_02", path));
    EXPECT_STREQ(path, "data/sd/r2010_03_07_21_45_02.am");
}

TEST(DateText, FormattedTextAlwaysHasTheValidForm) {
    char text[20];
    formatDateText(2010, 3, 7, 21, 45, 2, text);
    EXPECT_STREQ(text, "2010_03_07_21_45_02");
    // Six digits for a four-digit year, a negative month and a three-digit day would each break
    // the column widths if printed as they are. Only the form of the result is checked, not which
    // digits come out.
    formatDateText(123456, -1, 300, 24, 59, 60, text);
    EXPECT_TRUE(isValidDateText(text)) << text;
}
}  // namespace
