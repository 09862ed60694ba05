// Practice on the real stages: only a stage reached in a real game can be
// practised; a practice game starts at its stage, is never entered in the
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
#include "spine/presentation.h"
#include "spine/frame_service.h"
#include "spine/input.h"

namespace {
namespace fs = std::filesystem;

class Practice : public ::testing::Test {
  protected:
    void SetUp() override {
        const char* packed = std::getenv("WHOLE_GAME_DATA");
        ASSERT_TRUE(packed) << "run by ctest, which names the packed data set";
        fs::remove_all("data/sd");
        fs::create_directories("data");
        if (!fs::exists("data/res.am")) fs::create_symlink(packed, "data/res.am");
        ASSERT_TRUE(fs::exists("data/res.am"));
        saveFormatVersion = 3;
        buildSineTable();
        HeadlessReset();
        HeadlessSetSkipDrawing(true);
        HeadlessSetMeasureOnly(true);
        SetUseResourceArchives(1);
        ASSERT_EQ(InitKit(), 0);
        SetArchiveExtension("am");
        SetArchiveKey(TORVANE_ARCHIVE_KEY);
        resetFrameService();
        resetInput();
        loadScoreTable();
        loadReachedStages();
        forgetLastPractice();
    }
    void TearDown() override {
        endReplay();
        ShutdownKit();
    }
};

int32_t tableEntries() {
    int32_t n = 0;
    for (const ScoreEntry& entry : scores.scoreTable) n += entry.dateText[0] != 0;
    return n;
}

TEST_F(Practice, OnlyAReachedStageCanBePractised) {
    EXPECT_EQ(reachedStages(), 0u);
    for (int32_t stage : kPracticeStages) EXPECT_FALSE(playPracticeGame(stage)) << stage;
    EXPECT_EQ(HeadlessPresentedFrames(), 0u) << "nothing was played";
    // Reached stages are kept in their own file and read back at start.
    ASSERT_TRUE(markStageReached(3));
    EXPECT_TRUE(fs::exists("data/sd/reached.am"));
    EXPECT_FALSE(fs::exists("data/sd/sd.am"));
    resetReachedStages();
    loadReachedStages();
    EXPECT_EQ(reachedStages(), 1u << 3);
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
    EXPECT_EQ(reachedStages(), 1u << 3);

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
