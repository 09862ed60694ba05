// The game played for a board on loopback (tests/board_client/fake_board):
// START asks for a session, the game is played headless with the dealt
// seed, the score screen sends its .tvr and shows the entry's status; the
// file sent verifies and carries the session's seed and the game's score.
// Then every failure the player can meet: each has its line, and the game
// stays in the score table (a game that was not sent is kept on disk too).
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "actors/motion.h"
#include "build_config.h"
#include "kit/kit.h"
#include "kit/kit_headless.h"
#include "records/board_player.h"
#include "records/protected_file.h"
#include "records/replay.h"
#include "records/scores.h"
#include "records/share_file.h"
#include "shell/board_client.h"
#include "shell/board_game.h"
#include "shell/options.h"
#include "shell/score_screens.h"
#include "shell/shared_replays.h"
#include "spine/frame_service.h"
#include "spine/input.h"
#include "spine/presentation.h"
#include "tests/board_client/fake_board.h"
#include "tests/support/packed_game.h"

namespace {
namespace fs = std::filesystem;

// Presses Z for a frame every 30 frames while the game is played (through
// the opening scene; in play it lifts too little to keep the drifter up,
// so the game ends by falling), and on the score screen once the send has
// come to an end (or after 30 s of real time, to fail rather than hang).
struct Driver {
    uint32_t scoreScreenSince = 0;
    uint32_t frames = 0;
};

void drive(uint32_t presented, void* user) {
    auto& d = *static_cast<Driver*>(user);
    d.frames += 1;
    HeadlessReleaseAllKeys();
    const BoardSend& send = lastBoardSend();
    const bool ended = send.stage == BoardSend::Verified || send.stage == BoardSend::Refused ||
                       send.stage == BoardSend::Failed;
    if (send.stage != BoardSend::Idle && d.scoreScreenSince == 0) d.scoreScreenSince = NetClockMs();
    if (send.stage != BoardSend::Idle) {
        if ((ended || NetClockMs() - d.scoreScreenSince > 30000) && presented % 2 == 0) HeadlessSetKey(KEY_Z, true);
        return;
    }
    if (input.replayFrame > 30000) frameState.returnToTitle = true;  // a game that never ends fails
    if (presented % 30 == 0) HeadlessSetKey(KEY_Z, true);
}

class BoardGame : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(linkPackedData(std::getenv("WHOLE_GAME_DATA"))) << "run by ctest, which names the packed data set";
        ASSERT_TRUE(startPackedGame({.measureOnly = true}));
        presentation = PresentationOptions();
        gameOptions = GameOptions();
        gameOptions.boardPlay = true;
        resetBoardPlayer();
        ASSERT_TRUE(keepBoardPlayerName("TESTER"));
    }
    void TearDown() override {
        stopFakeBoard();
        setBoardAddressForRun("");
        stopPackedGame();
    }

    // START chosen, the game played and its score screen left.
    GameOutcome playForTheBoard() {
        Driver driver;
        HeadlessSetFrameHook(drive, &driver);
        askBoardForGame();
        const GameOutcome outcome = runRecordedGame();
        HeadlessSetFrameHook(nullptr, nullptr);
        frameState.returnToTitle = false;
        return outcome;
    }

    // The game is in the table with its replay on disk.
    void expectKeptInTable() {
        bool listed = false;
        for (const ScoreEntry& entry : scores.scoreTable) {
            if (!entry.dateText[0]) continue;
            char path[64];
            ASSERT_TRUE(replayPathFor(entry.dateText, path));
            EXPECT_TRUE(fs::exists(path)) << path;
            listed = true;
        }
        EXPECT_TRUE(listed) << "the game is in the score table";
    }
};

TEST_F(BoardGame, AGameForTheBoardIsSentWithItsSessionVerifiesAndIsRanked) {
    FakeBoardConfig config;
    ASSERT_GT(startFakeBoard(config), 0);
    setBoardAddressForRun(fakeBoardAddress());
    const GameOutcome played = playForTheBoard();

    EXPECT_EQ(fakeBoardSessionsDealt(), 1);
    EXPECT_EQ(lastUnrankedLine(), "");
    const std::vector<FakeUpload> uploads = fakeBoardUploads();
    ASSERT_EQ(uploads.size(), 1u);
    const FakeUpload& up = uploads[0];
    EXPECT_EQ(up.name, "TESTER");
    EXPECT_EQ(up.key, boardKeyText());
    EXPECT_EQ(up.key.size(), 64u);
    EXPECT_EQ(up.session, "s1");
    EXPECT_EQ(up.token, "t0ken1");
    EXPECT_EQ(up.bytes, lastBoardFile());

    // The file the board got: the session's seed, the game as played, and
    // it verifies.
    SharedReplay sent;
    std::string reason;
    ASSERT_TRUE(decodeSharedReplay(up.bytes.data(), up.bytes.size(), sent, reason)) << reason;
    EXPECT_EQ(sent.seed, config.seed);
    EXPECT_EQ(sent.score, played.score);
    EXPECT_EQ(sent.frames, played.frames);
    EXPECT_EQ(sent.name, "TESTER");
    EXPECT_GT(sent.checks.size(), 1u);
    const VerifyReport report = verifySharedReplay(sent);
    EXPECT_EQ(report.status, Verified) << report.line;
    frameState.returnToTitle = false;

    EXPECT_EQ(lastBoardSend().stage, BoardSend::Verified);
    EXPECT_EQ(lastBoardSend().line, "Verified: rank 1 (entry 1)");
    expectKeptInTable();
    // The table's own replay has the dealt seed too.
    int32_t seed = 0;
    std::vector<ReplayRecord> records;
    char path[64];
    ASSERT_TRUE(replayPathFor(scores.scoreTable[0].dateText, path));
    ASSERT_TRUE(readReplayFile(path, scores.scoreTable[0].recordCount, seed, records));
    EXPECT_EQ(seed, config.seed);
}

struct Failure {
    const char* name;
    FakeBoardConfig config;
    bool closed;           // nothing listens at the address
    const char* unranked;  // the line before the game ("" none: it had its session)
    const char* status;    // the score screen's last line
    BoardSend::Stage stage;
    bool keptOnDisk;       // not sent: the .tvr kept in shared/
};

FakeBoardConfig slow() {
    FakeBoardConfig c;
    c.delayMs = 3000;
    return c;
}
FakeBoardConfig busy() {
    FakeBoardConfig c;
    c.sessionStatus = 429;
    return c;
}
FakeBoardConfig otherSeason() {
    FakeBoardConfig c;
    c.rulesVersion = 99;
    return c;
}
FakeBoardConfig fullQueue() {
    FakeBoardConfig c;
    c.uploadStatus = 429;
    return c;
}
FakeBoardConfig refusing() {
    FakeBoardConfig c;
    c.refusedReason = "not verified: desync at frame 512, stage 0";
    return c;
}
FakeBoardConfig nameTaken() {
    FakeBoardConfig c;
    c.uploadStatus = 403;
    c.uploadReason = "the name is claimed by another key";
    return c;
}

class BoardFailures : public BoardGame, public ::testing::WithParamInterface<Failure> {};

TEST_P(BoardFailures, SaysWhatHappenedAndLosesNothing) {
    const Failure& f = GetParam();
    if (f.closed) {
        const int32_t port = closedLoopbackPort();
        ASSERT_GT(port, 0);
        setBoardAddressForRun("http://127.0.0.1:" + std::to_string(port));
    } else {
        ASSERT_GT(startFakeBoard(f.config), 0);
        setBoardAddressForRun(fakeBoardAddress());
    }
    playForTheBoard();
    EXPECT_EQ(lastUnrankedLine().rfind(f.unranked, 0), 0u) << lastUnrankedLine();
    EXPECT_EQ(lastUnrankedLine().empty(), f.unranked[0] == 0);
    EXPECT_EQ(lastBoardSend().stage, f.stage) << lastBoardSend().line;
    EXPECT_EQ(lastBoardSend().line.rfind(f.status, 0), 0u) << lastBoardSend().line;
    expectKeptInTable();
    bool kept = false;
    if (fs::exists("data/sd/shared"))
        for (const auto& file : fs::directory_iterator("data/sd/shared"))
            kept = kept || file.path().filename().string().find("-unsent.tvr") != std::string::npos;
    EXPECT_EQ(kept, f.keptOnDisk);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BoardFailures,
    ::testing::Values(
        Failure{"Refused", {}, true, "Not ranked: could not connect (refused or unreachable)",
                "Not sent: could not connect (refused or unreachable); kept as shared/", BoardSend::Failed, true},
        Failure{"Slow", slow(), false, "Not ranked: the board gave no game within 2 s",
                "Verified, not ranked: no session: the open list", BoardSend::Verified, false},
        Failure{"Busy", busy(), false, "Not ranked: the board is busy (too many requests), try again in 7 s",
                "Verified, not ranked", BoardSend::Verified, false},
        Failure{"OtherSeason", otherSeason(), false, "Not ranked: the board plays another season (rules 99,",
                "Verified, not ranked", BoardSend::Verified, false},
        Failure{"FullQueue", fullQueue(), false, "",
                "Not sent: the board is busy (too many replays waiting), try again in 30 s", BoardSend::Failed, true},
        Failure{"RefusedEntry", refusing(), false, "", "Refused: not verified: desync at frame 512, stage 0",
                BoardSend::Refused, false},
        Failure{"NameTaken", nameTaken(), false, "", "Refused: the name is claimed by another key", BoardSend::Refused,
                false}),
    [](const ::testing::TestParamInfo<Failure>& info) { return std::string(info.param.name); });

// A listed game sent from REPLAYS goes without a session, to the open list.
TEST_F(BoardGame, ATableEntrySentFromReplaysGoesToTheOpenList) {
    gameOptions.boardPlay = false;  // a game not played for the board
    Driver driver;
    HeadlessSetFrameHook(drive, &driver);
    askBoardForGame();
    // Nothing is sent for it: leave the score screen at once.
    HeadlessSetFrameHook([](uint32_t n, void*) {
        HeadlessReleaseAllKeys();
        if (input.replayFrame > 30000) frameState.returnToTitle = true;
        if (n % 30 == 0) HeadlessSetKey(KEY_Z, true);
    }, nullptr);
    runRecordedGame();
    HeadlessSetFrameHook(nullptr, nullptr);
    frameState.returnToTitle = false;
    ASSERT_TRUE(isValidDateText(scores.scoreTable[0].dateText));
    ASSERT_GT(startFakeBoard(FakeBoardConfig{}), 0);
    setBoardAddressForRun(fakeBoardAddress());
    EXPECT_EQ(fakeBoardSessionsDealt(), 0);

    BoardSend send;
    std::string reason;
    ASSERT_TRUE(sendTableEntry(0, send, reason)) << reason;
    const uint32_t began = NetClockMs();
    while ((send.stage == BoardSend::Sending || send.stage == BoardSend::Waiting) && NetClockMs() - began < 20000)
        stepBoardSend(send);
    EXPECT_EQ(send.stage, BoardSend::Verified) << send.line;
    EXPECT_EQ(send.line, "Verified, not ranked: no session: the open list");
    const std::vector<FakeUpload> uploads = fakeBoardUploads();
    ASSERT_EQ(uploads.size(), 1u);
    EXPECT_EQ(uploads[0].session, "");
    EXPECT_EQ(uploads[0].token, "");
    SharedReplay sent;
    ASSERT_TRUE(decodeSharedReplay(uploads[0].bytes.data(), uploads[0].bytes.size(), sent, reason)) << reason;
    EXPECT_EQ(sent.score, guardedGet(scores.scoreTable[0].score));
    EXPECT_EQ(verifySharedReplay(sent).status, Verified);
    dropBoardSend(send);
}
}  // namespace
