// The whole-game replay: a game from the opening scene through all five
// stages, both guardians and the clear, recorded by the game's own code
// with pauses at moments that matter (see record_whole_game.cpp), must play
// back to the very same end: through `torvane-tool replay`, in this process,
// and in this process with pauses at other moments.
//
// The replay depends on the data set (stages, schedules, block table, the
// opening script) and on the play rules: a deliberate change to either means
// recording it again (tests/whole_game/README.md).
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "actors/motion.h"
#include "build_config.h"
#include "gameplay/play_loop.h"
#include "gameplay/preparation.h"
#include "kit/kit.h"
#include "kit/kit_headless.h"
#include "spine/input.h"
#include "records/replay.h"
#include "records/scores.h"
#include "spine/frame_service.h"
#include "records/protected_file.h"
#include "tests/support/packed_game.h"
#include "tests/support/whole_game_expected.h"

namespace {
namespace fs = std::filesystem;

// Pauses of the playback: Escape during play frame `at` (counted outside
// the pause menu from the opening scene on), the menu cancelled with X
// after `length` frames.
struct PlaybackPauses {
    std::vector<std::pair<uint32_t, int32_t>> pauses;
    uint32_t frames = 0;
    int32_t menuFrames = 0;
    int32_t pausesTaken = 0;
    size_t next = 0;
};

void pauseHook(uint32_t, void* user) {
    auto& p = *static_cast<PlaybackPauses*>(user);
    HeadlessReleaseAllKeys();
    if (frameState.paused) {
        p.menuFrames += 1;
        if (p.next > 0 && p.menuFrames == p.pauses[p.next - 1].second) HeadlessSetKey(KEY_X, true);
        return;
    }
    p.menuFrames = 0;
    if (!input.playbackActive) return;
    p.frames += 1;
    if (p.next < p.pauses.size() && p.frames == p.pauses[p.next].first) {
        HeadlessSetKey(KEY_ESCAPE, true);
        p.next += 1;
        p.pausesTaken += 1;
    }
}

class WholeGame : public ::testing::Test {
protected:
    void SetUp() override {
        if (!fs::exists("data/res.am")) GTEST_SKIP() << "no packed data set in " << fs::current_path();
        ASSERT_TRUE(std::getenv("TORVANE_SOURCE_DIR")) << "run by ctest, which names the source folder";
        ASSERT_TRUE(startPackedGame({.skipDrawing = true}));
    }
    void TearDown() override { stopPackedGame(); }
};

TEST_F(WholeGame, TheCommittedReplayIsWhole) {
    const WholeGameExpected e = wholeGameExpected();
    ASSERT_TRUE(e.ok) << e.file;
    EXPECT_GT(e.records, 100);
    EXPECT_EQ(e.stage, 4);
    EXPECT_GT(e.frames, 10000u) << "a whole game takes minutes";
    EXPECT_EQ(e.outcome, "cleared");
}

// The expected file is read whole or not at all: a damaged one must stop
// the tests that play the replay, not hand them zeros to compare with.
TEST(WholeGameExpectedFile, IsReadWholeOrRefused) {
    struct Case {
        const char* name;
        const char* text;  // nullptr: no file
        bool ok;
    };
    const Case cases[] = {
        {"as the recorder writes it", "records=9837\nframes=14489 score=2190 stage=4 outcome=cleared\n", true},
        {"no file", nullptr, false},
        {"one line", "records=9837\n", false},
        {"no count", "records=\nframes=14489 score=2190 stage=4 outcome=cleared\n", false},
        {"more after the count", "records=9837 x\nframes=14489 score=2190 stage=4 outcome=cleared\n", false},
        {"no outcome", "records=9837\nframes=14489 score=2190 stage=4\n", false},
        {"lines swapped", "frames=14489 score=2190 stage=4 outcome=cleared\nrecords=9837\n", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all("expected_case");
        fs::create_directories("expected_case");
        if (c.text) std::ofstream("expected_case/whole_game.txt") << c.text;
        const WholeGameExpected e = readWholeGameExpected("expected_case");
        EXPECT_EQ(e.ok, c.ok);
        EXPECT_EQ(e.replay, "expected_case/whole_game.am");
        if (!c.ok) continue;
        EXPECT_EQ(e.records, 9837);
        EXPECT_EQ(e.line, "frames=14489 score=2190 stage=4 outcome=cleared");
        EXPECT_EQ(e.frames, 14489u);
        EXPECT_EQ(e.score, 2190);
        EXPECT_EQ(e.stage, 4);
        EXPECT_EQ(e.outcome, "cleared");
    }
}

TEST_F(WholeGame, ToolPlaysItBackToTheClear) {
    const WholeGameExpected e = wholeGameExpected();
    ASSERT_TRUE(e.ok) << e.file;
    const char* gameDir = std::getenv("TORVANE_GAME_DIR");
    const std::string tool = gameDir ? std::string(gameDir) + "/torvane-tool" : "";
    if (tool.empty() || !fs::exists(tool)) GTEST_SKIP() << "torvane-tool not built";
    const std::string command = tool + " replay " + e.replay + " " + std::to_string(e.records) + " --data " +
                                fs::current_path().string();
    FILE* out = popen(command.c_str(), "r");
    ASSERT_NE(out, nullptr);
    char line[256] = {};
    const bool got = std::fgets(line, sizeof line, out) != nullptr;
    EXPECT_EQ(pclose(out), 0) << command;
    ASSERT_TRUE(got) << command;
    EXPECT_EQ(std::string(line), e.line + "\n") << command;
}

TEST_F(WholeGame, PlaybackReachesTheClearWithAndWithoutPauses) {
    const WholeGameExpected e = wholeGameExpected();
    ASSERT_TRUE(e.ok) << e.file;
    struct Case {
        const char* name;
        std::vector<std::pair<uint32_t, int32_t>> pauses;
    };
    const uint32_t last = e.frames;
    const Case cases[] = {
        {"unpaused", {}},
        {"paused elsewhere", {{5, 3}, {700, 25}, {2400, 1}, {5150, 60}, {last / 2, 9}, {last - 40, 12}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PlaybackPauses pauses{c.pauses};
        ASSERT_TRUE(startPlayback(e.replay.c_str(), e.records, false));
        HeadlessSetFrameHook(pauseHook, &pauses);
        const GameOutcome played = runGame();
        HeadlessSetFrameHook(nullptr, nullptr);
        endPlayback();
        EXPECT_EQ(pauses.pausesTaken, static_cast<int32_t>(c.pauses.size()));
        EXPECT_TRUE(played.cleared);
        EXPECT_EQ(played.frames, e.frames);
        EXPECT_EQ(played.score, e.score);
        EXPECT_EQ(played.stage, e.stage);
    }
}
// No frame of a whole game waits for a picture or a sound of play to be
// decoded: each one play loads was prepared ahead (from the title for the
// game start, two seconds ahead for background changes, from the flash
// before a stage change or the staff roll), and preparing changes nothing
// in the game.
TEST_F(WholeGame, EveryPlayPictureAndSoundWasPreparedAhead) {
    const WholeGameExpected e = wholeGameExpected();
    ASSERT_TRUE(e.ok) << e.file;
    prepareGameOpening();  // as the title does
    ASSERT_EQ(OpenFrameLog("whole_game_frames.log"), 0);
    ASSERT_TRUE(startPlayback(e.replay.c_str(), e.records, false));
    const GameOutcome played = runGame();
    endPlayback();
    ASSERT_EQ(CloseFrameLog(), 0);
    EXPECT_TRUE(played.cleared);
    EXPECT_EQ(played.frames, e.frames);
    EXPECT_EQ(played.score, e.score);

    std::ifstream log("whole_game_frames.log");
    int preparedBackgrounds = 0, preparedEnemySheets = 0;
    for (std::string line; std::getline(log, line);) {
        std::istringstream events(line);
        for (std::string event; std::getline(events, event, '|');) {
            const bool playMedia = event.find(" data/res/game/") != std::string::npos ||
                                   event.find(" data/res/roll/") != std::string::npos;
            if (playMedia && (event.rfind(" load picture ", 0) == 0 || event.rfind(" load sound ", 0) == 0))
                ADD_FAILURE() << "decoded in its frame:" << event;
            preparedBackgrounds += event.rfind(" load prepared picture data/res/game/back", 0) == 0;
            preparedEnemySheets += event.rfind(" load prepared picture data/res/game/enemy", 0) == 0;
        }
    }
    // Thirteen background changes of two layers, and the five stages.
    EXPECT_EQ(preparedBackgrounds, 26);
    EXPECT_EQ(preparedEnemySheets, 5);
}
}  // namespace
