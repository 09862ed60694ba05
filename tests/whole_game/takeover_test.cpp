// Taking over the whole-game replay in the replay viewer at frame 5000 and
// playing on with scripted keys: the game is kept as the last practice game
// (the score table untouched), its shareable file is version 3, verifies
// with " takeover=5000" (in the game and with torvane-tool), and its first
// 5000 frames hold the original's records and give its state checks.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <sys/wait.h>
#include <vector>

#include "actors/motion.h"
#include "build_config.h"
#include "gameplay/play_state.h"
#include "kit/kit.h"
#include "kit/kit_headless.h"
#include "kit/page.h"
#include "records/protected_file.h"
#include "records/replay.h"
#include "records/scores.h"
#include "records/share_file.h"
#include "shell/offered_replay.h"
#include "shell/practice_screen.h"
#include "shell/replay_viewer.h"
#include "shell/share_saving.h"
#include "shell/shared_replays.h"
#include "spine/frame_service.h"
#include "spine/input.h"
#include "spine/playback_control.h"
#include "tests/support/whole_game_expected.h"

namespace {
namespace fs = std::filesystem;

constexpr uint32_t kTakeOverAt = 5000;

// The script: seek to the frame before 5000 and hold still there, press T,
// then play: right held, lift pressed for 20 frames in every 50, until the
// game ends (or 20000 frames, then back to the title).
struct Script {
    uint32_t at = kTakeOverAt;  // the frame taken over
    int32_t step = 0;
    uint32_t live = 0;
    uint32_t shownBeforeTakeOver = UINT32_MAX;
};

void scriptHook(uint32_t, void* user) {
    auto& s = *static_cast<Script*>(user);
    PlaybackControl& c = playbackControl;
    switch (s.step) {
        case 0:  // the replay shown: seek, held still
            if (!c.watching || c.frame == 0) return;
            c.held = true;
            seekPlaybackTo(s.at - 1);
            s.step = 1;
            return;
        case 1:  // the frame before shown: the take-over key
            if (c.seeking || c.frame != s.at) return;
            s.shownBeforeTakeOver = c.frame - 1;
            HeadlessSetKey(KEY_T, true);
            s.step = 2;
            return;
        default:  // live
            if (c.watching) return;
            HeadlessSetKey(KEY_T, false);
            s.live += 1;
            HeadlessSetKey(KEY_RIGHT, true);
            HeadlessSetKey(KEY_Z, s.live % 50 < 20);
            if (s.live > 20000) frameState.returnToTitle = true;
    }
}

std::vector<uint8_t> readBytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class TakeOver : public ::testing::Test {
protected:
    fs::path home;
    void SetUp() override {
        const char* source = std::getenv("TORVANE_SOURCE_DIR");
        ASSERT_TRUE(source) << "run by ctest, which names the source folder";
        const fs::path data = fs::current_path() / "data/res.am";
        ASSERT_TRUE(fs::exists(data)) << "no packed data set in " << fs::current_path();
        // A save folder of its own: the practice replay and the shared file go there.
        home = fs::current_path() / "takeover_test.home";
        fs::remove_all(home);
        fs::create_directories(home / "data/sd");
        fs::create_symlink(data, home / "data/res.am");
        fs::current_path(home);
        saveFormatVersion = 3;
        buildSineTable();
        HeadlessReset();
        SetUseResourceArchives(1);
        ASSERT_EQ(InitKit(), 0);
        SetArchiveExtension("am");
        SetArchiveKey(TORVANE_ARCHIVE_KEY);
        resetFrameService();
        resetInput();
        loadScoreTable();
        forgetLastPractice();
        HeadlessSetSkipDrawing(true);
        HeadlessSetMeasureOnly(true);
    }
    void TearDown() override {
        HeadlessSetFrameHook(nullptr, nullptr);
        HeadlessReleaseAllKeys();
        endWatching();
        endReplay();
        ShutdownKit();
        fs::current_path(home.parent_path());
    }
};

TEST_F(TakeOver, AtFrame5000TheGameGoesOnLiveAndItsFileVerifies) {
    const WholeGameExpected e = wholeGameExpected();
    ASSERT_TRUE(e.ok) << e.file;
    const fs::path replay = fs::absolute(e.replay);

    // The original, made shareable: its records and checks.
    int32_t seed = 0;
    std::vector<ReplayRecord> records;
    ASSERT_TRUE(readReplayFile(replay.c_str(), e.records, seed, records));
    SharedReplay original;
    std::string reason;
    ASSERT_TRUE(shareOnRunningGame(seed, records.data(), static_cast<int32_t>(records.size()), original, reason))
        << reason;

    Script script;
    HeadlessSetFrameHook(scriptHook, &script);
    ASSERT_TRUE(watchReplay(replay.c_str(), e.records));
    HeadlessSetFrameHook(nullptr, nullptr);
    HeadlessReleaseAllKeys();
    ASSERT_EQ(script.shownBeforeTakeOver, kTakeOverAt - 1);
    EXPECT_GT(script.live, 100u) << "the game went on live";
    EXPECT_FALSE(input.recording || input.playbackActive);
    for (const ScoreEntry& entry : scores.scoreTable) EXPECT_EQ(entry.dateText[0], 0) << "nothing entered the table";
    EXPECT_TRUE(fs::exists(kPracticeReplayFile)) << "kept as the last practice game";

    const ShareSaving saved = shareLastPractice();
    ASSERT_EQ(saved.kind, ShareSaving::Saved) << saved.reason;
    const fs::path tvr = saved.path;
    EXPECT_NE(tvr.filename().string().find("-takeover.tvr"), std::string::npos) << tvr;
    const std::vector<uint8_t> bytes = readBytes(tvr);
    ASSERT_GT(bytes.size(), 5u);
    EXPECT_EQ(bytes[4], kShareTakeOverVersion);
    SharedReplay taken;
    ASSERT_TRUE(decodeSharedReplay(bytes.data(), bytes.size(), taken, reason)) << reason;
    EXPECT_EQ(taken.takeOverFrame, kTakeOverAt);
    EXPECT_EQ(taken.seed, original.seed);

    const VerifyReport report = verifySharedReplay(taken);
    EXPECT_EQ(report.status, Verified) << report.line;
    const std::string tail = " takeover=5000";
    ASSERT_GE(report.line.size(), tail.size());
    EXPECT_EQ(report.line.substr(report.line.size() - tail.size()), tail) << report.line;

    // torvane-tool prints the same line.
    const std::string tool = std::string(std::getenv("TORVANE_GAME_DIR")) + "/torvane-tool";
    const std::string command = tool + " verify '" + tvr.string() + "' --data . > verify.out 2>&1";
    const int raw = std::system(command.c_str());
    ASSERT_TRUE(WIFEXITED(raw));
    EXPECT_EQ(WEXITSTATUS(raw), 0);
    std::ifstream out("verify.out");
    std::string line;
    std::getline(out, line);
    EXPECT_EQ(line, report.line);

    // The first 5000 frames: the original's records and checks.
    auto recordsBefore = [](const SharedReplay& r) {
        std::vector<std::string> out;
        for (const ShareRecord& rec : r.records)
            if (rec.frame < kTakeOverAt) out.push_back(std::to_string(rec.frame) + ":" + std::to_string(rec.bits));
        return out;
    };
    auto checksUpTo = [](const SharedReplay& r) {
        std::vector<std::string> out;
        for (const ShareCheck& c : r.checks) {
            if (c.frame > kTakeOverAt) continue;
            std::string text = std::to_string(c.frame) + "/" + std::to_string(c.stage) + "/";
            for (uint8_t b : c.digest) text += std::to_string(b) + ".";
            out.push_back(text);
        }
        return out;
    };
    EXPECT_EQ(recordsBefore(taken), recordsBefore(original));
    EXPECT_GE(checksUpTo(original).size(), 20u);
    EXPECT_EQ(checksUpTo(taken), checksUpTo(original));
    EXPECT_NE(taken.records.size(), recordsBefore(taken).size()) << "the player's own presses follow";
}
}  // namespace

namespace {
// The records of a shareable replay before a frame, as "frame:bits".
std::vector<std::string> recordsBefore(const SharedReplay& r, uint32_t frame) {
    std::vector<std::string> out;
    for (const ShareRecord& rec : r.records)
        if (rec.frame < frame) out.push_back(std::to_string(rec.frame) + ":" + std::to_string(rec.bits));
    return out;
}
}  // namespace

// Every way a replay is watched goes through the viewer and can be taken
// over: the table's replay, a shared file and a shared link (as the page
// hands them to the game), and the last practice game
// (here the take-over before it). Each take-over is kept as the last
// practice game, and its shareable file verifies with its own frame.
TEST_F(TakeOver, FromEverySourceTheSavedFileVerifiesWithItsFrame) {
    const WholeGameExpected e = wholeGameExpected();
    ASSERT_TRUE(e.ok) << e.file;
    const fs::path replay = fs::absolute(e.replay);
    int32_t seed = 0;
    std::vector<ReplayRecord> records;
    ASSERT_TRUE(readReplayFile(replay.c_str(), e.records, seed, records));
    SharedReplay original;
    std::string reason;
    ASSERT_TRUE(shareOnRunningGame(seed, records.data(), static_cast<int32_t>(records.size()), original, reason))
        << reason;
    std::snprintf(original.date, sizeof original.date, "%s", "2026_12_18_05_30_00");
    std::vector<uint8_t> file;
    ASSERT_TRUE(encodeSharedReplay(original, file, reason)) << reason;
    const std::string link = "http://127.0.0.1:8000/#r=" + encodeBase64Url(file.data(), file.size());

    enum Source { Table, SharedFile, SharedLink, LastPractice };
    const struct {
        const char* what;
        Source source;
        uint32_t at;
    } cases[] = {
        {"the table's replay", Table, 6000},
        {"a shared file", SharedFile, 4500},
        {"a shared link", SharedLink, 7200},
        {"the last practice (the shared link's take-over)", LastPractice, 3100},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Script script;
        script.at = c.at;
        HeadlessSetFrameHook(scriptHook, &script);
        switch (c.source) {
            case Table:
                ASSERT_TRUE(watchReplay(replay.c_str(), e.records));
                break;
            case SharedFile:
                ASSERT_EQ(OfferReplayToGame(file.data(), file.size(), 0), 0);
                runOfferedReplay();
                break;
            case SharedLink:
                ASSERT_EQ(OfferReplayToGame(reinterpret_cast<const uint8_t*>(link.data()), link.size(), 1), 0);
                runOfferedReplay();
                break;
            case LastPractice:
                ASSERT_TRUE(watchLastPractice());
                break;
        }
        HeadlessSetFrameHook(nullptr, nullptr);
        HeadlessReleaseAllKeys();
        frameState.returnToTitle = false;
        ASSERT_EQ(script.shownBeforeTakeOver, c.at - 1) << "held still on the frame before, then taken over";
        EXPECT_GT(script.live, 100u) << "the game went on live";
        EXPECT_TRUE(lastWatchTakenOver());
        for (const ScoreEntry& entry : scores.scoreTable) EXPECT_EQ(entry.dateText[0], 0) << "nothing entered the table";

        const ShareSaving saved = shareLastPractice();
        ASSERT_EQ(saved.kind, ShareSaving::Saved) << saved.reason;
        const std::vector<uint8_t> bytes = readBytes(saved.path);
        ASSERT_GT(bytes.size(), 5u);
        EXPECT_EQ(bytes[4], kShareTakeOverVersion);
        SharedReplay taken;
        ASSERT_TRUE(decodeSharedReplay(bytes.data(), bytes.size(), taken, reason)) << reason;
        EXPECT_EQ(taken.takeOverFrame, c.at);
        EXPECT_EQ(taken.seed, original.seed);
        const VerifyReport report = verifySharedReplay(taken);
        EXPECT_EQ(report.status, Verified) << report.line;
        const std::string tail = " takeover=" + std::to_string(c.at);
        ASSERT_GE(report.line.size(), tail.size());
        EXPECT_EQ(report.line.substr(report.line.size() - tail.size()), tail) << report.line;
        EXPECT_EQ(recordsBefore(taken, c.at), recordsBefore(original, c.at));
        EXPECT_NE(taken.records.size(), recordsBefore(taken, c.at).size()) << "the player's own presses follow";
        fs::remove(saved.path);
    }
}
