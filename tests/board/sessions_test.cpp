// Board sessions through the board's request handlers, on the whole-game
// data set, with the request clock injected (no waiting): games made on the
// seed the board dealt, sent too soon, just in time, at their play time,
// just before and after the late bound, slowed, with a bad token, a used
// token, another seed and no session, then verified in the sandbox: only
// the games whose session held rank; the others are verified, listed apart,
// and say why. Also: no server secret, no sessions.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "board/api.h"
#include "board/data_sets.h"
#include "board/sandbox.h"
#include "board/sessions.h"
#include "board/store.h"
#include "gameplay/state_checks.h"
#include "records/share_file.h"
#include "shell/shared_replays.h"
#include "spine/input.h"

namespace {
namespace fs = std::filesystem;
using json = nlohmann::json;

constexpr int64_t kT0 = 1800000000000;  // the injected clock's start (ms since the epoch)

std::string wholeGameDir() {
    const char* dir = std::getenv("WHOLE_GAME_DIR");
    return dir ? dir : "";
}

struct Board {
    Store* store = nullptr;
    BoardService service;
};

// A board on a fresh SQLite file serving the whole game's data set.
void openBoard(Board& board, const std::string& file, const std::string& secret) {
    for (const char* suffix : {"", "-wal", "-shm"}) std::remove((file + suffix).c_str());
    std::string error;
    board.store = openStore("sqlite:" + file, error);
    ASSERT_NE(board.store, nullptr) << error;
    ASSERT_TRUE(migrateStore(board.store, error)) << error;
    if (!secret.empty()) setStoreSecret(board.store, secret);
    ASSERT_FALSE(servedDataSets().empty());
    ASSERT_TRUE(openSeasons(board.store, kRulesVersion, {servedDataSets()[0].digestHex}, kT0 - 5000, error)) << error;
    BoardLimits limits;
    limits.uploadBurst = 200;
    limits.burst = 1000;
    limits.maxQueuedPerAddress = 100;
    initBoardService(board.service, board.store, limits, "", kT0);
}

void closeBoard(Board& board) {
    finishBoardService(board.service);
    closeStore(board.store);
}

HttpReply send(Board& board, const std::string& method, const std::string& target, int64_t nowMs,
               const std::string& body = "", const HttpHeaders& headers = {}) {
    HttpRequest request;
    request.method = method;
    const size_t q = target.find('?');
    request.path = target.substr(0, q);
    if (q != std::string::npos) request.query = target.substr(q + 1);
    request.headers = headers;
    request.headers.emplace_back("content-length", std::to_string(body.size()));
    request.body = body;
    request.clientAddress = "127.0.0.1";
    request.nowMs = nowMs;
    request.steadyMs = nowMs - kT0;
    HttpReply refusal;
    if (!admitRequestHead(board.service, request, refusal)) return refusal;
    return handleBoardRequest(board.service, request);
}

json jsonOf(const HttpReply& reply) { return json::parse(reply.body, nullptr, false); }

bool share(int32_t seed, const std::vector<ReplayRecord>& records, size_t count, SharedReplay& out) {
    out = SharedReplay{};
    std::memcpy(out.date, "2026_12_18_02_00_00", 20);
    std::string reason;
    return shareRecordedGame(seed, records.data(), static_cast<int32_t>(count), out, reason);
}

// A short whole game on `seed` that presses nothing but lift: held for
// `period` frames, let go for as long, over and over, until the drifter is
// lost (a minute or two), with no record past the end (the fewest records
// that play the same game); made shareable on the data set in use, marked
// as played at `speed`.
std::string gameFile(int32_t seed, uint32_t period, int32_t speed, SharedReplay& out) {
    std::vector<ReplayRecord> records;
    for (uint32_t f = 10; f < 40000; f += period)
        records.push_back({f, static_cast<int32_t>((f - 10) / period % 2 ? 0 : 1 << ButtonFirst)});
    SharedReplay whole;
    if (!share(seed, records, records.size(), whole)) {
        ADD_FAILURE() << "the lift game on seed " << seed << " does not end";
        return "";
    }
    size_t low = 1, high = records.size();  // the fewest records that play the same game
    while (low < high) {
        const size_t mid = (low + high) / 2;
        SharedReplay cut;
        if (share(seed, records, mid, cut) && cut.frames == whole.frames && cut.score == whole.score &&
            cut.outcome == whole.outcome) {
            high = mid;
        } else {
            low = mid + 1;
        }
    }
    EXPECT_TRUE(share(seed, records, low, out));
    EXPECT_EQ(out.frames, whole.frames);
    std::string reason;
    out.gameSpeed = speed;
    std::vector<uint8_t> bytes;
    EXPECT_TRUE(encodeSharedReplay(out, bytes, reason)) << reason;
    return std::string(bytes.begin(), bytes.end());
}

// Claims and verifies every queued job in the sandbox, as a worker does.
void verifyQueued(Store* store) {
    Job job;
    std::string error;
    while (claimJob(store, "test", kRulesVersion, {servedDataSets()[0].digestHex}, boardNowMs(), 60000, job,
                    error)) {
        const SandboxResult r = verifyInSandbox(job.bytes.data(), job.bytes.size(), SandboxLimits{});
        JobResult result;
        result.outcome = r.verdict == SandboxVerified ? JobVerified : JobRefused;
        result.line = r.line;
        result.frames = r.frames;
        result.score = r.score;
        result.stage = r.stage;
        result.gameOutcome = r.outcome;
        result.startStage = r.startStage;
        result.gameSpeed = r.gameSpeed;
        result.verifyMillis = r.millis > 0 ? r.millis : 1;
        bool held = false;
        ASSERT_TRUE(finishJob(store, job, result, boardNowMs(), held, error)) << error;
        ASSERT_TRUE(held);
    }
    ASSERT_EQ(error, "");
}

class Sessions : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        if (wholeGameDir().empty() || !fs::exists(wholeGameDir() + "/data/res.am")) return;
        std::string error;
        ASSERT_TRUE(loadDataSets({wholeGameDir()}, error)) << error;
    }

    void SetUp() override {
        ASSERT_FALSE(wholeGameDir().empty()) << "WHOLE_GAME_DIR is set by ctest";
        ASSERT_TRUE(fs::exists(wholeGameDir() + "/data/res.am")) << "no packed data set in " << wholeGameDir();
        ASSERT_FALSE(servedDataSets().empty());
    }
};

TEST_F(Sessions, OnlyAGameSentInTimeInTheSessionItWasDealtRanks) {
    Board board;
    openBoard(board, "sessions.db", "a server secret for the test, not a real one");
    // Each case: a session dealt at `dealt`, a game made on its seed (or on
    // another), sent `at` after the deal (relative to the game's window),
    // with the session's token (or a bad one, or none).
    enum When { Earliest, PlayTime, Latest, AtMs };
    struct Case {
        const char* what;
        int32_t speed;
        When when;
        int64_t offsetMs;     // added to the moment `when` names
        const char* token;    // "good", "bad", "none" (no session headers), "reuse" (case 2's session)
        bool otherSeed;
        const char* listing;  // once verified
        const char* unranked; // start of the reason ("" ranked)
    } cases[] = {
        {"too soon by more than the tolerance", 100, Earliest, -1, "good", false, "unranked", "sent too soon: "},
        {"just inside the early bound", 100, Earliest, 0, "good", false, "ranked", ""},
        {"at its play time", 100, PlayTime, 0, "good", false, "ranked", ""},
        {"just inside the late bound", 100, Latest, 0, "good", false, "ranked", ""},
        {"too late", 100, Latest, 1, "good", false, "unranked", "sent too late: "},
        {"slowed: its longer late bound", 80, Latest, 0, "good", false, "slowed", "played at 80% speed"},
        {"slowed: too soon for its speed", 80, AtMs, 0, "good", false, "slowed", "sent too soon: "},
        {"a bad token", 100, PlayTime, 0, "bad", false, "unranked", "the session's token is not the board's"},
        {"a used token", 100, PlayTime, 0, "reuse", false, "unranked", "this session was used already by entry "},
        {"another seed", 100, PlayTime, 0, "good", true, "unranked", "the game's seed "},
        {"no session", 100, PlayTime, 0, "none", false, "open", "sent without a board session"},
    };
    // Games: lift pressed and let go with a period of the case's own (so
    // that a reused session plays another game) until the drifter is lost.
    std::map<std::string, int64_t> entryOf;
    json rankedSession;  // case 3's session, reused by "a used token"
    int64_t clock = kT0;
    int k = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ++k;
        clock += 3600000;  // an hour apart: each case on its own
        HttpReply dealt = send(board, "POST", "/api/sessions", clock);
        ASSERT_EQ(dealt.status, 201) << dealt.body;
        json session = jsonOf(dealt);
        ASSERT_TRUE(session.is_object());
        const int64_t seed = session["seed"];
        EXPECT_GE(seed, 0);
        EXPECT_LT(seed, kSessionSeeds);
        EXPECT_EQ(session["rulesVersion"], kRulesVersion);
        EXPECT_EQ(session["dataDigest"], servedDataSets()[0].digestHex);
        EXPECT_EQ(std::string(session["token"]).size(), 64u);
        if (std::string(c.token) == "reuse") session = rankedSession;
        SharedReplay game;
        const int32_t played = c.otherSeed ? static_cast<int32_t>((session["seed"].get<int64_t>() + 1) % kSessionSeeds)
                                           : session["seed"].get<int32_t>();
        const std::string file = gameFile(played, 60 + k, c.speed, game);
        ASSERT_FALSE(file.empty());
        ASSERT_GT(game.frames, 100u);
        if (k == 1) std::printf("a case's game: %u frames, score %d, %s\n", game.frames, game.score,
                                shareOutcomeName(game.outcome));
        const SessionWindow window = sessionWindow(game.frames, c.speed);
        int64_t at = c.when == Earliest ? window.earliestMs
                     : c.when == PlayTime ? window.playMs
                     : c.when == Latest   ? window.latestMs
                                          : sessionWindow(game.frames, 100).playMs;
        at += c.offsetMs;
        HttpHeaders headers;
        if (std::string(c.token) != "none") {
            std::string token = session["token"];
            if (std::string(c.token) == "bad") token[10] = token[10] == '0' ? '1' : '0';
            headers = {{"x-torvane-session", session["session"]}, {"x-torvane-token", token}};
        }
        HttpReply sent = send(board, "POST", "/api/replays", clock + at, file, headers);
        ASSERT_EQ(sent.status, 202) << sent.body;
        entryOf[c.what] = jsonOf(sent)["id"];
        if (k == 3) rankedSession = session;
    }
    verifyQueued(board.store);

    int ranked = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        HttpReply reply = send(board, "GET", "/api/entries/" + std::to_string(entryOf[c.what]), clock);
        ASSERT_EQ(reply.status, 200);
        const json e = jsonOf(reply);
        EXPECT_EQ(e["status"], "verified") << e["reason"];
        EXPECT_EQ(e["listing"], c.listing);
        EXPECT_EQ(e["ranked"], std::string(c.listing) == "ranked");
        const std::string why = e["unrankedReason"];
        if (*c.unranked) {
            EXPECT_EQ(why.rfind(c.unranked, 0), 0u) << why;
            EXPECT_EQ(e["rank"], 0);
            // The reason is on the entry's page too.
            HttpReply page = send(board, "GET", "/entries/" + std::to_string(entryOf[c.what]), clock);
            EXPECT_NE(page.body.find("id=\"unranked\">" + why.substr(0, why.find('\''))), std::string::npos);
        } else {
            EXPECT_EQ(why, "");
            EXPECT_GT(e["rank"].get<int64_t>(), 0);
            ++ranked;
        }
    }
    EXPECT_EQ(ranked, 3);
    // The used session names the entry that used it, and the bad token used nothing up.
    EntryRow reused;
    ASSERT_TRUE(getEntry(board.store, entryOf["a used token"], reused));
    EXPECT_EQ(reused.unrankedReason, "this session was used already by entry " +
                                         std::to_string(entryOf["at its play time"]) + ": one upload per session");
    // The board ranks the three; the open list beside it holds the game sent
    // without a session, and the board page shows it apart.
    const std::string season = std::to_string(jsonOf(send(board, "POST", "/api/sessions", clock))["season"].get<int64_t>());
    json boardJson = jsonOf(send(board, "GET", "/api/boards/" + season, clock));
    EXPECT_EQ(boardJson["total"], 3);
    json open = jsonOf(send(board, "GET", "/api/boards/" + season + "/open", clock));
    ASSERT_EQ(open["total"], 1) << open.dump();
    EXPECT_EQ(open["entries"][0]["id"], entryOf["no session"]);
    EXPECT_EQ(open["listing"], "open");
    HttpReply openPage = send(board, "GET", "/boards/" + season + "?listing=open", clock);
    EXPECT_NE(openPage.body.find("id=\"open-note\""), std::string::npos);
    EXPECT_NE(openPage.body.find("data-entry=\"" + std::to_string(entryOf["no session"]) + "\""),
              std::string::npos);
    closeBoard(board);
}

TEST_F(Sessions, WithoutAServerSecretNoSessionIsDealt) {
    Board board;
    openBoard(board, "no-secret.db", "");
    HttpReply reply = send(board, "POST", "/api/sessions", kT0);
    EXPECT_EQ(reply.status, 503);
    EXPECT_EQ(jsonOf(reply)["reason"], "this board deals no sessions: it was started without a server secret");
    EXPECT_EQ(send(board, "GET", "/api/sessions", kT0).status, 405);
    closeBoard(board);
}

TEST(SessionWindow, BoundsFromFramesAndSpeed) {
    // 10000 frames at 100%: 310 s of play.
    const SessionWindow full = sessionWindow(10000, 100);
    EXPECT_EQ(full.playMs, 310000);
    EXPECT_EQ(full.earliestMs, 310000 - 2000 - 6200);
    EXPECT_EQ(full.latestMs, 465000 + 600000);
    // At 80% the same frames take 387.5 s.
    const SessionWindow slowed = sessionWindow(10000, 80);
    EXPECT_EQ(slowed.playMs, 387500);
    EXPECT_EQ(slowed.latestMs, 581250 + 600000);
    EXPECT_EQ(sessionTimingReason(10000, 100, 301800), "");
    EXPECT_EQ(sessionTimingReason(10000, 100, 301799),
              "sent too soon: 5:01.7 after the session began, and the game plays 5:10.0 at 100% speed (at least 5:01.8)");
    EXPECT_EQ(sessionTimingReason(10000, 100, 1065001).rfind("sent too late: 17:45.0 after", 0), 0u);
}
}  // namespace
