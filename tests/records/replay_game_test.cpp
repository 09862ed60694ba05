// A whole headless game recorded with scripted input (a pause included),
// saved through the score table, then played back (paused elsewhere): the
// playback must reach the same score, stage and number of frames. The same
// replay is then checked through `torvane-tool replay` when the tool is built.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "actors/motion.h"
#include "build_config.h"
#include "gameplay/play_loop.h"
#include "gameplay/play_state.h"
#include "gameplay/view.h"
#include "kit/kit.h"
#include "kit/kit_headless.h"
#include "records/protected_file.h"
#include "records/replay.h"
#include "records/scores.h"
#include "shell/score_screens.h"
#include "spine/frame_service.h"
#include "spine/guarded_int.h"
#include "spine/input.h"

namespace {
namespace fs = std::filesystem;

void writeText(const std::string& path, const std::string& text) {
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

// Two small stages: items above the start, a boss (which decides with the
// game's own random generator) in the first, nothing under the player.
void writeFixtureStages() {
    writeText("data/res/game/blocktable.txt", "0\n");
    writeText("data/res/game/nv0.txt", "1 1 m 0\n");
    writeText("data/res/game/stage0.txt",
              "0 12 8\n"
              "............\n"
              "............\n"
              "CCCCCCCCCCCC\n"
              "KKKKKKKKKKKK\n"
              "............\n"
              "..s.........\n"
              "............\n"
              "......aaaaaa\n");
    writeText("data/res/game/stagee0.txt", "1 60\n0 X e\n");
    writeText("data/res/game/stage1.txt",
              "0 10 8\n"
              "..........\n"
              "..........\n"
              "CCCCCCCCCC\n"
              "TTTTTTTTTT\n"
              "..........\n"
              "..s.......\n"
              "..........\n"
              "..........\n");
    writeText("data/res/game/stagee1.txt", "0 60\n");
}

// What one run of the game saw: frames of the game outside the pause menu
// (the frames on which a recording captures input), and pause-menu frames.
struct GameRun {
    bool playback;
    uint32_t frames = 0;
    uint32_t menuFrames = 0;
    uint32_t pauseAt = 0;  // game frame at which Escape is pressed
    bool overrun = false;
    void (*recordKeys)(uint32_t g) = nullptr;  // the recording's keys for game frame g
};

void holdOnly(std::initializer_list<int32_t> keys) {
    HeadlessReleaseAllKeys();
    for (int32_t key : keys) HeadlessSetKey(key, true);
}

// The fixture game: confirm the opening message, lift into the items, steer
// in the second stage.
void fixtureKeys(uint32_t g) {
    if (g >= 12 && g <= 13) HeadlessSetKey(KEY_Z, true);
    if (g >= 40 && g <= 125) HeadlessSetKey(KEY_Z, true);
    if (g >= 60 && g <= 140) HeadlessSetKey(KEY_RIGHT, true);
    if (g >= 175 && g <= 240) HeadlessSetKey(KEY_Z, true);
    if (g >= 180 && g <= 215) HeadlessSetKey(KEY_RIGHT, true);
    if (g >= 205 && g <= 220) HeadlessSetKey(KEY_LEFT, true);  // both sideways: cancelled
}

// A player on the real stages who keeps near the middle of the view, with a
// fixed pseudo-random wobble, for 2000 frames, and then lets go.
void steeringKeys(uint32_t g) {
    if (g > 2000) return;
    uint32_t x = (g / 9) * 2654435761u + 12345u;
    x ^= x >> 13;
    x *= 2246822519u;
    x ^= x >> 16;
    const float wobble = static_cast<float>(x % 81) - 40.0f;
    if (play.playerY > view.scrollY + wobble) HeadlessSetKey(KEY_Z, true);
    if (play.playerX < view.scrollX - 60.0f + wobble) HeadlessSetKey(KEY_RIGHT, true);
    if (play.playerX > view.scrollX + 60.0f + wobble) HeadlessSetKey(KEY_LEFT, true);
}

// Keys for the frame about to be captured. Recording: confirm the opening
// message, lift into the items, pause, steer in the second stage. Both runs:
// Escape once, then cancel the pause menu with X a few frames later.
void scriptFrame(uint32_t, void* user) {
    auto* run = static_cast<GameRun*>(user);
    const bool inGame = run->playback ? input.playbackActive : input.recording;
    if (!inGame) {
        // The score screen after the recorded game: press Z on every other frame.
        holdOnly({});
        if (!run->playback && (HeadlessPresentedFrames() & 1)) HeadlessSetKey(KEY_Z, true);
        return;
    }
    if (frameState.paused) {
        run->menuFrames += 1;
        holdOnly({});
        if (run->menuFrames % 8 == 4) HeadlessSetKey(KEY_X, true);
        return;
    }
    const uint32_t g = ++run->frames;
    if (g > 20000) {
        run->overrun = true;
        frameState.returnToTitle = true;
        return;
    }
    holdOnly({});
    if (g == run->pauseAt) HeadlessSetKey(KEY_ESCAPE, true);
    if (!run->playback) run->recordKeys(g);
}

class ReplayGame : public ::testing::Test {
protected:
    void SetUp() override {
        fs::remove_all("data");
        writeFixtureStages();
        saveFormatVersion = 3;
        buildSineTable();
        HeadlessReset();
        HeadlessSetSkipDrawing(true);
        SetUseResourceArchives(1);
        ASSERT_EQ(InitKit(), 0);
        resetFrameService();
        resetInput();
        loadScoreTable();
    }
    void TearDown() override {
        HeadlessSetFrameHook(nullptr, nullptr);
        HeadlessReleaseAllKeys();
        endReplay();
        ShutdownKit();
    }
};

// Records a game with the keys, saves it through the score table, plays it
// back with a pause at another frame, and checks the playback (and the tool's
// playback) against the recorded game.
GameOutcome lastReplayed;  // the outcome of recordAndReplay's playback

void recordAndReplay(void (*keys)(uint32_t), uint32_t recordPause, uint32_t playPause) {
    GameRun recorded{false};
    recorded.pauseAt = recordPause;
    recorded.recordKeys = keys;
    HeadlessSetFrameHook(scriptFrame, &recorded);
    const GameOutcome made = runRecordedGame();
    HeadlessSetFrameHook(nullptr, nullptr);
    ASSERT_FALSE(recorded.overrun);
    EXPECT_GT(recorded.menuFrames, 0u) << "the pause menu never opened";
    EXPECT_EQ(made.frames, recorded.frames);
    EXPECT_GT(made.score, 0) << "the scripted game scored nothing";
    ASSERT_STREQ(scores.scoreTable[0].dateText, scores.currentEntry.dateText);
    EXPECT_EQ(guardedGet(scores.scoreTable[0].score), made.score);
    EXPECT_GT(scores.scoreTable[0].recordCount, 4);

    char path[64];
    ASSERT_TRUE(replayPathFor(scores.scoreTable[0].dateText, path));
    GameRun played{true};
    played.pauseAt = playPause;
    ASSERT_TRUE(startPlayback(path, scores.scoreTable[0].recordCount, false));
    HeadlessSetFrameHook(scriptFrame, &played);
    const GameOutcome replayed = runGame();
    lastReplayed = replayed;
    HeadlessSetFrameHook(nullptr, nullptr);
    endPlayback();
    ASSERT_FALSE(played.overrun);
    EXPECT_GT(played.menuFrames, 0u);
    EXPECT_EQ(played.frames, recorded.frames);
    EXPECT_EQ(replayed.frames, made.frames);
    EXPECT_EQ(replayed.score, made.score);
    EXPECT_EQ(replayed.stage, made.stage);
    EXPECT_EQ(replayed.cleared, made.cleared);

    // The tool plays the same replay headless from this directory.
    const char* gameDir = std::getenv("TORVANE_GAME_DIR");
    const std::string tool = gameDir ? std::string(gameDir) + "/torvane-tool" : "";
    if (tool.empty() || !fs::exists(tool)) GTEST_SKIP() << "torvane-tool not built";
    const std::string cwd = fs::current_path().string();
    const std::string file = tool + " replay " + cwd + "/" + path;
    const std::string base = file + " " + std::to_string(scores.scoreTable[0].recordCount) + " --data " + cwd;
    struct ToolCase {
        std::string extra, expected;
        std::string command;  // when not base + extra
    };
    const std::string whole = "frames=" + std::to_string(recorded.frames) + " score=" + std::to_string(made.score) +
                              " stage=" + std::to_string(made.stage) +
                              (made.cleared ? " outcome=cleared\n" : " outcome=gameover\n");
    const ToolCase cases[] = {
        {"", whole, ""},
        {" --max-frames 50", "frames=50 ", ""},
        // The file's size gives the count; the current directory is the game's.
        {"", whole, file + " --data " + cwd},
        {"", whole, file},
    };
    for (const ToolCase& c : cases) {
        FILE* out = popen((c.command.empty() ? base + c.extra : c.command).c_str(), "r");
        ASSERT_NE(out, nullptr);
        char line[256] = {};
        const bool got = std::fgets(line, sizeof line, out) != nullptr;
        EXPECT_EQ(pclose(out), 0) << c.extra;
        ASSERT_TRUE(got) << c.extra;
        EXPECT_EQ(std::string(line).rfind(c.expected, 0), 0u) << line;
        if (!c.extra.empty()) {
            EXPECT_NE(std::string(line).find("outcome=unfinished"), std::string::npos) << line;
        }
    }
}

TEST_F(ReplayGame, PlaybackReachesTheSameEndInStepDespitePauses) {
    recordAndReplay(fixtureKeys, 150, 70);
    EXPECT_FALSE(lastReplayed.cleared);
}

// A file of the game's data set, read through the resource layer as the
// game reads it: from the packed data/res.am when there is one (the test
// command's game directory), else from the plain data/res/ tree.
bool readGameFile(const fs::path& gameDir, const std::string& name, std::string& bytes) {
    SetArchiveExtension("am");
    SetArchiveKey(TORVANE_ARCHIVE_KEY);
    const std::string path = (gameDir / "data/res/game" / name).string();
    const int32_t stream = OpenStream(path.c_str());
    bool ok = stream != 0;
    if (ok) {
        bytes.assign(static_cast<size_t>(StreamSize(stream)), '\0');
        ok = ReadStream(bytes.data(), static_cast<int32_t>(bytes.size()), stream) ==
             static_cast<int32_t>(bytes.size());
        CloseStream(stream);
    }
    SetArchiveKey(nullptr);
    SetArchiveExtension(nullptr);
    return ok;
}

// The same on the game's own stages, taken from the data set in the game
// directory (the gamedata target packs it there; the test command builds it
// before ctest runs).
TEST_F(ReplayGame, RealStagesReplayInStep) {
    const char* gameDir = std::getenv("TORVANE_GAME_DIR");
    ASSERT_NE(gameDir, nullptr);
    std::string bytes;
    if (!readGameFile(gameDir, "stage0.txt", bytes)) GTEST_SKIP() << "no data set in " << gameDir;
    for (const char* name : {"blocktable.txt", "stage0.txt", "stagee0.txt", "stage1.txt", "stagee1.txt",
                                   "stage2.txt", "stagee2.txt", "stage3.txt", "stagee3.txt", "stage4.txt",
                                   "stagee4.txt"}) {
        ASSERT_TRUE(readGameFile(gameDir, name, bytes)) << name;
        writeText(std::string("data/res/game/") + name, bytes);
    }
    recordAndReplay(steeringKeys, 300, 1000);
}
}  // namespace
