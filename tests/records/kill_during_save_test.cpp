// Saves killed at scale: a child process plays game after game (each one
// enters the score table, writes its replay and drops the fifth entry's),
// saving the configuration now and then, and is killed with SIGKILL at
// random moments, over a thousand times. After every kill the files must be
// whole: the table reads back, every entry it lists has its replay and that
// replay reads back with the entry's record count, and the configuration
// reads back as one of the pairs written. What the kill left half done (a
// temporary file, a replay the table does not list) is counted, and the
// next start must remove it: then the folder holds the table's replays and
// nothing else of the kind. Enough kills must land inside a write, or the
// test would not be testing kills during saves.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <random>
#include <string>

#include <sys/wait.h>
#include <unistd.h>

#include "kit/kit_headless.h"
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

constexpr const char* kConfigFile = "data/sd/cfg.am";
constexpr int kKills = 1000;

// A distinct valid date text per game number.
std::string dateOf(uint32_t game) {
    char text[20];
    formatDateText(static_cast<int32_t>(2000 + (game / 3600) % 7000), 1 + static_cast<int32_t>(game % 12), 15,
                   10, static_cast<int32_t>((game / 60) % 60), static_cast<int32_t>(game % 60), text);
    return text;
}

// One finished game through the game's own path: the replay is written, the
// entry goes into the table, the fifth entry's replay goes, the table is
// saved, and the score screen leaves at its first frame.
void playOneGame(uint32_t game) {
    guardedSet(score, static_cast<int32_t>(game));
    const std::string date = dateOf(game);
    std::snprintf(scores.currentEntry.dateText, sizeof scores.currentEntry.dateText, "%s", date.c_str());
    scores.currentEntry.recordCount = 0;
    char path[64];
    replayPathFor(scores.currentEntry.dateText, path);
    startRecording(path);
    for (uint32_t i = 0; i < 1 + game % 7; ++i) {
        ReplayRecord r{7 * i + 3, static_cast<int32_t>((i * 5) & 0x3f)};
        appendRecord(*input.replayRecords, sizeof r, &r);
    }
    frameState.stopPlayback = true;
    showGameResult(recordGameResult(false));
    frameState.stopPlayback = false;
}

void saveConfigurationPair(uint32_t value) {
    uint8_t payload[8];
    for (int i = 0; i < 4; ++i) {
        payload[i] = static_cast<uint8_t>(value >> (8 * i));
        payload[4 + i] = static_cast<uint8_t>((value + 1) >> (8 * i));
    }
    saveProtectedFile(kConfigFile, payload, 8);
}

[[noreturn]] void runChild(uint32_t firstGame, int progress) {
    HeadlessSetSkipDrawing(true);
    loadScoreTable();  // as the game does when it starts again after the kill
    removeUnlistedSaves();
    const char ready = 1;  // the kill is timed from here, not from the fork
    if (write(progress, &ready, 1) != 1) _exit(1);
    for (uint32_t game = firstGame;; ++game) {
        if (game % 3 == 0) saveConfigurationPair(game);
        playOneGame(game);
        const char done = 1;
        if (write(progress, &done, 1) != 1) _exit(1);
    }
}

// What a kill left half done: temporaries, and replays the table on disk
// does not list.
struct LeftOver {
    int temporaries = 0, unlistedReplays = 0;
};
LeftOver leftOver() {
    LeftOver left;
    uint8_t payload[kScoreTableBytes];
    ScoreEntry table[5] = {};
    if (tryReadProtectedFile(kScoreTablePath, payload, kScoreTableBytes)) decodeScoreTable(payload, table);
    for (const auto& file : fs::directory_iterator("data/sd")) {
        const std::string name = file.path().filename().string();
        if (name.size() > 4 && name.compare(name.size() - 4, 4, ".tmp") == 0) ++left.temporaries;
        bool isListed = false;
        for (ScoreEntry& entry : table) isListed = isListed || name == "r" + std::string(entry.dateText) + ".am";
        if (name[0] == 'r' && !isListed) ++left.unlistedReplays;
    }
    return left;
}

// Everything a start after the kill would read, checked, once the start
// has tidied the save folder; "" when whole.
std::string checkFiles() {
    uint8_t payload[kScoreTableBytes];
    if (!tryReadProtectedFile(kScoreTablePath, payload, kScoreTableBytes)) return "the table does not read back";
    ScoreEntry table[5];
    decodeScoreTable(payload, table);
    int listed = 0;
    for (ScoreEntry& entry : table) {
        if (!entry.dateText[0]) continue;
        ++listed;
        char path[64];
        if (!replayPathFor(entry.dateText, path)) return std::string("bad date text ") + entry.dateText;
        if (!fs::exists(path)) return std::string("listed replay missing: ") + path;
        std::vector<uint8_t> replay(static_cast<size_t>(4 + 8 * entry.recordCount));
        if (!tryReadProtectedFile(path, replay.data(), static_cast<int32_t>(replay.size())))
            return std::string("listed replay does not read back: ") + path;
    }
    if (listed != 5) return "the table lost entries";
    for (const auto& file : fs::directory_iterator("data/sd")) {
        const std::string name = file.path().filename().string();
        if (name.size() > 4 && name.compare(name.size() - 4, 4, ".tmp") == 0)
            return "a temporary file is left: " + name;
        if (name[0] == 'r') {
            bool isListed = false;
            for (ScoreEntry& entry : table) isListed = isListed || name == "r" + std::string(entry.dateText) + ".am";
            if (!isListed) return "a replay the table does not list is left: " + name;
        }
    }
    uint8_t config[8];
    if (fs::exists(kConfigFile)) {
        if (!tryReadProtectedFile(kConfigFile, config, 8)) return "the configuration does not read back";
        const uint32_t first = config[0] | config[1] << 8 | config[2] << 16 | uint32_t(config[3]) << 24;
        const uint32_t second = config[4] | config[5] << 8 | config[6] << 16 | uint32_t(config[7]) << 24;
        if (second != first + 1) return "the configuration holds a torn pair";
    }
    return "";
}
}  // namespace

// Works in memory-backed storage where there is some: a kill loses nothing
// that reached the kernel, so what is tested (write to a temporary file,
// rename over the old one, drop the old replay last) is the same, and the
// thousand rounds do not wait on the disk.
class InScratchFolder {
  public:
    InScratchFolder() {
        home_ = fs::current_path();
        fs::path base = fs::is_directory("/dev/shm") ? fs::path("/dev/shm") : home_;
        folder_ = base / ("torvane-kill-" + std::to_string(getpid()));
        fs::remove_all(folder_);
        fs::create_directories(folder_);
        fs::current_path(folder_);
    }
    ~InScratchFolder() {
        fs::current_path(home_);
        fs::remove_all(folder_);
    }

  private:
    fs::path home_, folder_;
};

TEST(KillDuringSave, AThousandKillsLeaveTheTableItsReplaysAndTheConfigurationWhole) {
    InScratchFolder scratch;
    saveFormatVersion = 3;
    fs::remove_all("data");
    input.recording = input.playbackActive = frameState.returnToTitle = frameState.stopPlayback = false;
    HeadlessSetSkipDrawing(true);
    loadScoreTable();
    // A full table to begin with, and how long one game's saves take here.
    const auto t0 = std::chrono::steady_clock::now();
    for (uint32_t game = 1; game <= 6; ++game) playOneGame(game);
    saveConfigurationPair(1);
    const long gameUs = std::chrono::duration_cast<std::chrono::microseconds>(
                            std::chrono::steady_clock::now() - t0).count() / 6;
    ASSERT_EQ(checkFiles(), "");
    std::printf("one game's saves take %ld us here\n", gameUs);

    std::mt19937 rng(20261216);
    std::uniform_int_distribution<int> finishedGames(0, 3);  // mostly 0: kill inside the first game
    std::uniform_int_distribution<long> pauseUs(0, 2 * gameUs + 200);
    int survivedWhole = 0, insideWrites = 0, leftUnlisted = 0;
    for (int round = 1; round <= kKills; ++round) {
        int progress[2];
        ASSERT_EQ(pipe(progress), 0);
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            close(progress[0]);
            runChild(static_cast<uint32_t>(round) * 1000u, progress[1]);
        }
        close(progress[1]);
        for (int k = 1 + finishedGames(rng) / 3; k > 0; --k) {  // started, and maybe a game finished
            char done;
            ASSERT_EQ(read(progress[0], &done, 1), 1);
        }
        usleep(static_cast<useconds_t>(pauseUs(rng)));
        kill(child, SIGKILL);
        int status = 0;
        waitpid(child, &status, 0);
        close(progress[0]);
        ASSERT_TRUE(WIFSIGNALED(status)) << "kill " << round << ": the child ended by itself";
        const LeftOver left = leftOver();
        insideWrites += left.temporaries > 0;
        leftUnlisted += left.unlistedReplays > 0;
        // The next start: the table is read and the folder tidied.
        loadScoreTable();
        removeUnlistedSaves();
        ASSERT_EQ(checkFiles(), "") << "after kill " << round;
        ++survivedWhole;
    }
    EXPECT_EQ(survivedWhole, kKills);
    std::printf("%d kills inside a write (a temporary left), %d left a replay the table did not list\n",
                insideWrites, leftUnlisted);
    // Counted by what the kills left, not by time: enough of them cut a
    // write short, and enough left a replay for the start to remove.
    EXPECT_GE(insideWrites, kKills / 10);
    EXPECT_GE(leftUnlisted, kKills / 20);
    // The kills fell among real progress: the table moved on to late games.
    loadScoreTable();
    EXPECT_GT(guardedGet(scores.scoreTable[0].score), kKills / 2 * 1000);
}
