// A new game's date text names its replay file, so it must differ from every
// listed entry's: two games begun within one second (or a clock set back)
// once gave two entries one replay file, and when one dropped out the other
// was left listed without its replay.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <set>
#include <string>

#include "kit/kit.h"
#include "records/protected_file.h"
#include "records/replay.h"
#include "records/scores.h"
#include "shell/score_screens.h"
#include "spine/frame_service.h"
#include "spine/guarded_int.h"
#include "spine/input.h"
#include "spine/record_list.h"

namespace {
namespace fs = std::filesystem;

void list(int32_t place, int32_t points, const char* date) {
    guardedSet(scores.scoreTable[place].score, points);
    std::snprintf(scores.scoreTable[place].dateText, 20, "%s", date);
    scores.scoreTable[place].recordCount = 1;
}

void emptyTable() {
    for (int32_t p = 0; p < 5; ++p) list(p, 0, "");
}
}  // namespace

TEST(DateCollision, ANewGameTakesTheFirstSecondNoEntryHolds) {
    struct Case {
        std::vector<const char*> listed;
        const char* stamped;
    };
    const KitDateTime now{2026, 12, 31, 23, 59, 58};
    const Case cases[] = {
        {{}, "2026_12_31_23_59_58"},
        {{"2026_12_31_23_59_57"}, "2026_12_31_23_59_58"},
        {{"2026_12_31_23_59_58"}, "2026_12_31_23_59_59"},
        {{"2026_12_31_23_59_59", "2026_12_31_23_59_58"}, "2027_01_01_00_00_00"},
        {{"2026_12_31_23_59_58", "2026_12_31_23_59_59", "2027_01_01_00_00_00", "2027_01_01_00_00_01",
          "2027_01_01_00_00_02"},
         "2027_01_01_00_00_03"},
    };
    for (const Case& c : cases) {
        emptyTable();
        for (size_t i = 0; i < c.listed.size(); ++i) list(static_cast<int32_t>(i), 10, c.listed[i]);
        char out[20];
        stampUnlistedDate(now, out);
        EXPECT_STREQ(out, c.stamped) << c.listed.size() << " listed";
    }
    emptyTable();
}

TEST(DateCollision, GamesBegunWithinOneSecondKeepEveryListedReplay) {
    saveFormatVersion = 3;
    fs::remove_all("data");
    input.recording = input.playbackActive = frameState.returnToTitle = frameState.stopPlayback = false;
    loadScoreTable();
    // Seven games in quick succession, each scoring more than the last, so
    // each enters the table and the fifth drops out with its replay.
    for (int32_t game = 1; game <= 7; ++game) {
        beginGameRecord();
        guardedSet(score, 100 * game);
        ReplayRecord r{5, 0x10};
        appendRecord(*input.replayRecords, sizeof r, &r);
        scores.currentEntry.recordCount = 1;
        frameState.stopPlayback = true;  // the score screen leaves at its first frame
        showGameResult(recordGameResult(false));
        frameState.stopPlayback = false;
    }
    std::set<std::string> dates;
    for (ScoreEntry& entry : scores.scoreTable) {
        ASSERT_TRUE(isValidDateText(entry.dateText));
        dates.insert(entry.dateText);
        char path[64];
        ASSERT_TRUE(replayPathFor(entry.dateText, path));
        EXPECT_TRUE(fs::exists(path)) << path;
        EXPECT_TRUE(startPlayback(path, entry.recordCount, false)) << path;
        endPlayback();
    }
    EXPECT_EQ(dates.size(), 5u);
}
