// Saving a replay as a shareable file from the game's own screens: RIGHT on
// the replay screen writes the chosen entry's game into "shared/" beside
// the saves, named by its date and score, and it verifies with the whole
// game's known line; the screen finds its state as it was. A write that fails is told, and leaves nothing half-written.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "actors/motion.h"
#include "build_config.h"
#include "kit/kit.h"
#include "kit/kit_headless.h"
#include "records/protected_file.h"
#include "records/replay.h"
#include "records/scores.h"
#include "records/share_file.h"
#include "shell/offered_replay.h"
#include "shell/score_screens.h"
#include "shell/share_saving.h"
#include "shell/shared_replays.h"
#include "spine/audio.h"
#include "spine/frame_service.h"
#include "spine/guarded_int.h"
#include "spine/input.h"
#include "spine/playback_control.h"
#include "tests/support/packed_game.h"
#include "tests/support/whole_game_expected.h"

namespace {
namespace fs = std::filesystem;

constexpr const char* kDate = "2026_12_16_05_03_59";

struct WholeGame {
    std::string replay, line;
    int32_t records = -1, score = -1;
};

// The committed whole game and the line it plays back to.
WholeGame wholeGame() {
    const WholeGameExpected e = wholeGameExpected();
    EXPECT_TRUE(e.ok) << e.file;
    return {e.replay, e.line, e.records, e.score};
}

std::vector<uint8_t> readBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

std::vector<std::string> filesUnder(const std::string& dir) {
    std::vector<std::string> names;
    if (!fs::exists(dir)) return names;
    for (const auto& e : fs::recursive_directory_iterator(dir)) names.push_back(e.path().string());
    return names;
}

class ShareSave : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(std::getenv("TORVANE_SOURCE_DIR")) << "run by ctest";
        ASSERT_TRUE(linkPackedData(std::getenv("WHOLE_GAME_DATA"))) << "run by ctest, which names the packed data set";
        // Only the game counts: nothing is drawn, pictures are measured,
        // not decoded.
        ASSERT_TRUE(startPackedGame({.measureOnly = true}));
        loadSystemResources();
        // The whole game as the table's best entry.
        game = wholeGame();
        fs::copy_file(game.replay, std::string("data/sd/r") + kDate + ".am");
        guardedSet(scores.scoreTable[0].score, game.score);
        std::snprintf(scores.scoreTable[0].dateText, 20, "%s", kDate);
        scores.scoreTable[0].recordCount = game.records;
    }
    void TearDown() override {
        releaseSystemResources();
        stopPackedGame();
    }
    WholeGame game;
};

// The replay screen driven by keys: RIGHT once the screen is up, X once the
// file is there (or after a while).
struct Drive {
    uint32_t presents = 0, pressedAt = 0, leftAt = 0;
    std::string file;
};

void drive(uint32_t, void* user) {
    auto& d = *static_cast<Drive*>(user);
    d.presents += 1;
    HeadlessSetKey(KEY_RIGHT, d.presents == 10);
    if (d.presents == 10) d.pressedAt = d.presents;
    if (d.leftAt == 0 && d.presents > 12 && (fs::exists(d.file) || d.presents > 400)) {
        d.leftAt = d.presents;
    }
    HeadlessSetKey(KEY_X, d.leftAt != 0 && d.presents == d.leftAt + 1);
}

TEST_F(ShareSave, TheReplayScreenSavesTheChosenEntryAndItVerifies) {
    Drive d;
    d.file = std::string("data/sd/shared/") + kDate + "-" + std::to_string(game.score) + ".tvr";
    HeadlessSetFrameHook(drive, &d);
    runReplayScreen();
    HeadlessSetFrameHook(nullptr, nullptr);

    ASSERT_TRUE(fs::exists(d.file)) << "after " << d.presents << " frames";
    EXPECT_LT(d.leftAt, 30u) << "the file was there a frame or two after RIGHT";
    const std::vector<std::string> files = filesUnder("data/sd/shared");
    EXPECT_EQ(files, std::vector<std::string>{d.file}) << "no temporary is left";
    EXPECT_FALSE(playbackControl.watching);
    EXPECT_FALSE(input.playbackActive);
    EXPECT_EQ(IsDrawingSkipped(), 1) << "drawing is left as it was";
    EXPECT_NE(music.musicState, MusicPlaying) << "the replay screen stays silent";

    const std::vector<uint8_t> bytes = readBytes(d.file);
    SharedReplay shared;
    std::string reason;
    ASSERT_TRUE(decodeSharedReplay(bytes.data(), bytes.size(), shared, reason)) << reason;
    EXPECT_STREQ(shared.date, kDate);
    EXPECT_EQ(shared.startStage, -1);
    EXPECT_EQ(shared.gameSpeed, 100);
    EXPECT_EQ(bytes[4], 1) << "a whole game at full speed stays a version 1 file";
    const VerifyReport report = verifySharedReplay(shared);
    EXPECT_EQ(report.status, Verified);
    EXPECT_EQ(report.line, "verified " + game.line);
}

TEST_F(ShareSave, AFailedWriteIsToldAndLeavesNothing) {
    // A file stands where the folder would be.
    { std::ofstream("data/sd/shared") << "in the way"; }
    const std::vector<std::string> before = filesUnder("data/sd");
    testing::internal::CaptureStderr();
    const ShareSaving saved =
        saveReplayAsShared((std::string("data/sd/r") + kDate + ".am").c_str(), game.records, kDate, -1, 100);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(saved.kind, ShareSaving::NotWritten);
    const std::string where = (fs::current_path() / "data/sd/shared").string() + "/" + kDate + "-" +
                              std::to_string(game.score) + ".tvr";
    EXPECT_EQ(saved.path, where);
    EXPECT_EQ(saved.reason, "Not a directory");
    EXPECT_EQ(err, "torvane: could not save " + where + ": Not a directory\n");
    EXPECT_EQ(filesUnder("data/sd"), before) << "nothing half-written is left";

    // A replay that cannot be read is not made at all.
    const ShareSaving unread = saveReplayAsShared("data/sd/r2000_01_01_00_00_00.am", 5, kDate, -1, 100);
    EXPECT_EQ(unread.kind, ShareSaving::NotMade);
    EXPECT_EQ(unread.reason, "its replay file is missing or damaged");
}

// What the page hears about a replay it handed the game.
struct Heard {
    int32_t state;
    std::string text;
    int32_t ms;
};
std::vector<Heard> heard;
uint32_t presentsWhilePlaying;
void hear(int32_t state, const char* text, int32_t ms) { heard.push_back({state, text, ms}); }
// Frames shown while a replay plays back in the viewer (not the unseen check).
void countPresents(uint32_t, void*) {
    if (input.playbackActive && playbackControl.watching && !playbackControl.keysIgnored) presentsWhilePlaying += 1;
}

// The browser build's way in, run on the desktop: a replay handed over as
// a link is verified (the line and the time it took), then played with the
// replay label; a damaged link, a file for another data set and a file for
// other rules are refused with their reasons and not played.
TEST_F(ShareSave, AReplayHandedOverIsVerifiedThenPlayedOrRefused) {
    SharedReplay shared;
    std::string reason;
    shared.name = "";
    std::snprintf(shared.date, sizeof shared.date, "%s", kDate);
    int32_t seed = 0;
    std::vector<ReplayRecord> records;
    ASSERT_TRUE(readReplayFile((std::string("data/sd/r") + kDate + ".am").c_str(), game.records, seed, records));
    ASSERT_TRUE(shareRecordedGame(seed, records.data(), static_cast<int32_t>(records.size()), shared, reason)) << reason;
    std::vector<uint8_t> bytes;
    ASSERT_TRUE(encodeSharedReplay(shared, bytes, reason)) << reason;
    const std::string link = "http://127.0.0.1:8000/#r=" + encodeBase64Url(bytes.data(), bytes.size());

    PageHooks hooks;
    hooks.report = hear;
    SetPageHooks(hooks);
    heard.clear();
    presentsWhilePlaying = 0;
    ASSERT_EQ(OfferReplayToGame(reinterpret_cast<const uint8_t*>(link.data()), link.size(), 1), 0);
    EXPECT_TRUE(offeredReplayWaiting());
    HeadlessSetFrameHook(countPresents, nullptr);
    runOfferedReplay();
    HeadlessSetFrameHook(nullptr, nullptr);
    EXPECT_FALSE(offeredReplayWaiting());
    ASSERT_EQ(heard.size(), 3u);
    EXPECT_EQ(heard[0].state, OfferedChecking);
    EXPECT_EQ(heard[1].state, OfferedVerified);
    EXPECT_EQ(heard[1].text, "verified " + game.line);
    EXPECT_GE(heard[1].ms, 0);
    EXPECT_EQ(heard[2].state, OfferedPlayed);
    EXPECT_GT(presentsWhilePlaying, 10000u) << "the game was played back in the viewer after the check";
    EXPECT_FALSE(input.playbackActive);

    SharedReplay other = shared;
    other.dataDigest[0] ^= 0xFF;
    std::vector<uint8_t> otherBytes;
    ASSERT_TRUE(encodeSharedReplay(other, otherBytes, reason));
    SharedReplay rules = shared;
    rules.rulesVersion += 1;
    std::vector<uint8_t> rulesBytes;
    ASSERT_TRUE(encodeSharedReplay(rules, rulesBytes, reason));
    std::string damaged = link;
    damaged[damaged.size() / 2] = damaged[damaged.size() / 2] == 'A' ? 'B' : 'A';
    const struct {
        const char* name;
        std::string given;
        int32_t isLink, state;
        std::string text;  // what it starts with
    } cases[] = {
        {"a damaged link", damaged, 1, OfferedUnreadable, "not a replay: damaged (the seal does not match its bytes)"},
        {"a cut link", link.substr(0, link.size() - 1), 1, OfferedUnreadable, "not a replay: "},
        {"another data set", std::string(otherBytes.begin(), otherBytes.end()), 0, OfferedRefused,
         "not verified: made on another data set (its stages "},
        {"other rules", std::string(rulesBytes.begin(), rulesBytes.end()), 0, OfferedRefused,
         "not verified: made for rules version 2, this build plays rules version 1"},
        {"not a replay at all", "hello", 0, OfferedUnreadable, "not a replay: not a shareable replay (no TVRP mark)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        heard.clear();
        presentsWhilePlaying = 0;
        ASSERT_EQ(OfferReplayToGame(reinterpret_cast<const uint8_t*>(c.given.data()), c.given.size(), c.isLink), 0);
        HeadlessSetFrameHook(countPresents, nullptr);
        runOfferedReplay();
        HeadlessSetFrameHook(nullptr, nullptr);
        ASSERT_FALSE(heard.empty());
        EXPECT_EQ(heard.back().state, c.state);
        EXPECT_EQ(heard.back().text.substr(0, c.text.size()), c.text);
        EXPECT_EQ(presentsWhilePlaying, 0u) << "nothing was played";
    }
    // More than the kit takes is refused unread.
    std::vector<uint8_t> huge(kMaxOfferedReplayBytes + 1, 'A');
    EXPECT_EQ(OfferReplayToGame(huge.data(), huge.size(), 1), -1);
    EXPECT_FALSE(offeredReplayWaiting());
    SetPageHooks(PageHooks());
}
}  // namespace
