// The score table: where a finished game's entry lands, which replay files
// stay on disk, games that must change nothing, unreadable replays, and a
// save killed at random points that must leave a whole table behind.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <set>
#include <string>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

#include "gameplay/play_state.h"
#include "records/game_speeds.h"
#include "records/protected_file.h"
#include "records/replay.h"
#include "records/scores.h"
#include "shell/score_screens.h"
#include "shell/start_failure.h"
#include "spine/frame_service.h"
#include "spine/guarded_int.h"
#include "spine/input.h"
#include "spine/record_list.h"

namespace {
namespace fs = std::filesystem;

std::string dateFor(int32_t id) {
    char text[20];
    formatDateText(2000 + id / 60, 1, 2, 3, 4, id % 60, text);
    return text;
}

std::string pathFor(const std::string& date) {
    char path[64];
    replayPathFor(date.c_str(), path);
    return path;
}

std::set<std::string> replayFilesOnDisk() {
    std::set<std::string> names;
    if (!fs::exists("data/sd")) return names;
    for (const auto& e : fs::directory_iterator("data/sd")) {
        const std::string name = e.path().filename().string();
        if (name.size() > 1 && name[0] == 'r') names.insert("data/sd/" + name);
    }
    return names;
}

// A game whose recording holds `records` button changes, ended with `points`.
void finishRecordedGame(int32_t points, const std::string& date, int32_t records) {
    guardedSet(score, points);
    std::snprintf(scores.currentEntry.dateText, sizeof scores.currentEntry.dateText, "%s", date.c_str());
    scores.currentEntry.recordCount = 0;
    startRecording(pathFor(date).c_str());
    for (int32_t i = 0; i < records; ++i) {
        ReplayRecord r{static_cast<uint32_t>(7 * i + 3), (i * 5) & 0x3f};
        appendRecord(*input.replayRecords, sizeof r, &r);
    }
    frameState.stopPlayback = true;  // the score screen leaves at its first frame
    showGameResult(recordGameResult(play.gameCleared));
    frameState.stopPlayback = false;
}

void setEntry(int32_t place, int32_t points, const std::string& date, int32_t records) {
    guardedSet(scores.scoreTable[place].score, points);
    std::snprintf(scores.scoreTable[place].dateText, 20, "%s", date.c_str());
    scores.scoreTable[place].recordCount = records;
}

std::vector<int32_t> tableScores() {
    std::vector<int32_t> s;
    for (ScoreEntry& e : scores.scoreTable) s.push_back(guardedGet(e.score));
    return s;
}

int32_t placeOf(const std::string& date) {
    for (int32_t p = 0; p < 5; ++p) {
        if (date == scores.scoreTable[p].dateText) return p;
    }
    return -1;
}

// A replay that plays back with the given number of records.
bool replayReads(const std::string& date, int32_t records) {
    if (!startPlayback(pathFor(date).c_str(), records, false)) return false;
    const bool whole = input.replayRecords && input.replayRecords->count == records;
    endPlayback();
    return whole;
}

class ScoreTable : public ::testing::Test {
protected:
    void SetUp() override {
        saveFormatVersion = 3;
        fs::remove_all("data");
        input.recording = input.playbackActive = frameState.returnToTitle = frameState.stopPlayback = false;
        loadScoreTable();
    }
    void TearDown() override {
        endReplay();
        frameState.returnToTitle = frameState.stopPlayback = false;
    }
};

TEST_F(ScoreTable, NewEntryLandsAboveEqualScoresAndTheFifthDropsOut) {
    struct Case {
        std::vector<int32_t> before;
        int32_t points;
        int32_t place;  // -1: not entered
        std::vector<int32_t> after;
    };
    const Case cases[] = {
        {{0, 0, 0, 0, 0}, 0, 0, {0, 0, 0, 0, 0}},
        {{500, 400, 300, 200, 100}, 100, 4, {500, 400, 300, 200, 100}},
        {{500, 400, 300, 300, 100}, 300, 2, {500, 400, 300, 300, 300}},
        {{500, 400, 300, 200, 100}, 900, 0, {900, 500, 400, 300, 200}},
        {{500, 500, 500, 500, 500}, 500, 0, {500, 500, 500, 500, 500}},
        {{500, 400, 300, 200, 100}, 99, -1, {500, 400, 300, 200, 100}},
    };
    for (const Case& c : cases) {
        SetUp();
        for (int32_t p = 0; p < 5; ++p) {
            setEntry(p, c.before[p], dateFor(p), 2);
            const uint8_t dummy[20] = {};
            ASSERT_TRUE(saveProtectedFile(pathFor(dateFor(p)).c_str(), dummy, 20));
        }
        const std::string date = dateFor(100);
        finishRecordedGame(c.points, date, 3);
        EXPECT_EQ(placeOf(date), c.place) << c.points;
        EXPECT_EQ(tableScores(), c.after) << c.points;
        EXPECT_FALSE(input.recording);
        if (c.place == -1) {
            EXPECT_FALSE(fs::exists(kScoreTablePath));
            EXPECT_FALSE(fs::exists(pathFor(date)));
            EXPECT_TRUE(fs::exists(pathFor(dateFor(4))));
            continue;
        }
        EXPECT_EQ(scores.scoreTable[c.place].recordCount, 3);
        EXPECT_TRUE(replayReads(date, 3));
        EXPECT_FALSE(fs::exists(pathFor(dateFor(4)))) << "the dropped entry's replay stays";
        EXPECT_EQ(placeOf(dateFor(4)), -1);
        // The file holds what the table shows.
        std::vector<int32_t> shown = tableScores();
        std::vector<std::string> dates;
        for (ScoreEntry& e : scores.scoreTable) dates.push_back(e.dateText);
        loadScoreTable();
        EXPECT_EQ(tableScores(), shown);
        for (int32_t p = 0; p < 5; ++p) EXPECT_EQ(dates[p], scores.scoreTable[p].dateText);
    }
}

TEST_F(ScoreTable, SixSavedGamesLeaveExactlyFiveReplays) {
    std::set<std::string> expected;
    for (int32_t g = 0; g < 6; ++g) finishRecordedGame(10 * (g + 1), dateFor(g), g);
    for (int32_t p = 0; p < 5; ++p) {
        EXPECT_EQ(guardedGet(scores.scoreTable[p].score), 60 - 10 * p);
        expected.insert(pathFor(scores.scoreTable[p].dateText));
        EXPECT_TRUE(replayReads(scores.scoreTable[p].dateText, scores.scoreTable[p].recordCount)) << p;
    }
    EXPECT_EQ(replayFilesOnDisk(), expected);
    EXPECT_FALSE(fs::exists(pathFor(dateFor(0))));
}

TEST_F(ScoreTable, GameInTheSameSecondAsTheFifthKeepsItsReplay) {
    for (int32_t p = 0; p < 5; ++p) setEntry(p, 100 - p, dateFor(p), 1);
    finishRecordedGame(1000, dateFor(4), 6);
    EXPECT_EQ(placeOf(dateFor(4)), 0);
    EXPECT_TRUE(replayReads(dateFor(4), 6));
}

TEST_F(ScoreTable, AbandonedAndPlayedBackGamesChangeNothing) {
    for (int32_t p = 0; p < 5; ++p) setEntry(p, 50 - p, dateFor(p), 0);
    const auto before = tableScores();

    frameState.returnToTitle = true;
    finishRecordedGame(999, dateFor(50), 4);
    frameState.returnToTitle = false;
    EXPECT_FALSE(input.recording);
    EXPECT_EQ(input.replayRecords, nullptr);

    input.playbackActive = true;
    guardedSet(score, 999);
    std::snprintf(scores.currentEntry.dateText, 20, "%s", dateFor(51).c_str());
    EXPECT_FALSE(recordGameResult(false).shown);
    input.playbackActive = false;

    EXPECT_EQ(tableScores(), before);
    EXPECT_EQ(placeOf(dateFor(50)), -1);
    EXPECT_EQ(placeOf(dateFor(51)), -1);
    EXPECT_FALSE(fs::exists("data/sd"));
}

// The staff roll can only be skipped through the pause menu's return to the
// title: a cleared game left that way is still recorded, and the request to
// go to the title still stands afterwards.
TEST_F(ScoreTable, ClearedGameLeftDuringTheStaffRollIsKept) {
    for (int32_t p = 0; p < 5; ++p) setEntry(p, 50 - p, dateFor(p), 0);
    play.gameCleared = true;
    frameState.returnToTitle = true;
    finishRecordedGame(700, dateFor(60), 5);
    play.gameCleared = false;
    EXPECT_TRUE(frameState.returnToTitle);
    EXPECT_EQ(placeOf(dateFor(60)), 0);
    EXPECT_TRUE(replayReads(dateFor(60), 5));
    loadScoreTable();
    EXPECT_EQ(placeOf(dateFor(60)), 0) << "the table on disk lists it too";
}

// A save that cannot be written: the replay, or the table after it. The
// player is told on the score screen and on standard error; the table never
// lists an entry without its replay, on disk or in memory, and the dropped
// entry's replay goes only once the new table is in place.
TEST_F(ScoreTable, FailedWritesNeverLeaveAnEntryWithoutItsReplay) {
    struct Case {
        const char* name;
        bool replayFails, tableFails;
    };
    const Case cases[] = {{"replay", true, false}, {"table", false, true}, {"both", true, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        for (int32_t p = 0; p < 5; ++p) {
            setEntry(p, 50 - p, dateFor(p), 2);
            const uint8_t dummy[20] = {};
            ASSERT_TRUE(saveProtectedFile(pathFor(dateFor(p)).c_str(), dummy, 20));
        }
        ASSERT_TRUE(saveScoreTable());
        const std::string date = dateFor(70);
        // A folder where the temporary file would go makes that write fail
        // (for root too).
        if (c.replayFails) fs::create_directories(pathFor(date) + ".tmp");
        if (c.tableFails) fs::create_directories(std::string(kScoreTablePath) + ".tmp");

        ::testing::internal::CaptureStderr();
        finishRecordedGame(900, date, 4);
        const std::string said = ::testing::internal::GetCapturedStderr();
        const std::string failedPath = c.replayFails ? pathFor(date) : kScoreTablePath;
        EXPECT_NE(said.find("could not save " + failedPath + ": Is a directory"), std::string::npos) << said;
        EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;

        if (c.replayFails) {
            EXPECT_EQ(placeOf(date), -1) << "listed without its replay";
            EXPECT_EQ(placeOf(dateFor(4)), 4);
        } else {
            EXPECT_EQ(placeOf(date), 0);
            EXPECT_TRUE(replayReads(date, 4));
        }
        EXPECT_TRUE(fs::exists(pathFor(dateFor(4)))) << "the table on disk still lists the fifth entry";

        // What the disk holds: every listed entry has its replay.
        loadScoreTable();
        EXPECT_EQ(placeOf(dateFor(4)), 4);
        for (ScoreEntry& e : scores.scoreTable) {
            EXPECT_TRUE(replayReads(e.dateText, e.recordCount)) << e.dateText;
        }
        fs::remove_all(pathFor(date) + ".tmp");
        fs::remove_all(std::string(kScoreTablePath) + ".tmp");
    }
}

// What a save cut short leaves (temporaries, replays the table does not
// list) goes at the next start; every other file of the folder stays.
TEST_F(ScoreTable, StartRemovesTemporariesAndUnlistedReplaysOnly) {
    for (int32_t id = 1; id <= 6; ++id) finishRecordedGame(100 * id, dateFor(id), 2);
    const std::set<std::string> listed = replayFilesOnDisk();
    ASSERT_EQ(listed.size(), 5u);
    auto touch = [](const std::string& name) { std::ofstream("data/sd/" + name) << "x"; };
    const std::string orphan = "r" + dateFor(40) + ".am";  // a dropped entry's, or a game's the table missed
    const std::string leftOver[] = {orphan, "sd.am.tmp", "r" + dateFor(41) + ".am.tmp", "cfg.am.tmp"};
    for (const std::string& name : leftOver) touch(name);
    const std::string kept[] = {"options.txt", "notes.txt", "r.am", "rsome_other_name.am", "cfg.am"};
    for (const std::string& name : kept) touch(name);

    loadScoreTable();
    removeUnlistedSaves();
    // The orphan went; the listed replays and files not named like replays stay.
    std::set<std::string> expected = listed;
    expected.insert({"data/sd/r.am", "data/sd/rsome_other_name.am"});
    EXPECT_EQ(replayFilesOnDisk(), expected);
    for (const auto& e : fs::directory_iterator("data/sd"))
        EXPECT_NE(e.path().extension(), ".tmp") << e.path();
    for (const std::string& name : kept) EXPECT_TRUE(fs::exists("data/sd/" + name)) << name;
    for (int32_t p = 0; p < 5; ++p) EXPECT_TRUE(replayReads(scores.scoreTable[p].dateText, 2)) << p;
}

TEST_F(ScoreTable, UnreadableReplayIsNotPlayed) {
    finishRecordedGame(10, dateFor(1), 4);
    ASSERT_EQ(placeOf(dateFor(1)), 0);
    // A record count that does not match the file, then a missing file.
    scores.scoreTable[0].recordCount = 5;
    EXPECT_FALSE(playEntryBack(0, true));
    EXPECT_FALSE(input.playbackActive);
    scores.scoreTable[0].recordCount = 4;
    fs::remove(pathFor(dateFor(1)));
    playDemo();  // returns to the title instead of ending the program
    EXPECT_FALSE(input.playbackActive);
    EXPECT_EQ(input.replayRecords, nullptr);
}

TEST_F(ScoreTable, MalformedDateTextCountsAsAnEmptyEntry) {
    uint8_t payload[kScoreTableBytes] = {};
    for (int32_t p = 0; p < 5; ++p) {
        payload[28 * p] = static_cast<uint8_t>(50 - p);
        payload[28 * p + 24] = 3;
    }
    std::memcpy(payload + 4, "2010_03_07_21_45_02", 19);
    std::memcpy(payload + 28 + 4, "../../../../etc/pas", 19);
    std::memcpy(payload + 56 + 4, "2010_03_07_21_45_0x", 19);
    std::memset(payload + 84 + 4, '1', 20);  // no terminator at all
    ASSERT_TRUE(saveProtectedFile(kScoreTablePath, payload, kScoreTableBytes));
    loadScoreTable();
    EXPECT_STREQ(scores.scoreTable[0].dateText, "2010_03_07_21_45_02");
    EXPECT_EQ(scores.scoreTable[0].recordCount, 3);
    for (int32_t p = 1; p < 5; ++p) {
        EXPECT_STREQ(scores.scoreTable[p].dateText, "") << p;
        EXPECT_EQ(scores.scoreTable[p].recordCount, 0) << p;
        EXPECT_EQ(guardedGet(scores.scoreTable[p].score), 50 - p) << p;
    }
}

TEST_F(ScoreTable, MissingTableIsEmptyAndDamagedTableEndsTheProgram) {
    setEntry(2, 77, dateFor(2), 1);
    loadScoreTable();
    EXPECT_EQ(tableScores(), (std::vector<int32_t>{0, 0, 0, 0, 0}));
    EXPECT_STREQ(scores.scoreTable[2].dateText, "");
    const uint8_t payload[10] = {};
    ASSERT_TRUE(saveProtectedFile(kScoreTablePath, payload, sizeof payload));  // a wrong length
    const auto before = fs::file_size(kScoreTablePath);
    setDamagedSaveRefusal(refuseDamagedSave);  // as start-up registers it
    EXPECT_EXIT(loadScoreTable(), ::testing::ExitedWithCode(5), "score table .*data/sd/sd.am cannot be used");
    setDamagedSaveRefusal(nullptr);
    EXPECT_EQ(fs::file_size(kScoreTablePath), before);  // left for the player to move away
}

// ---- A save killed at random points ---------------------------------------
void fillGeneration(uint32_t generation) {
    for (int32_t p = 0; p < 5; ++p) {
        setEntry(p, static_cast<int32_t>(generation * 8 + static_cast<uint32_t>(p)),
                 dateFor(static_cast<int32_t>(generation % 1000)), p);
    }
}

// A child saves table after table, telling the parent as each save begins;
// the parent kills it a random moment after such a start. The number of
// kills is fixed (not what fits in some time), and how many landed inside a
// write is counted by what they left: the save's temporary file, which no
// reader takes for the table.
TEST(ScoreTableCrash, KilledSaveLeavesTheOldOrTheNewTable) {
    constexpr int kKills = 60;
    saveFormatVersion = 3;
    fs::remove_all("data");
    // How long one save takes here, so the kills fall inside saves.
    const auto t0 = std::chrono::steady_clock::now();
    for (uint32_t g = 0; g < 5; ++g) {
        fillGeneration(g);
        ASSERT_TRUE(saveScoreTable());
    }
    const auto saveUs = std::chrono::duration_cast<std::chrono::microseconds>(
                            std::chrono::steady_clock::now() - t0).count() / 5;

    std::mt19937 rng(20261215);
    std::uniform_int_distribution<int> startedSaves(1, 3);
    std::uniform_int_distribution<long> pauseUs(0, saveUs);
    int insideWrites = 0;
    std::set<uint32_t> seen;
    for (int kills = 1; kills <= kKills; ++kills) {
        const uint32_t first = static_cast<uint32_t>(kills) * 100000u;
        int progress[2];
        ASSERT_EQ(pipe(progress), 0);
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            close(progress[0]);
            for (uint32_t g = first;; ++g) {
                fillGeneration(g);
                const char starting = 1;
                if (write(progress[1], &starting, 1) != 1) _exit(1);
                saveScoreTable();
            }
        }
        close(progress[1]);
        // Let the child begin a save or a few, then kill it somewhere in the
        // last one begun.
        for (int k = startedSaves(rng); k > 0; --k) {
            char starting;
            ASSERT_EQ(read(progress[0], &starting, 1), 1);
        }
        usleep(static_cast<useconds_t>(pauseUs(rng)));
        kill(child, SIGKILL);
        int status = 0;
        waitpid(child, &status, 0);
        close(progress[0]);
        ASSERT_TRUE(WIFSIGNALED(status)) << "kill " << kills << ": the child ended by itself";
        const bool temporaryLeft = fs::exists(std::string(kScoreTablePath) + ".tmp");
        insideWrites += temporaryLeft;

        uint8_t payload[kScoreTableBytes];
        ASSERT_TRUE(tryReadProtectedFile(kScoreTablePath, payload, kScoreTableBytes)) << "kill " << kills;
        ScoreEntry table[5];
        decodeScoreTable(payload, table);
        const auto g = static_cast<uint32_t>(guardedGet(table[0].score)) / 8;
        for (int32_t p = 0; p < 5; ++p) {
            ASSERT_EQ(guardedGet(table[p].score), static_cast<int32_t>(g * 8 + static_cast<uint32_t>(p)));
            ASSERT_EQ(table[p].dateText, dateFor(static_cast<int32_t>(g % 1000)));
        }
        seen.insert(g / 100000u);
        // The next start leaves no temporary behind.
        loadScoreTable();
        removeUnlistedSaves();
        ASSERT_FALSE(fs::exists(std::string(kScoreTablePath) + ".tmp")) << "kill " << kills;
    }
    std::printf("%d of %d kills inside a write\n", insideWrites, kKills);
    EXPECT_GE(insideWrites, kKills / 6);
    // Kills after finished saves: the tables really changed along the way.
    EXPECT_GT(seen.size(), 1u);
}
}  // namespace

namespace {
// Game speeds are kept for the listed games only, in a file of their own,
// and read back at start; without the file every game counts as played at
// full speed.
TEST_F(ScoreTable, GameSpeedsOfListedGamesAreKept) {
    resetGameSpeeds();
    const struct {
        int32_t points, speed;
    } games[] = {{500, 80}, {400, 100}, {300, 60}, {200, 90}, {100, 70}, {600, 80}};
    for (int32_t i = 0; i < 6; ++i) {
        gameRecord.recordedGameSpeed = games[i].speed;
        finishRecordedGame(games[i].points, dateFor(i), 1);
    }
    gameRecord.recordedGameSpeed = 100;
    // The 100-point game dropped out of the table, and its speed with it.
    const int32_t expected[6] = {80, 100, 60, 90, 100, 80};
    for (int32_t i = 0; i < 6; ++i) EXPECT_EQ(listedGameSpeed(dateFor(i).c_str()), expected[i]) << i;
    ASSERT_TRUE(fs::exists(kGameSpeedsFile));
    resetGameSpeeds();
    EXPECT_EQ(listedGameSpeed(dateFor(0).c_str()), 100);
    loadGameSpeeds();
    for (int32_t i = 0; i < 6; ++i) EXPECT_EQ(listedGameSpeed(dateFor(i).c_str()), expected[i]) << "read back " << i;
    // A damaged file is no file.
    {
        std::fstream f(kGameSpeedsFile, std::ios::in | std::ios::out | std::ios::binary);
        f.seekp(3);
        f.put('\x55');
    }
    loadGameSpeeds();
    for (int32_t i = 0; i < 6; ++i) EXPECT_EQ(listedGameSpeed(dateFor(i).c_str()), 100) << i;
    EXPECT_EQ(listedGameSpeed(""), 100);
}
}  // namespace
