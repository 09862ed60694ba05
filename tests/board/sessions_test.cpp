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
// Games taken over from a watched replay (a version 3 file) are kept and
// verified like any other, listed apart with their frame, and never ranked,
// even sent in time in a session that holds and on a board that ranks
// games without one. A whole game sent without a session goes on the open
// list, or ranks on a board started with --rank-without-sessions.
TEST_F(Sessions, TakeOverGamesApartAndSessionlessGamesByTheBoardsRule) {
    struct Case {
        const char* what;
        bool rankWithoutSessions;  // the board's option
        bool inSession;            // sent in time in a session it was dealt
        bool takenOver;            // written as a game taken over at a frame
        const char* listing;
        const char* unranked;      // start of the reason ("" ranked)
    } cases[] = {
        {"taken over, in a session", false, true, true, "takeover", "taken over from a watched replay at replay frame "},
        {"taken over, no session", false, false, true, "takeover", "taken over from a watched replay at replay frame "},
        {"taken over, open board", true, false, true, "takeover", "taken over from a watched replay at replay frame "},
        {"taken over, open board, session", true, true, true, "takeover", "taken over from a watched replay"},
        {"whole game, no session", false, false, false, "open", "sent without a board session"},
        {"whole game, no session, open board", true, false, false, "ranked", ""},
        {"whole game, session, open board", true, true, false, "ranked", ""},
    };
    int k = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ++k;
        Board board;
        openBoard(board, "takeover-" + std::to_string(k) + ".db", "a server secret for the test, not a real one");
        board.service.rankWithoutSessions = c.rankWithoutSessions;
        const int64_t clock = kT0 + 1000;
        HttpReply dealt = send(board, "POST", "/api/sessions", clock);
        ASSERT_EQ(dealt.status, 201) << dealt.body;
        const json session = jsonOf(dealt);
        SharedReplay game;
        std::string file = gameFile(session["seed"].get<int32_t>(), 70 + k, 100, game);
        ASSERT_FALSE(file.empty());
        uint32_t takeOver = 0;
        if (c.takenOver) {
            // Taken over at the frame of a record halfway through: the
            // watched replay's presses before it, the player's from it.
            takeOver = game.records[game.records.size() / 2].frame;
            ASSERT_GT(takeOver, 0u);
            game.takeOverFrame = takeOver;
            std::vector<uint8_t> bytes;
            std::string reason;
            ASSERT_TRUE(encodeSharedReplay(game, bytes, reason)) << reason;
            ASSERT_EQ(bytes[4], kShareTakeOverVersion);
            file.assign(bytes.begin(), bytes.end());
        }
        HttpHeaders headers;
        if (c.inSession) headers = {{"x-torvane-session", session["session"]}, {"x-torvane-token", session["token"]}};
        HttpReply sent =
            send(board, "POST", "/api/replays", clock + sessionWindow(game.frames, 100).playMs, file, headers);
        ASSERT_EQ(sent.status, 202) << sent.body;
        const int64_t id = jsonOf(sent)["id"];
        verifyQueued(board.store);

        const json e = jsonOf(send(board, "GET", "/api/entries/" + std::to_string(id), clock));
        EXPECT_EQ(e["status"], "verified") << e["reason"];
        EXPECT_EQ(e["listing"], c.listing);
        EXPECT_EQ(e["ranked"], std::string(c.listing) == "ranked");
        const std::string why = e["unrankedReason"];
        const std::string season = std::to_string(e["season"].get<int64_t>());
        const json ranked = jsonOf(send(board, "GET", "/api/boards/" + season, clock));
        const json apart = jsonOf(send(board, "GET", "/api/boards/" + season + "/takeover", clock));
        const HttpReply entryPage = send(board, "GET", "/entries/" + std::to_string(id), clock);
        if (*c.unranked) {
            EXPECT_EQ(why.rfind(c.unranked, 0), 0u) << why;
            EXPECT_EQ(e["rank"], 0);
            EXPECT_EQ(ranked["total"], 0) << ranked.dump();
        } else {
            EXPECT_EQ(why, "");
            EXPECT_EQ(e["rank"], 1);
            ASSERT_EQ(ranked["total"], 1) << ranked.dump();
            EXPECT_EQ(ranked["entries"][0]["id"], id);
        }
        if (c.takenOver) {
            EXPECT_EQ(e["takeover"], takeOver);
            EXPECT_EQ(e["claimed"]["takeover"], takeOver);
            EXPECT_EQ(why, "taken over from a watched replay at replay frame " + std::to_string(takeOver) +
                               ": listed apart, never ranked");
            ASSERT_EQ(apart["total"], 1) << apart.dump();
            EXPECT_EQ(apart["listing"], "takeover");
            EXPECT_EQ(apart["entries"][0]["id"], id);
            EXPECT_EQ(apart["entries"][0]["takeover"], takeOver);
            EXPECT_EQ(apart["entries"][0]["rank"], 0);
            // The board page's take-over list and the entry page show the frame.
            const HttpReply page = send(board, "GET", "/boards/" + season + "?listing=takeover", clock);
            EXPECT_NE(page.body.find("id=\"takeover-note\""), std::string::npos);
            EXPECT_NE(page.body.find("data-entry=\"" + std::to_string(id) + "\""), std::string::npos);
            EXPECT_NE(page.body.find("replay frame " + std::to_string(takeOver) + "<"), std::string::npos);
            EXPECT_NE(entryPage.body.find("id=\"takeover\">taken over from a watched replay at replay frame " +
                                          std::to_string(takeOver) + "<"),
                      std::string::npos);
        } else {
            EXPECT_TRUE(e["takeover"].is_null());
            EXPECT_EQ(apart["total"], 0) << apart.dump();
            EXPECT_EQ(entryPage.body.find("id=\"takeover\""), std::string::npos);
        }
        closeBoard(board);
    }
}

// Sessions past their use are deleted, on the injected clock: one dealt
// longer ago than the latest bound of any game is gone, used or not; one
// just inside it stays and still takes its upload.
TEST_F(Sessions, SessionsPastTheLatestBoundAreDeleted) {
    Board board;
    openBoard(board, "pruned.db", "a server secret for the test, not a real one");
    const int64_t bound = sessionLateBoundMs();
    struct Case {
        const char* what;
        int64_t dealtAgo;  // before the sweep
        bool used;         // an upload used it before the sweep
        bool kept;
    } cases[] = {
        {"unused, just past the bound", bound + 1, false, false},
        {"used, past the bound", bound + 3600000, true, false},
        {"unused, at the bound", bound, false, true},
        {"used, an hour old", 3600000, true, true},
        {"unused, new", 0, false, true},
    };
    const int64_t sweep = kT0 + 2 * bound + 7200000;
    std::map<std::string, json> dealtOf;
    int k = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        HttpReply dealt = send(board, "POST", "/api/sessions", sweep - c.dealtAgo);
        ASSERT_EQ(dealt.status, 201) << dealt.body;
        dealtOf[c.what] = jsonOf(dealt);
        if (!c.used) continue;
        SharedReplay game;
        const std::string file = gameFile(dealtOf[c.what]["seed"].get<int32_t>(), 90 + ++k, 100, game);
        ASSERT_FALSE(file.empty());
        HttpReply sent = send(board, "POST", "/api/replays", sweep - c.dealtAgo + sessionWindow(game.frames, 100).playMs,
                              file, {{"x-torvane-session", dealtOf[c.what]["session"]},
                                     {"x-torvane-token", dealtOf[c.what]["token"]}});
        ASSERT_EQ(sent.status, 202) << sent.body;
    }
    EXPECT_EQ(pruneSessions(board.store, sweep), 2);
    EXPECT_EQ(pruneSessions(board.store, sweep), 0) << "a second sweep finds none";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SessionRow row;
        EXPECT_EQ(getSession(board.store, dealtOf[c.what]["session"], row), c.kept);
    }
    // The kept unused session still takes its game; a deleted one is no
    // session of this board.
    for (const char* what : {"unused, new", "unused, just past the bound"}) {
        SCOPED_TRACE(what);
        const json& session = dealtOf[what];
        SharedReplay game;
        const std::string file = gameFile(session["seed"].get<int32_t>(), 99 + ++k, 100, game);
        ASSERT_FALSE(file.empty());
        UploadRequest upload;
        const std::string id = session["session"], token = session["token"];
        judgeSessionUpload(board.store, &id, &token, game, sweep + sessionWindow(game.frames, 100).playMs, upload);
        if (std::string(what) == "unused, new") {
            EXPECT_TRUE(upload.claimSession);
            EXPECT_EQ(upload.unrankedReason, "");
        } else {
            EXPECT_FALSE(upload.claimSession);
            EXPECT_EQ(upload.unrankedReason.rfind("there is no such session on this board", 0), 0u)
                << upload.unrankedReason;
        }
    }
    closeBoard(board);
}

// No game's window ends after the latest bound, whatever its length (up to
// the longest a file may claim) and speed.
TEST(SessionWindow, NoWindowEndsAfterTheLatestBound) {
    const int64_t bound = sessionLateBoundMs();
    for (uint32_t frames : {0u, 1u, 10000u, 500000u, kShareMaxPlayFrames})
        for (int32_t speed : {60, 70, 80, 90, 100}) {
            EXPECT_LE(sessionWindow(frames, speed).latestMs, bound) << frames << " frames at " << speed << "%";
        }
    EXPECT_EQ(sessionWindow(kShareMaxPlayFrames, 60).latestMs, bound) << "the bound is a real window's";
    EXPECT_GT(bound, 22 * 3600000LL);
    EXPECT_LT(bound, 23 * 3600000LL);
}
}  // namespace
