// The real game played headless against the real board on loopback: the
// board's own request handlers on a SQLite store in a temporary folder,
// behind a cpp-httplib listener in this process whose clock the test moves,
// and a separate `torvane-board work` process that verifies what is queued
// in its sandbox. START asks the board for a session, the game is played on
// the dealt seed and sent from its score screen; the worker verifies it.
// Shown: a game sent in its time ranks with the game's score; the same kind
// of game arriving sooner than it could have been played, or hours late, is
// verified and not ranked, with the board's reason on the score screen and
// on the entry's page; a second game sent with a session already used is
// not ranked either. The clock: 31 ms pass on the board for every frame the
// game plays (the pace of a game played live; frames shown while waiting on
// the network do not count, so the cases do not hang on the machine's
// load), scaled or shifted per case.
#include <fcntl.h>
#include <httplib.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

#include "actors/motion.h"
#include "board/api.h"
#include "board/data_sets.h"
#include "board/sessions.h"
#include "board/store.h"
#include "build_config.h"
#include "gameplay/block_field.h"
#include "gameplay/play_state.h"
#include "gameplay/state_checks.h"
#include "kit/kit.h"
#include "kit/kit_headless.h"
#include "records/board_player.h"
#include "records/protected_file.h"
#include "records/replay.h"
#include "records/scores.h"
#include "shell/board_client.h"
#include "shell/board_game.h"
#include "shell/options.h"
#include "shell/score_screens.h"
#include "spine/frame_service.h"
#include "spine/input.h"
#include "spine/presentation.h"
#include "tests/support/careful_player.h"
#include "tests/support/packed_game.h"

namespace {
namespace fs = std::filesystem;
using json = nlohmann::json;

constexpr int64_t kT0 = 1800000000000;   // the board's clock at the first request (ms since the epoch)
constexpr int64_t kFrameMs = 31;         // a frame at full speed
constexpr int64_t kHourMs = 3600000;

std::string envOr(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

// ---- The board's clock ---------------------------------------------------
// Frames played since the board was opened; the clock's rate (num/den) and
// the shift added to uploads only are the case's.
std::atomic<int64_t> framesPlayed{0};
std::atomic<int64_t> clockNum{1}, clockDen{1}, uploadShiftMs{0};

int64_t boardClock(const HttpRequest& request) {
    const int64_t played = framesPlayed.load() * kFrameMs * clockNum.load() / clockDen.load();
    return kT0 + played + (isUploadPath(request.path) ? uploadShiftMs.load() : 0);
}

int64_t steadyNowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// ---- The board: store, handlers, listener --------------------------------
struct Upload {
    std::string session;  // X-Torvane-Session as sent
    int status = 0;
    int64_t entryId = 0;
};

std::mutex boardLock;
std::string firstSessionReply;   // the body of the first session dealt
bool replayFirstSession = false; // answer every later POST /api/sessions with it
std::vector<Upload> uploads;
int sessionsAsked = 0;

HttpRequest requestFrom(const httplib::Request& req) {
    HttpRequest r;
    r.method = req.method;
    r.path = req.path;
    const size_t q = req.target.find('?');
    if (q != std::string::npos) r.query = req.target.substr(q + 1);
    for (const auto& [name, value] : req.headers) {
        std::string lower = name;
        for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        if (lower == "remote_addr" || lower == "remote_port" || lower == "local_addr" || lower == "local_port")
            continue;
        r.headers.emplace_back(std::move(lower), value);
    }
    r.body = req.body;
    r.clientAddress = "127.0.0.1";
    r.nowMs = boardClock(r);
    r.steadyMs = steadyNowMs();
    return r;
}

void replyInto(const HttpReply& reply, httplib::Response& res) {
    res.status = reply.status;
    std::string type = "text/plain";
    for (const auto& [name, value] : reply.headers) {
        if (name == "Content-Type")
            type = value;
        else
            res.set_header(name.c_str(), value);
    }
    res.set_content(reply.body, type.c_str());
}

class RealBoard : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        const std::string dir = envOr("WHOLE_GAME_DIR");
        if (dir.empty() || !fs::exists(dir + "/data/res.am") || !servedDataSets().empty()) return;  // SetUp says so
        std::string error;
        ASSERT_TRUE(loadDataSets({dir}, error)) << error;
    }

    void SetUp() override {
        gameDir_ = envOr("WHOLE_GAME_DIR");
        ASSERT_FALSE(gameDir_.empty()) << "WHOLE_GAME_DIR is set by ctest";
        ASSERT_TRUE(fs::exists(gameDir_ + "/data/res.am")) << "no packed data set in " << gameDir_;
        ASSERT_FALSE(servedDataSets().empty());
        const std::string program = envOr("TORVANE_GAME_DIR") + "/torvane-board";
        ASSERT_TRUE(fs::exists(program)) << program;

        // The board's folder: its database and the server secret, made here.
        folder_ = fs::absolute("board-run");
        fs::remove_all(folder_);
        fs::create_directories(folder_);
        const std::string secretPath = (folder_ / "secret").string();
        {
            std::ifstream random("/dev/urandom", std::ios::binary);
            char bytes[32];
            ASSERT_TRUE(random.read(bytes, sizeof bytes));
            std::string hex;
            for (unsigned char b : bytes) hex += "0123456789abcdef"[b >> 4], hex += "0123456789abcdef"[b & 15];
            const int fd = ::open(secretPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            ASSERT_GE(fd, 0);
            ASSERT_EQ(::write(fd, hex.data(), hex.size()), static_cast<ssize_t>(hex.size()));
            ::close(fd);
        }
        std::string secret;
        {
            std::ifstream in(secretPath);
            std::getline(in, secret);
        }
        ASSERT_EQ(secret.size(), 64u);

        framesPlayed = 0;
        clockNum = 1;
        clockDen = 1;
        uploadShiftMs = 0;
        {
            std::lock_guard<std::mutex> hold(boardLock);
            firstSessionReply.clear();
            replayFirstSession = false;
            uploads.clear();
            sessionsAsked = 0;
        }
        dbUrl_ = "sqlite:" + (folder_ / "board.db").string();
        std::string error;
        store_ = openStore(dbUrl_, error);
        ASSERT_NE(store_, nullptr) << error;
        ASSERT_TRUE(migrateStore(store_, error)) << error;
        setStoreSecret(store_, secret);
        std::fill(secret.begin(), secret.end(), '\0');
        ASSERT_TRUE(openSeasons(store_, kRulesVersion, {servedDataSets()[0].digestHex}, kT0 - 5000, error)) << error;
        BoardLimits limits;  // the game polls its entry; no bucket should stop it here
        limits.burst = 1000;
        limits.uploadBurst = 100;
        initBoardService(service_, store_, limits, "", kT0);
        serviceOpen_ = true;
        startListener();
        ASSERT_GT(port_, 0);
        startWorker(program);
        ASSERT_GT(worker_, 0);

        // The game, headless, on the same data set, for the board.
        ASSERT_TRUE(linkPackedData((gameDir_ + "/data/res.am").c_str()));
        ASSERT_TRUE(startPackedGame({.measureOnly = true}));
        kitOpen_ = true;
        presentation = PresentationOptions();
        gameOptions = GameOptions();
        gameOptions.boardPlay = true;
        resetBoardPlayer();
        ASSERT_TRUE(keepBoardPlayerName("TESTER"));
        setBoardAddressForRun("http://127.0.0.1:" + std::to_string(port_));
    }

    void TearDown() override {
        HeadlessSetFrameHook(nullptr, nullptr);
        if (kitOpen_) {
            setBoardAddressForRun("");
            stopPackedGame();
        }
        if (worker_ > 0) {
            ::kill(worker_, SIGTERM);
            int status = 0;
            bool ended = false;
            for (int k = 0; k < 250 && !ended; ++k) {  // 5 s, then it is killed
                ended = ::waitpid(worker_, &status, WNOHANG) == worker_;
                if (!ended) std::this_thread::sleep_for(std::chrono::milliseconds(20));
            }
            if (!ended) {
                ::kill(worker_, SIGKILL);
                ::waitpid(worker_, &status, 0);
            }
            EXPECT_TRUE(ended && WIFEXITED(status) && WEXITSTATUS(status) == 0)
                << "the worker did not stop cleanly on SIGTERM; its log:\n" << workerLog();
        }
        if (server_) {
            server_->stop();
            serving_.join();
        }
        if (serviceOpen_) finishBoardService(service_);
        closeStore(store_);
    }

    void startListener() {
        server_ = std::make_unique<httplib::Server>();
        auto handle = [this](const httplib::Request& req, httplib::Response& res) {
            HttpRequest request = requestFrom(req);
            if (request.method == "POST" && request.path == "/api/sessions") {
                std::lock_guard<std::mutex> hold(boardLock);
                ++sessionsAsked;
                if (replayFirstSession && !firstSessionReply.empty()) {  // a client reusing its session
                    res.status = 201;
                    res.set_content(firstSessionReply, "application/json");
                    return;
                }
            }
            HttpReply reply;
            if (admitRequestHead(service_, request, reply)) reply = handleBoardRequest(service_, request);
            std::lock_guard<std::mutex> hold(boardLock);
            if (request.method == "POST" && request.path == "/api/sessions" && reply.status == 201 &&
                firstSessionReply.empty())
                firstSessionReply = reply.body;
            if (isUploadPath(request.path) && request.method == "POST") {
                Upload up;
                const std::string* session = findHeader(request, "x-torvane-session");
                up.session = session ? *session : "";
                up.status = reply.status;
                const json body = json::parse(reply.body, nullptr, false);
                if (body.is_object() && body.contains("id")) up.entryId = body["id"].get<int64_t>();
                uploads.push_back(up);
            }
            replyInto(reply, res);
        };
        server_->Get(".*", handle);
        server_->Post(".*", handle);
        server_->Put(".*", handle);
        server_->Delete(".*", handle);
        port_ = server_->bind_to_any_port("127.0.0.1");
        if (port_ <= 0) return;
        serving_ = std::thread([this] { server_->listen_after_bind(); });
        for (int k = 0; k < 250 && !server_->is_running(); ++k)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }

    void startWorker(const std::string& program) {
        const std::string log = (folder_ / "worker.log").string();
        std::vector<std::string> args = {program, "work", "--db", dbUrl_, "--data", gameDir_, "--idle-ms", "50"};
        const pid_t parent = ::getpid();
        worker_ = ::fork();
        if (worker_ == 0) {
            // Ends with the test, even one that crashes before its TearDown.
            ::prctl(PR_SET_PDEATHSIG, SIGTERM);
            if (::getppid() != parent) _exit(127);
            const int fd = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            if (fd >= 0) ::dup2(fd, 1), ::dup2(fd, 2);
            std::vector<char*> argv;
            for (std::string& a : args) argv.push_back(a.data());
            argv.push_back(nullptr);
            ::execv(argv[0], argv.data());
            _exit(127);
        }
    }

    std::string workerLog() const {
        std::ifstream in(folder_ / "worker.log");
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    json get(const std::string& target) {
        HttpRequest request;
        request.method = "GET";
        const size_t q = target.find('?');
        request.path = target.substr(0, q);
        if (q != std::string::npos) request.query = target.substr(q + 1);
        request.clientAddress = "127.0.0.1";
        request.nowMs = boardClock(request);
        request.steadyMs = steadyNowMs();
        HttpReply reply;
        if (admitRequestHead(service_, request, reply)) reply = handleBoardRequest(service_, request);
        EXPECT_EQ(reply.status, 200) << target << ": " << reply.body;
        return json::parse(reply.body, nullptr, false);
    }

    std::string page(const std::string& path) {
        HttpRequest request;
        request.method = "GET";
        request.path = path;
        request.clientAddress = "127.0.0.1";
        request.nowMs = boardClock(request);
        request.steadyMs = steadyNowMs();
        HttpReply reply;
        if (admitRequestHead(service_, request, reply)) reply = handleBoardRequest(service_, request);
        EXPECT_EQ(reply.status, 200) << path;
        return reply.body;
    }

    std::vector<Upload> uploadsSeen() {
        std::lock_guard<std::mutex> hold(boardLock);
        return uploads;
    }

    fs::path folder_;
    std::string gameDir_, dbUrl_;
    Store* store_ = nullptr;
    BoardService service_;
    bool serviceOpen_ = false, kitOpen_ = false;
    std::unique_ptr<httplib::Server> server_;
    std::thread serving_;
    int port_ = 0;
    pid_t worker_ = 0;
};

// ---- The player ----------------------------------------------------------
// Presses Z for a frame every 30 frames through the opening scene; from the
// game's frame `steerFrom` to `steerUntil` the careful player
// (tests/support) steers and scores; then Z every 30 frames again, which
// lifts too little to keep the drifter up, so the game ends by falling. On
// the score screen Z once the send has come to an end (or after 60 s of
// real time, to fail rather than hang). Every frame the game plays moves
// the board's clock.
struct Driver {
    uint32_t steerFrom = 1000, steerUntil = 2500;
    uint32_t scoreScreenSince = 0;
    int64_t lastFrame = 0;
};

void drive(uint32_t presented, void* user) {
    auto& d = *static_cast<Driver*>(user);
    const int64_t frame = input.replayFrame;
    if (frame > d.lastFrame) framesPlayed += frame - d.lastFrame;
    d.lastFrame = frame;
    HeadlessReleaseAllKeys();
    const BoardSend& send = lastBoardSend();
    const bool ended = send.stage == BoardSend::Verified || send.stage == BoardSend::Refused ||
                       send.stage == BoardSend::Failed;
    if (send.stage != BoardSend::Idle && d.scoreScreenSince == 0) d.scoreScreenSince = NetClockMs();
    if (send.stage != BoardSend::Idle) {
        if ((ended || NetClockMs() - d.scoreScreenSince > 60000) && presented % 2 == 0) HeadlessSetKey(KEY_Z, true);
        return;
    }
    if (input.replayFrame > 30000) frameState.returnToTitle = true;  // a game that never ends fails
    if (input.replayFrame >= d.steerFrom && input.replayFrame < d.steerUntil && world.blockField &&
        world.blockField->cells) {
        carefulPlayer();
        return;
    }
    if (presented % 30 == 0) HeadlessSetKey(KEY_Z, true);
}

GameOutcome playForTheBoard(uint32_t steerUntil) {
    Driver driver;
    driver.steerUntil = steerUntil;
    HeadlessSetFrameHook(drive, &driver);
    askBoardForGame();
    const GameOutcome outcome = runRecordedGame();
    HeadlessSetFrameHook(nullptr, nullptr);
    frameState.returnToTitle = false;
    return outcome;
}

// ---- The cases -------------------------------------------------------------
struct Timing {
    const char* name;
    int64_t num, den;      // the board's clock runs at num/den of the game's pace
    int64_t shiftMs;       // and uploads arrive this much later besides
    const char* listing;   // the entry's listing once verified
    const char* line;      // the score screen's line starts so
    const char* unranked;  // the entry's unranked reason starts so ("" ranked)
};

class SessionTiming : public RealBoard, public ::testing::WithParamInterface<Timing> {};

TEST_P(SessionTiming, TheBoardRanksOnlyAGameThatArrivesInItsTime) {
    const Timing& c = GetParam();
    clockNum = c.num;
    clockDen = c.den;
    uploadShiftMs = c.shiftMs;
    const GameOutcome played = playForTheBoard(2500);
    std::printf("the game: %u frames, score %d\n", played.frames, played.score);
    ASSERT_GT(played.frames, 100u);
    ASSERT_GT(played.score, 0) << "a game that scores, so that the board's score is checked against something";

    // The game had its session and sent its game once, with it.
    EXPECT_EQ(lastUnrankedLine(), "");
    const std::vector<Upload> sent = uploadsSeen();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].status, 202);
    EXPECT_EQ(sent[0].session.size(), 32u) << "sent with the board's session";
    ASSERT_GT(sent[0].entryId, 0);

    // The score screen's last line is the board's word on it.
    EXPECT_EQ(lastBoardSend().stage, BoardSend::Verified) << lastBoardSend().line << "\nworker:\n" << workerLog();
    EXPECT_EQ(lastBoardSend().line.rfind(c.line, 0), 0u) << lastBoardSend().line;

    // The board's entry: verified by the worker, with the game's own result.
    const std::string id = std::to_string(sent[0].entryId);
    const json e = get("/api/entries/" + id);
    ASSERT_TRUE(e.is_object());
    EXPECT_EQ(e["status"], "verified") << e.dump();
    EXPECT_GT(e["verifiedMs"].get<int64_t>(), 0);
    EXPECT_TRUE(e["session"].get<bool>());
    EXPECT_EQ(e["name"], "TESTER");
    ASSERT_TRUE(e["played"].is_object());
    EXPECT_EQ(e["played"]["score"], played.score);
    EXPECT_EQ(e["played"]["frames"], played.frames);
    EXPECT_EQ(e["listing"], c.listing);
    const std::string why = e["unrankedReason"];
    const json board = get("/api/boards/" + std::to_string(e["season"].get<int64_t>()));
    if (*c.unranked == 0) {
        EXPECT_EQ(why, "");
        EXPECT_TRUE(e["ranked"].get<bool>());
        EXPECT_EQ(e["rank"], 1);
        EXPECT_EQ(lastBoardSend().line, "Verified: rank 1 (entry " + id + ")");
        ASSERT_EQ(board["total"], 1) << board.dump();
        EXPECT_EQ(board["entries"][0]["id"], sent[0].entryId);
        EXPECT_EQ(board["entries"][0]["score"], played.score);
        EXPECT_EQ(board["entries"][0]["name"], "TESTER");
        EXPECT_EQ(board["entries"][0]["rank"], 1);
    } else {
        EXPECT_EQ(why.rfind(c.unranked, 0), 0u) << why;
        EXPECT_FALSE(e["ranked"].get<bool>());
        EXPECT_EQ(e["rank"], 0);
        EXPECT_EQ(board["total"], 0) << board.dump();
        // The same reason on the score screen and on the entry's page.
        EXPECT_EQ(lastBoardSend().line, "Verified, not ranked: " + why);
        EXPECT_NE(page("/entries/" + id).find("id=\"unranked\">" + why.substr(0, why.find('\''))), std::string::npos);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SessionTiming,
    ::testing::Values(
        // Played live: the board saw the game's own time pass.
        Timing{"InItsTime", 1, 1, 0, "ranked", "Verified: rank 1 (entry ", ""},
        // The board saw half of it pass: made twice as fast as it plays.
        Timing{"TooSoon", 1, 2, 0, "unranked", "Verified, not ranked: sent too soon: ", "sent too soon: "},
        // Sent three hours after its session began: time to build it frame by frame.
        Timing{"TooLate", 1, 1, 3 * kHourMs, "unranked", "Verified, not ranked: sent too late: ", "sent too late: "}),
    [](const ::testing::TestParamInfo<Timing>& info) { return std::string(info.param.name); });

// A client that keeps its session and sends a second game with it: the board
// verifies the second and does not rank it; the first keeps its rank.
TEST_F(RealBoard, ASecondGameSentWithAUsedSessionIsNotRanked) {
    const GameOutcome first = playForTheBoard(2500);
    ASSERT_GT(first.score, 0);
    ASSERT_EQ(lastBoardSend().stage, BoardSend::Verified) << lastBoardSend().line << "\nworker:\n" << workerLog();
    ASSERT_EQ(lastBoardSend().line.rfind("Verified: rank 1", 0), 0u) << lastBoardSend().line;
    {
        std::lock_guard<std::mutex> hold(boardLock);
        replayFirstSession = true;
    }
    // Another game (steered for less of it) on the same session's seed and token.
    const GameOutcome second = playForTheBoard(1800);
    ASSERT_GT(second.frames, 100u);

    const std::vector<Upload> sent = uploadsSeen();
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0].session, sent[1].session);
    EXPECT_EQ(sent[1].status, 202) << "accepted: another game, not a copy of the first";
    const std::string firstId = std::to_string(sent[0].entryId), secondId = std::to_string(sent[1].entryId);
    const std::string used = "this session was used already by entry " + firstId + ": one upload per session";
    EXPECT_EQ(lastBoardSend().stage, BoardSend::Verified) << lastBoardSend().line;
    EXPECT_EQ(lastBoardSend().line, "Verified, not ranked: " + used);

    const json e2 = get("/api/entries/" + secondId);
    EXPECT_EQ(e2["status"], "verified") << e2.dump();
    EXPECT_EQ(e2["played"]["score"], second.score);
    EXPECT_FALSE(e2["ranked"].get<bool>());
    EXPECT_EQ(e2["unrankedReason"], used);
    const json e1 = get("/api/entries/" + firstId);
    EXPECT_TRUE(e1["ranked"].get<bool>());
    EXPECT_EQ(e1["rank"], 1);
    EXPECT_EQ(e1["played"]["score"], first.score);
    const json board = get("/api/boards/" + std::to_string(e1["season"].get<int64_t>()));
    ASSERT_EQ(board["total"], 1) << board.dump();
    EXPECT_EQ(board["entries"][0]["id"], sent[0].entryId);
}
}  // namespace
