// Practice on the real stages: only a stage reached in a real game can be
// practised, and the first stage, where every game begins, from the start;
// the screen's cursor passes over the rows that cannot be chosen; a practice game starts at its stage, is never entered in the
// score table, notes no stage as reached, and its replay plays back to the
// same end right after it.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "actors/motion.h"
#include "build_config.h"
#include "gameplay/play_loop.h"
#include "kit/kit.h"
#include "kit/kit_headless.h"
#include "records/protected_file.h"
#include "records/reached_stages.h"
#include "records/replay.h"
#include "records/scores.h"
#include "records/share_file.h"
#include "shell/practice_screen.h"
#include "shell/share_saving.h"
#include "shell/shared_replays.h"
#include "spine/audio.h"
#include "spine/presentation.h"
#include "spine/frame_service.h"
#include "spine/input.h"
#include "tests/support/packed_game.h"

namespace {
namespace fs = std::filesystem;

class Practice : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(linkPackedData(std::getenv("WHOLE_GAME_DATA"))) << "run by ctest, which names the packed data set";
        ASSERT_TRUE(startPackedGame({.measureOnly = true}));
        loadReachedStages();
        forgetLastPractice();
    }
    void TearDown() override { stopPackedGame(); }
};

int32_t tableEntries() {
    int32_t n = 0;
    for (const ScoreEntry& entry : scores.scoreTable) n += entry.dateText[0] != 0;
    return n;
}

TEST_F(Practice, OnlyAReachedStageCanBePractised) {
    // A new save folder: the first stage is open, no other.
    EXPECT_EQ(reachedStages(), 1u << kFirstStage);
    EXPECT_TRUE(stageReached(kFirstStage));
    for (int32_t stage : kPracticeStages) {
        if (stage != kFirstStage) {
            EXPECT_FALSE(playPracticeGame(stage)) << stage;
        }
    }
    EXPECT_EQ(HeadlessPresentedFrames(), 0u) << "nothing was played";
    // The first stage needs no file, so reaching it writes none.
    ASSERT_TRUE(markStageReached(kFirstStage));
    EXPECT_FALSE(fs::exists("data/sd/reached.am"));
    // Reached stages are kept in their own file and read back at start.
    ASSERT_TRUE(markStageReached(3));
    EXPECT_TRUE(fs::exists("data/sd/reached.am"));
    EXPECT_FALSE(fs::exists("data/sd/sd.am"));
    resetReachedStages();
    loadReachedStages();
    EXPECT_EQ(reachedStages(), 1u << 3 | 1u << kFirstStage);
}

// The screen driven by keys: each case presses its keys one at a time, then
// Z, which must leave on BACK; X a while later would leave too, so a screen
// still open after Z (the cursor rested on a closed row, and Z only
// buzzed) is told apart by when it was left. With WATCH THE LAST PRACTICE
// and most stages closed, the cursor must skip them both ways.
struct KeyDrive {
    std::vector<int32_t> keys;  // one press every 6 frames from frame 10, then Z
    uint32_t presents = 0;
    uint32_t zFrame = 0;
};

void driveKeys(uint32_t, void* user) {
    auto& d = *static_cast<KeyDrive*>(user);
    d.presents += 1;
    HeadlessReleaseAllKeys();
    if (d.zFrame > 0) {
        HeadlessSetKey(KEY_X, d.presents == d.zFrame + 60);
        if (d.presents > d.zFrame + 200) frameState.returnToTitle = true;  // never stuck on the screen
        return;
    }
    if (d.presents < 10 || (d.presents - 10) % 6 != 0) return;
    const size_t n = (d.presents - 10) / 6;
    if (n < d.keys.size()) {
        HeadlessSetKey(d.keys[n], true);
    } else {
        HeadlessSetKey(KEY_Z, true);
        d.zFrame = d.presents;
    }
}

TEST_F(Practice, TheCursorPassesOverRowsThatCannotBeChosen) {
    loadSystemResources();
    const struct {
        uint32_t reached;  // stages reached besides the first
        std::vector<int32_t> keys;
        const char* what;
    } cases[] = {
        {0, {KEY_DOWN}, "down from WINDY MEADOW skips every closed row to BACK"},
        {0, {KEY_UP, KEY_UP, KEY_UP}, "up: BACK, then past WATCH and the stages to WINDY MEADOW, then BACK"},
        {1u << 3, {KEY_DOWN, KEY_DOWN}, "THE GUARDIAN is open; below it only BACK is"},
        {1u << 3, {KEY_UP, KEY_UP, KEY_UP, KEY_UP}, "up: BACK, THE GUARDIAN, WINDY MEADOW, BACK"},
    };
    for (const auto& c : cases) {
        resetReachedStages();
        for (int32_t stage = 0; stage < kStageCount; ++stage) {
            if (c.reached >> stage & 1u) {
                ASSERT_TRUE(markStageReached(stage));
            }
        }
        KeyDrive d{c.keys};
        HeadlessSetFrameHook(driveKeys, &d);
        runPracticeScreen();
        HeadlessSetFrameHook(nullptr, nullptr);
        ASSERT_GT(d.zFrame, 0u) << c.what;
        EXPECT_LE(d.presents, d.zFrame + 30) << c.what << ": Z did not leave at once";
        EXPECT_FALSE(fs::exists(kPracticeReplayFile)) << c.what << ": a game was played";
        resetFrameService();
    }
    releaseSystemResources();
}

TEST_F(Practice, APracticeGameIsNotEnteredInTheTableAndCanBeWatched) {
    ASSERT_TRUE(markStageReached(3));
    ASSERT_EQ(tableEntries(), 0);
    // No button at all: the drifter falls out of the guardian's arena, goes
    // on where a loss there always goes on (the ruins), and is lost again
    // until the game is over.
    GameOutcome played{};
    ASSERT_TRUE(playPracticeGame(3, &played));
    EXPECT_FALSE(played.cleared);
    EXPECT_NE(played.stage, 3) << "continued after the loss in the arena";
    // The opening scene waits for a press, so a game that ended without
    // one had none: it started at its stage.
    EXPECT_GT(played.frames, 32u);

    // Never in the table: no score file, no table entry, no replay of the
    // table's kind; the practice replay is kept in its own file.
    EXPECT_EQ(tableEntries(), 0);
    EXPECT_FALSE(fs::exists("data/sd/sd.am"));
    for (const auto& file : fs::directory_iterator("data/sd")) {
        const std::string name = file.path().filename().string();
        EXPECT_TRUE(name == "reached.am" || name == "practice.am") << name;
    }
    EXPECT_TRUE(fs::exists(kPracticeReplayFile));
    // A practice game notes no stage: the ruins were not reached in a game.
    EXPECT_EQ(reachedStages(), 1u << 3 | 1u << kFirstStage);

    GameOutcome watched{};
    ASSERT_TRUE(watchLastPractice(&watched));
    EXPECT_FALSE(input.playbackActive);
    EXPECT_EQ(watched.frames, played.frames);
    EXPECT_EQ(watched.stage, played.stage);
    EXPECT_EQ(watched.score, played.score);
    EXPECT_EQ(tableEntries(), 0);
}

// Right after it, the practice game saved as a shareable file: its name and
// its file say where it began and the game speed it was played at, and it
// verifies from that stage with both marks in the line.
TEST_F(Practice, APracticeGameIsSavedAsAShareableFileWithItsStartAndSpeed) {
    EXPECT_EQ(shareLastPractice().kind, ShareSaving::NotMade) << "no practice game yet";
    ASSERT_TRUE(markStageReached(3));
    presentation.gameSpeed = 80;
    GameOutcome played{};
    ASSERT_TRUE(playPracticeGame(3, &played));
    presentation.gameSpeed = 100;

    const ShareSaving saved = shareLastPractice();
    ASSERT_EQ(saved.kind, ShareSaving::Saved) << saved.reason;
    const std::string name = fs::path(saved.path).filename().string();
    EXPECT_EQ(name.substr(19), "-" + std::to_string(played.score) + "-practice3.tvr");
    EXPECT_EQ(fs::path(saved.path).parent_path(), fs::current_path() / "data/sd/shared");
    std::ifstream in(saved.path, std::ios::binary);
    const std::vector<uint8_t> bytes(std::istreambuf_iterator<char>(in), {});
    SharedReplay shared;
    std::string reason;
    ASSERT_TRUE(decodeSharedReplay(bytes.data(), bytes.size(), shared, reason)) << reason;
    EXPECT_EQ(shared.startStage, 3);
    EXPECT_EQ(shared.gameSpeed, 80);
    EXPECT_EQ(shared.frames, played.frames);
    char line[160];
    std::snprintf(line, sizeof line, "verified frames=%u score=%d stage=%d outcome=gameover start=3 speed=80%%",
                  played.frames, played.score, played.stage);
    EXPECT_EQ(verifySharedReplay(shared).line, line);
    // Played as a whole game from the opening scene, the same buttons are
    // another game.
    shared.startStage = -1;
    EXPECT_EQ(verifySharedReplay(shared).status, NotVerified);
}

}  // namespace
