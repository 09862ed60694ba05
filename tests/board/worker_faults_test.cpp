// The verification workers under faults, as separate `torvane-board work`
// processes against one store (SQLite, and PostgreSQL when
// TORVANE_BOARD_PG_URL names one): a worker killed (SIGKILL) in the middle
// of a job leaves it to another, which verifies it once; a worker frozen
// past its lease that comes back finds its result refused, the one result
// standing; workers killed over and over while jobs wait leave none lost;
// three failed tries end as "could not be verified: REASON"; SIGTERM before
// a job is begun hands it back. SQLite's integrity check passes after the
// kills. The replays are real: short practice games and the whole game,
// made here on the whole-game data set.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <deque>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "board/data_sets.h"
#include "board/store.h"
#include "board/store_db.h"
#include "gameplay/state_checks.h"
#include "records/protected_file.h"
#include "records/replay.h"
#include "records/share_file.h"
#include "shell/shared_replays.h"
#include "spine/input.h"
#include "tests/support/whole_game_expected.h"

namespace {
std::string envOr(const char* name, const char* fallback = "") {
    const char* v = std::getenv(name);
    return v ? v : fallback;
}

std::string gameDir() { return envOr("WHOLE_GAME_DIR"); }
std::string boardProgram() { return envOr("TORVANE_GAME_DIR") + "/torvane-board"; }

bool readTableReplay(const std::string& path, int32_t& seed, std::vector<ReplayRecord>& records) {
    struct stat info;
    if (stat(path.c_str(), &info) != 0) return false;
    const long long payload = static_cast<long long>(info.st_size) - kProtectedOverhead;
    if (payload < 4 || (payload - 4) % 8 != 0) return false;
    std::vector<uint8_t> bytes(static_cast<size_t>(payload));
    if (!tryReadProtectedFile(path.c_str(), bytes.data(), static_cast<int32_t>(payload))) return false;
    auto le = [&](size_t at) {
        return uint32_t(bytes[at]) | uint32_t(bytes[at + 1]) << 8 | uint32_t(bytes[at + 2]) << 16 |
               uint32_t(bytes[at + 3]) << 24;
    };
    seed = static_cast<int32_t>(le(0));
    records.resize(static_cast<size_t>((payload - 4) / 8));
    for (size_t k = 0; k < records.size(); ++k)
        records[k] = ReplayRecord{le(4 + 8 * k), static_cast<int32_t>(le(8 + 8 * k))};
    return true;
}

struct Replay {
    SharedReplay shared;
    std::vector<uint8_t> bytes;
};

bool make(int32_t seed, const std::vector<ReplayRecord>& records, int32_t startStage, Replay& out,
          std::string& reason) {
    out.shared = SharedReplay{};
    out.shared.startStage = startStage;
    out.shared.name = "Drill";
    std::memcpy(out.shared.date, "2026_12_18_02_00_00", 20);
    if (!shareRecordedGame(seed, records.data(), static_cast<int32_t>(records.size()), out.shared, reason)) {
        return false;
    }
    return encodeSharedReplay(out.shared, out.bytes, reason);
}

// A worker process; its standard error goes to a file.
struct Worker {
    pid_t pid = 0;
    std::string log;
};

class WorkerFaults : public ::testing::TestWithParam<std::string> {
protected:
    static std::vector<Replay> shortGames;  // practice games from stage 0, no buttons, distinct seeds
    static Replay wholeGame;
    static std::string digestHex;
    static std::string setupError;

    static void SetUpTestSuite() {
        if (gameDir().empty()) {
            setupError = "WHOLE_GAME_DIR is set by ctest";
            return;
        }
        std::string error;
        if (!loadDataSets({gameDir()}, error)) {
            setupError = error;
            return;
        }
        digestHex = servedDataSets()[0].digestHex;
        for (int32_t seed = 1; seed <= 12; ++seed) {
            Replay r;
            if (!make(seed * 7919, {}, 0, r, error)) {
                setupError = "a short game: " + error;
                return;
            }
            shortGames.push_back(r);
        }
        WholeGameExpected expected = wholeGameExpected();
        int32_t seed = 0;
        std::vector<ReplayRecord> records;
        if (!expected.ok || !readTableReplay(expected.replay, seed, records) || !make(seed, records, -1, wholeGame, error)) {
            setupError = "the whole game: " + error;
        }
    }

    void SetUp() override {
        ASSERT_EQ(setupError, "");
        ASSERT_EQ(access(boardProgram().c_str(), X_OK), 0) << boardProgram();
        if (GetParam() == "sqlite") {
            url_ = "sqlite:faults.db";
            for (const char* suffix : {"", "-wal", "-shm"}) std::remove((std::string("faults.db") + suffix).c_str());
        } else {
            url_ = envOr("TORVANE_BOARD_PG_URL");
            ASSERT_FALSE(url_.empty());
            std::string error;
            Db* db = dbOpen(url_, error);
            ASSERT_NE(db, nullptr) << error;
            ASSERT_EQ(dbScript(db, "DROP TABLE IF EXISTS sessions, jobs, replay_files, entries, players, seasons, "
                                   "schema_migrations CASCADE",
                               error),
                      DbOk)
                << error;
            dbClose(db);
        }
        std::string error;
        store_ = openStore(url_, error);
        ASSERT_NE(store_, nullptr) << error;
        ASSERT_TRUE(migrateStore(store_, error)) << error;
        ASSERT_TRUE(openSeasons(store_, kRulesVersion, {digestHex}, boardNowMs(), error)) << error;
    }

    void TearDown() override {
        for (Worker& w : workers_) {
            if (w.pid > 0) {
                kill(w.pid, SIGKILL);
                waitpid(w.pid, nullptr, 0);
            }
        }
        if (store_ && GetParam() == "sqlite") expectIntact();
        closeStore(store_);
    }

    int64_t upload(const Replay& r) {
        UploadRequest request;
        request.bytes = &r.bytes;
        request.replay = &r.shared;
        request.clientAddress = "127.0.0.1";
        request.nowMs = boardNowMs();
        UploadResult result = storeUpload(store_, request);
        EXPECT_EQ(result.outcome, UploadCreated) << result.reason;
        return result.entryId;
    }

    Worker& start(const std::vector<std::string>& extra) {
        Worker w;
        w.log = "worker" + std::to_string(workers_.size()) + ".log";
        std::vector<std::string> args = {boardProgram(), "work", "--db", url_, "--data", gameDir(),
                                         "--lease-seconds", "3", "--wall-ms", "1900", "--idle-ms", "50"};
        args.insert(args.end(), extra.begin(), extra.end());
        w.pid = fork();
        if (w.pid == 0) {
            setpgid(0, 0);  // a group of its own, as a shell's job is
            int fd = open(w.log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            if (fd >= 0) dup2(fd, 2);
            std::vector<char*> argv;
            for (std::string& a : args) argv.push_back(a.data());
            argv.push_back(nullptr);
            execv(argv[0], argv.data());
            _exit(127);
        }
        workers_.push_back(w);
        return workers_.back();
    }

    // The worker's exit status (waits at most `seconds`); -1 if it did not end.
    int waitExit(Worker& w, int seconds) {
        for (int k = 0; k < seconds * 50; ++k) {
            int status = 0;
            if (waitpid(w.pid, &status, WNOHANG) == w.pid) {
                w.pid = 0;
                return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return -1;
    }

    void killWorker(Worker& w, int sig) {
        ASSERT_GT(w.pid, 0);
        kill(w.pid, sig);
        if (sig == SIGKILL) {
            waitpid(w.pid, nullptr, 0);
            w.pid = 0;
        }
    }

    static std::string readLog(const Worker& w) {
        std::ifstream in(w.log);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

    EntryRow entry(int64_t id) {
        EntryRow e;
        EXPECT_TRUE(getEntry(store_, id, e));
        return e;
    }

    // Polls until `done` holds (true) or `seconds` pass (false).
    bool waitFor(const std::function<bool()>& done, int seconds) {
        for (int k = 0; k < seconds * 20; ++k) {
            if (done()) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return done();
    }

    QueueStats stats() {
        QueueStats s;
        EXPECT_TRUE(queueStats(store_, s));
        return s;
    }

    void expectIntact() {
        std::string error;
        Db* db = dbOpen(url_, error);
        ASSERT_NE(db, nullptr) << error;
        std::vector<DbRow> rows;
        ASSERT_EQ(dbRun(db, "PRAGMA integrity_check", {}, &rows, error), DbOk) << error;
        ASSERT_EQ(rows.size(), 1u);
        EXPECT_EQ(rows[0].s(0), "ok");
        dbClose(db);
    }

    std::string url_;
    Store* store_ = nullptr;
    std::deque<Worker> workers_;  // references to its workers stay valid as more start
};

std::vector<Replay> WorkerFaults::shortGames;
Replay WorkerFaults::wholeGame;
std::string WorkerFaults::digestHex;
std::string WorkerFaults::setupError;

std::vector<std::string> backends() {
    std::vector<std::string> out = {"sqlite"};
    if (!envOr("TORVANE_BOARD_PG_URL").empty()) out.push_back("postgresql");
    return out;
}
}  // namespace

TEST_P(WorkerFaults, KilledMidJobAnotherVerifiesItOnce) {
    int64_t id = upload(shortGames[0]);
    Worker& first = start({"--pause-before-verify-ms", "60000"});
    ASSERT_TRUE(waitFor([&] { return entry(id).status == "verifying"; }, 20)) << readLog(first);
    killWorker(first, SIGKILL);
    Worker& second = start({"--jobs", "1"});
    ASSERT_EQ(waitExit(second, 30), 0) << readLog(second);
    EntryRow e = entry(id);
    EXPECT_EQ(e.status, "verified") << e.reason;
    EXPECT_EQ(e.tries, 2);
    EXPECT_EQ(e.listing, "practice");
    EXPECT_EQ(e.line.rfind("verified frames=", 0), 0u) << e.line;
    EXPECT_EQ(e.frames, shortGames[0].shared.frames);
    QueueStats s = stats();
    EXPECT_EQ(s.verified, 1);
    EXPECT_EQ(s.queued + s.verifying + s.refused, 0);
}

TEST_P(WorkerFaults, AFrozenWorkerComesBackToFindTheResultTaken) {
    int64_t id = upload(shortGames[1]);
    Worker& frozen = start({"--pause-before-verify-ms", "1500", "--jobs", "1"});
    ASSERT_TRUE(waitFor([&] { return entry(id).status == "verifying"; }, 20)) << readLog(frozen);
    killWorker(frozen, SIGSTOP);
    Worker& other = start({"--jobs", "1"});
    ASSERT_EQ(waitExit(other, 30), 0) << readLog(other);
    EntryRow verified = entry(id);
    ASSERT_EQ(verified.status, "verified");
    EXPECT_EQ(verified.tries, 2);
    kill(frozen.pid, SIGCONT);
    ASSERT_EQ(waitExit(frozen, 30), 0) << readLog(frozen);
    EXPECT_NE(readLog(frozen).find("the lease was lost, result dropped"), std::string::npos) << readLog(frozen);
    EntryRow after = entry(id);
    EXPECT_EQ(after.verifiedMs, verified.verifiedMs);
    EXPECT_EQ(after.tries, 2);
    EXPECT_EQ(stats().verified, 1);
}

TEST_P(WorkerFaults, WorkersKilledOverAndOverLoseNoJob) {
    std::vector<int64_t> ids;
    for (size_t k = 2; k < shortGames.size(); ++k) ids.push_back(upload(shortGames[k]));
    // Killed just after a result, three times over: each worker takes its
    // next job at once and waits a second with it, so the kill lands mid-job.
    for (int round = 0; round < 3; ++round) {
        const int64_t before = stats().verified;
        Worker& w = start({"--pause-before-verify-ms", "1000"});
        ASSERT_TRUE(waitFor([&] { return stats().verified > before || stats().queued == 0; }, 30)) << readLog(w);
        killWorker(w, SIGKILL);
    }
    // Two workers again; a job a killed worker held waits out its lease.
    Worker& a = start({});
    Worker& b = start({});
    ASSERT_TRUE(waitFor([&] { return stats().verified == static_cast<int64_t>(ids.size()); }, 60))
        << readLog(a) << readLog(b);
    kill(a.pid, SIGTERM);
    kill(b.pid, SIGTERM);
    EXPECT_EQ(waitExit(a, 30), 0) << readLog(a);
    EXPECT_EQ(waitExit(b, 30), 0) << readLog(b);
    int retried = 0;
    for (int64_t id : ids) {
        EntryRow e = entry(id);
        EXPECT_EQ(e.status, "verified") << id << " " << e.reason;
        EXPECT_GE(e.tries, 1);
        EXPECT_LE(e.tries, kJobMaxTries);
        if (e.tries >= 2) ++retried;
    }
    EXPECT_GE(retried, 1) << "no kill landed mid-job";
    QueueStats s = stats();
    EXPECT_EQ(s.queued + s.verifying + s.refused, 0);
}

TEST_P(WorkerFaults, ThreeFailedTriesAreRefusedWithTheReason) {
    // The whole game cannot be played in 5 ms: killed every try.
    int64_t id = upload(wholeGame);
    Worker& w = start({"--wall-ms", "5", "--jobs", "3"});
    ASSERT_EQ(waitExit(w, 60), 0) << readLog(w);
    EntryRow e = entry(id);
    EXPECT_EQ(e.status, "refused");
    EXPECT_EQ(e.tries, kJobMaxTries);
    EXPECT_EQ(e.reason.rfind("could not be verified: ", 0), 0u) << e.reason;
    EXPECT_NE(e.reason.find("killed"), std::string::npos) << e.reason;
    EXPECT_EQ(e.reason.find("could not be verified: could not"), std::string::npos) << e.reason;
}

TEST_P(WorkerFaults, SigtermBeforeTheJobIsBegunHandsItBack) {
    int64_t id = upload(shortGames[0]);
    Worker& w = start({"--pause-before-verify-ms", "60000"});
    ASSERT_TRUE(waitFor([&] { return entry(id).status == "verifying"; }, 20)) << readLog(w);
    killWorker(w, SIGTERM);
    ASSERT_EQ(waitExit(w, 10), 0) << readLog(w);
    EntryRow e = entry(id);
    EXPECT_EQ(e.status, "queued");
    EXPECT_EQ(e.tries, 0);
    // The next worker takes it as a first try (a lease left behind would
    // make it a second, after the lease ran out).
    Worker& next = start({"--jobs", "1"});
    ASSERT_EQ(waitExit(next, 30), 0) << readLog(next);
    EXPECT_EQ(entry(id).status, "verified");
    EXPECT_EQ(entry(id).tries, 1);
}

TEST_P(WorkerFaults, SigtermToTheGroupMidVerificationCostsNoTry) {
    // SIGTERM to the worker's whole process group (Ctrl-C, a service
    // manager) while it verifies the whole game: the sandbox's child dies of
    // it too. The worker either finished the job (verified, one try) or
    // handed it back (queued, no try counted); a try is never spent on it.
    int64_t id = upload(wholeGame);
    Worker& w = start({});
    bool seen = false;
    for (int k = 0; k < 20000 && !seen; ++k) {
        seen = entry(id).status == "verifying";
        if (!seen) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_TRUE(seen) << readLog(w);
    kill(-w.pid, SIGTERM);
    ASSERT_EQ(waitExit(w, 30), 0) << readLog(w);
    EntryRow e = entry(id);
    if (e.status == "verified") {
        EXPECT_EQ(e.tries, 1);
    } else {
        EXPECT_EQ(e.status, "queued") << e.reason;
        EXPECT_EQ(e.tries, 0);
    }
}

INSTANTIATE_TEST_SUITE_P(Backends, WorkerFaults, ::testing::ValuesIn(backends()),
                         [](const ::testing::TestParamInfo<std::string>& info) { return info.param; });

// Asked for PostgreSQL, the run must have it.
TEST(WorkerFaultsBackends, PostgresWhenAsked) {
    if (envOr("TORVANE_BOARD_REQUIRE_PG") == "1") {
        ASSERT_FALSE(envOr("TORVANE_BOARD_PG_URL").empty()) << "TORVANE_BOARD_PG_URL is not set";
    }
}
