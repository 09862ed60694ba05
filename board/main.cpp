// torvane-board: the score board service. `serve` answers HTTP and starts
// its verification workers (each `torvane-board work`, run again from this
// very program); `work` is one worker on its own (on this machine or
// another, against the same PostgreSQL); `migrate` brings the schema up to
// date. The database is named by --db, --db-file or TORVANE_BOARD_DB (a
// PostgreSQL URL may hold a password: a file or the environment keeps it out
// of the process list). The server secret that player keys are hashed under
// comes from --secret-file, TORVANE_BOARD_SECRET_FILE or systemd's
// credential "board-secret"; neither is ever printed.
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "board/data_sets.h"
#include "board/http_server.h"
#include "board/sessions.h"
#include "board/store.h"
#include "board/worker.h"
#include "gameplay/state_checks.h"

namespace {
// Collects the command line into one Options and runs the chosen command on it; each command opens
// the store through openMigrated and closes it again. For serve, the secret, the data sets and the
// seasons must be ready before anything is started. Then come the worker processes, a thread that
// restarts those that end, and a thread that sweeps old sessions, while runBoardServer holds the
// main thread. When it returns, the sweeper is joined, the workers are stopped and the watcher is
// joined, and the store is closed last because the sweeper uses it.
const char kDefaultDb[] = "sqlite:torvane-board.db";

// Used as a printf format: the one conversion in it takes serveOptionsUsage(), and a literal
// percent sign added here would have to be doubled.
const char kUsage[] =
    "usage: torvane-board serve   [--db URL] [--data DIR]... [--workers N] [--secret-file FILE] [serve options]\n"
    "       torvane-board work    [--db URL] [--data DIR]... [worker options]\n"
    "       torvane-board migrate [--db URL]\n"
    "\n"
    "  --db URL                  sqlite:PATH (the default: sqlite:torvane-board.db, WAL mode) or\n"
    "                            postgresql://... ; also --db-file FILE (the URL in a file) or\n"
    "                            the environment's TORVANE_BOARD_DB\n"
    "  --data DIR                a game directory whose data set is served (DIR/data/res.am or\n"
    "                            DIR/data/res/); repeatable; default: this program's directory\n"
    "serve:\n"
    "  --workers N               verification workers started with the server (1; 0: none, run\n"
    "                            `work` elsewhere)\n"
    "  --secret-file FILE        the server secret player keys are hashed under (also\n"
    "                            TORVANE_BOARD_SECRET_FILE, or systemd's credential board-secret)\n"
    "%s"
    "work (and serve, for its workers):\n"
    "  --lease-seconds N         a claimed job's lease (60); longer than --wall-ms\n"
    "  --cpu-seconds N --memory-mib N --wall-ms N   the sandbox's bounds (10, 1024, 20000)\n"
    "  --idle-ms N               wait between looks at an empty queue (250)\n"
    "  --name NAME               the worker's name in its leases (host:pid)\n"
    "  --jobs N                  stop after N results; --exit-when-idle: when the queue is empty\n"
    "  --pause-before-verify-ms N  fault drills: wait after claiming a job\n"
    "  --quiet                   no line per job\n";

// Returns 2, the exit status for a wrong command line, so that callers can return its result
// directly; main ignores it for the help commands and returns 0.
int usage(const char* problem = nullptr) {
    if (problem) std::fprintf(stderr, "torvane-board: %s\n", problem);
    std::fprintf(stderr, kUsage, serveOptionsUsage());
    return 2;
}

// False when the file cannot be opened; an empty file gives true and an empty string, so callers
// test for that themselves. Line ends and spaces are cut from the end, so "abc\r\n" reads as "abc"
// and a file saved by an editor gives the same value as one without a final newline. Leading
// spaces stay.
bool readWholeFile(const std::string& path, std::string& out) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::ostringstream text;
    text << in.rdbuf();
    out = text.str();
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r' || out.back() == ' ')) out.pop_back();
    return true;
}

std::string programPath() {
    char path[4096];
    // readlink does not terminate what it writes, so one byte is kept back for the zero added
    // below.
    ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
    if (n <= 0) return "";
    path[n] = '\0';
    return path;
}

std::string programDir() {
    std::string path = programPath();
    size_t slash = path.rfind('/');
    // Also gives "." when programPath failed and returned an empty string.
    return slash == std::string::npos ? "." : path.substr(0, slash);
}

bool parseInt(const char* text, int64_t low, int64_t high, int64_t& out) {
    char* end = nullptr;
    // strtoll sets errno on overflow but does not clear it on success, so a value left by an
    // earlier call would look like a failure.
    errno = 0;
    long long v = std::strtoll(text, &end, 10);
    // Refuses text without digits, text with something after the number ("10x"), overflow and
    // values outside low to high. out is left as it was in all these cases.
    if (errno || end == text || *end || v < low || v > high) return false;
    out = v;
    return true;
}

// One set for all commands, whichever of them reads a given field. The commands that default
// dataDirs to the program's directory write it back here.
struct Options {
    std::string db;
    std::string dbFile;
    std::vector<std::string> dataDirs;
    int workers = 1;
    std::string secretFile;
    WorkerOptions worker;
    std::vector<std::string> workerArgs;  // what serve hands its workers
    ServeOptions serve;
};

// The options every command shares and the worker's; true when argv[i] was
// one (i then at its last word), false when not; error set when bad.
bool takeCommonOption(int argc, char** argv, int& i, Options& o, std::string& error) {
    // A copy, because value() moves i on while the error messages still need the option's own
    // name.
    const std::string arg = argv[i];
    const bool hasValue = i + 1 < argc;
    auto value = [&]() -> const char* {
        if (!hasValue) {
            error = arg + " needs a value";
            return nullptr;
        }
        return argv[++i];
    };
    auto number = [&](int64_t low, int64_t high, int64_t& out) {
        const char* v = value();
        if (!v) return false;
        if (!parseInt(v, low, high, out)) {
            error = arg + ": " + v + " is not a number from " + std::to_string(low) + " to " + std::to_string(high);
            return false;
        }
        // Recorded as typed, and only after the range check, so a worker started by serve parses
        // the same text under the same bounds. Options read through value() directly (--db,
        // --db-file, --data, --name) are not recorded: commandServe passes the database and the
        // directories on its own, and a name is not handed down.
        o.workerArgs.push_back(arg);
        o.workerArgs.push_back(v);
        return true;
    };
    int64_t n = 0;
    if (arg == "--db") {
        const char* v = value();
        if (v) o.db = v;
        // True even when the value is missing, since the option was recognised; main looks at
        // error before going on.
        return true;
    }
    if (arg == "--db-file") {
        const char* v = value();
        if (v) o.dbFile = v;
        return true;
    }
    if (arg == "--data") {
        const char* v = value();
        if (v) o.dataDirs.push_back(v);
        return true;
    }
    if (arg == "--lease-seconds") {
        // Seconds to milliseconds, the unit checkWorkerOptions compares in: 60 becomes 60000.
        if (number(1, 86400, n)) o.worker.leaseMs = n * 1000;
        return true;
    }
    if (arg == "--cpu-seconds") {
        if (number(1, 3600, n)) o.worker.limits.cpuSeconds = static_cast<int>(n);
        return true;
    }
    if (arg == "--memory-mib") {
        // MiB to bytes, widened before the shift: 1024 becomes 1073741824, which a shift of the
        // largest accepted values would overflow in 32 bits.
        if (number(16, 1 << 20, n)) o.worker.limits.addressSpaceBytes = static_cast<uint64_t>(n) << 20;
        return true;
    }
    if (arg == "--wall-ms") {
        if (number(1, 3600000, n)) o.worker.limits.wallMillis = static_cast<int>(n);
        return true;
    }
    if (arg == "--idle-ms") {
        if (number(1, 60000, n)) o.worker.idleMillis = static_cast<int>(n);
        return true;
    }
    if (arg == "--pause-before-verify-ms") {
        if (number(0, 3600000, n)) o.worker.pauseBeforeVerifyMs = static_cast<int>(n);
        return true;
    }
    if (arg == "--jobs") {
        if (number(0, INT64_MAX / 2, n)) o.worker.maxJobs = n;
        return true;
    }
    if (arg == "--name") {
        const char* v = value();
        if (v) o.worker.name = v;
        return true;
    }
    if (arg == "--exit-when-idle") {
        o.worker.exitWhenIdle = true;
        o.workerArgs.push_back(arg);
        return true;
    }
    if (arg == "--quiet") {
        o.worker.quiet = true;
        o.workerArgs.push_back(arg);
        return true;
    }
    return false;
}

// The database URL: --db, --db-file, TORVANE_BOARD_DB, the default.
bool databaseUrl(const Options& o, std::string& url, std::string& error) {
    if (!o.db.empty()) {
        url = o.db;
        return true;
    }
    if (!o.dbFile.empty()) {
        // A file that was named but gives nothing is an error. Falling through to the environment
        // or the default would quietly open another database.
        if (!readWholeFile(o.dbFile, url) || url.empty()) {
            error = "--db-file " + o.dbFile + ": cannot be read or is empty";
            return false;
        }
        return true;
    }
    const char* env = std::getenv("TORVANE_BOARD_DB");
    // A variable that is set but empty counts as not set.
    url = env && *env ? env : kDefaultDb;
    return true;
}

// Returns an open store that the caller must close, or null after printing the reason; on the
// failures past openStore the store is closed here first.
Store* openMigrated(const Options& o, bool migrate) {
    std::string url, error;
    if (!databaseUrl(o, url, error)) {
        std::fprintf(stderr, "torvane-board: %s\n", error.c_str());
        return nullptr;
    }
    Store* store = openStore(url, error);
    if (!store) {
        std::fprintf(stderr, "torvane-board: the database cannot be opened: %s\n", error.c_str());
        return nullptr;
    }
    if (migrate && !migrateStore(store, error)) {
        std::fprintf(stderr, "torvane-board: the schema cannot be brought up to date: %s\n", error.c_str());
        closeStore(store);
        return nullptr;
    }
    // Compared for equality, so a schema newer than this program knows is refused as well as an
    // older one.
    if (storeSchemaVersion(store) != storeKnownMigrations()) {
        std::fprintf(stderr, "torvane-board: the schema is at version %d, this program needs %d: run migrate\n",
                     storeSchemaVersion(store), storeKnownMigrations());
        closeStore(store);
        return nullptr;
    }
    return store;
}

// The server secret: --secret-file, TORVANE_BOARD_SECRET_FILE, or systemd's
// credential. False when one was named and cannot be read.
bool serverSecret(const Options& o, std::string& secret, bool& found) {
    // Tells the two true results apart: no secret configured leaves found false, a secret that was
    // read sets it.
    found = false;
    std::string path = o.secretFile;
    if (path.empty()) {
        const char* env = std::getenv("TORVANE_BOARD_SECRET_FILE");
        if (env && *env) path = env;
    }
    if (path.empty()) {
        const char* credentials = std::getenv("CREDENTIALS_DIRECTORY");
        if (credentials && *credentials) {
            std::string candidate = std::string(credentials) + "/board-secret";
            // The credential is taken only if it can be read, so a credentials directory without
            // this entry means no secret and not a failure. A path from the option or the variable
            // is not tested here and fails at the read below.
            if (access(candidate.c_str(), R_OK) == 0) path = candidate;
        }
    }
    if (path.empty()) return true;
    if (!readWholeFile(path, secret) || secret.empty()) {
        std::fprintf(stderr, "torvane-board: the secret file %s cannot be read or is empty\n", path.c_str());
        return false;
    }
    found = true;
    return true;
}

int commandMigrate(const Options& o) {
    Store* store = openMigrated(o, true);
    if (!store) return 1;
    std::printf("schema at version %d\n", storeSchemaVersion(store));
    closeStore(store);
    return 0;
}

// With a wall limit of 20000 ms the lease must be more than 21000 ms: 21 seconds is refused, 22
// passes. Both commands call this before they open the store.
bool checkWorkerOptions(const Options& o) {
    // (A fault drill's pause may outlast the lease: that is what it is for.)
    if (o.worker.leaseMs <= static_cast<int64_t>(o.worker.limits.wallMillis) + 1000) {
        std::fprintf(stderr, "torvane-board: --lease-seconds must outlast --wall-ms by a second: a lease that "
                             "runs out under a working worker has another verify the same job again\n");
        return false;
    }
    return true;
}

int commandWork(Options& o) {
    if (!checkWorkerOptions(o)) return 2;
    if (o.dataDirs.empty()) o.dataDirs.push_back(programDir());
    Store* store = openMigrated(o, true);
    if (!store) return 1;
    o.worker.dataDirs = o.dataDirs;
    int status = runWorker(store, o.worker);
    closeStore(store);
    return status;
}

// ---- serve's workers --------------------------------------------------------

struct WorkerPool {
    std::string program;
    std::vector<std::string> args;
    std::string dbUrl;
    // One slot per worker. A slot without a running worker holds 0, or -1 after a failed fork;
    // users test for a positive value because kill with 0 or -1 signals whole groups of processes.
    std::vector<pid_t> pids;
    // Guards pids between the watcher thread and stopWorkers.
    std::mutex mutex;
    std::atomic<bool> stopping{false};
};

pid_t spawnWorker(WorkerPool& pool) {
    // Built before the fork because it allocates: in a process with threads, another thread may
    // hold the heap's lock at the fork, and the child would wait for it forever. The pointers
    // refer to the pool's own strings, which must not change meanwhile.
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(pool.program.c_str()));
    for (std::string& a : pool.args) argv.push_back(a.data());
    argv.push_back(nullptr);
    const pid_t parent = getpid();
    pid_t pid = fork();
    if (pid == 0) {
        // Only async-signal-safe calls until exec. A worker ends with its server.
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        // The death signal covers a parent that ends after prctl. One that ended between fork and
        // prctl is caught here, since the child then has a different parent.
        if (getppid() != parent) _exit(0);
        execv(pool.program.c_str(), argv.data());
        // Reached only when execv fails. _exit leaves alone the exit handlers and the buffered
        // output copied from the server; the watcher reports status 127.
        _exit(127);
    }
    return pid;
}

// Keeps the workers running: one that ended is started again (a second later).
void watchWorkers(WorkerPool* pool) {
    while (!pool->stopping) {
        // Sleeps before taking the lock, so stopWorkers can get it between rounds.
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        std::lock_guard<std::mutex> lock(pool->mutex);
        for (pid_t& pid : pool->pids) {
            int status = 0;
            if (pid > 0 && waitpid(pid, &status, WNOHANG) == pid) {
                // Looked at again because stopping can be set while this round runs. The worker is
                // then not replaced, and 0 marks it as reaped, so stopWorkers does not signal a
                // number the system may have given to another process.
                if (pool->stopping) {
                    pid = 0;
                    continue;
                }
                if (WIFSIGNALED(status)) {
                    std::fprintf(stderr, "torvane-board serve: worker %d ended by signal %d; started again\n",
                                 static_cast<int>(pid), WTERMSIG(status));
                } else {
                    std::fprintf(stderr, "torvane-board serve: worker %d ended (status %d); started again\n",
                                 static_cast<int>(pid), WEXITSTATUS(status));
                }
                // The pause keeps a worker that fails at its start from being run in a tight loop.
                std::this_thread::sleep_for(std::chrono::seconds(1));
                // Stored while the lock is held: if stopping was set during the pause, stopWorkers
                // finds the new worker in its slot and ends it with the others.
                pid = spawnWorker(*pool);
            }
        }
    }
}

// SIGTERM to every worker (each finishes or hands back its job), then waits;
// past `graceMs`, SIGKILL (their jobs' leases run out and are claimed again).
void stopWorkers(WorkerPool& pool, int64_t graceMs) {
    // Set before waiting for the lock, so that the watcher stops replacing workers as early as it
    // can.
    pool.stopping = true;
    std::lock_guard<std::mutex> lock(pool.mutex);
    // All are signalled before any is waited for, so they wind down side by side and share the one
    // deadline below.
    for (pid_t pid : pool.pids) {
        if (pid > 0) kill(pid, SIGTERM);
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(graceMs);
    for (pid_t& pid : pool.pids) {
        while (pid > 0) {
            int status = 0;
            pid_t got = waitpid(pid, &status, WNOHANG);
            // ECHILD means there is no such child left to wait for, which counts as ended.
            if (got == pid || (got < 0 && errno == ECHILD)) {
                pid = 0;
                break;
            }
            if (std::chrono::steady_clock::now() > deadline) {
                kill(pid, SIGKILL);
                // This wait may block: SIGKILL cannot be caught or ignored, and the wait reaps the
                // process.
                waitpid(pid, &status, 0);
                pid = 0;
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }
}

// Deletes the board sessions past any use (board/sessions.h) now and every
// kSessionSweepMs, until `stop`.
void sweepSessions(Store* store, const std::atomic<bool>* stop) {
    // Zero makes the first round sweep at once.
    int64_t next = 0;
    while (!stop->load()) {
        const int64_t now = boardNowMs();
        if (now >= next) {
            if (pruneSessions(store, now) < 0)
                std::fprintf(stderr, "torvane-board serve: old sessions not deleted: %s\n", storeError(store).c_str());
            // Set after a failed sweep too, so the message comes once per interval and not on
            // every round.
            next = now + kSessionSweepMs;
        }
        // Short naps between the sweeps, so that a stop is noticed within about 200 ms and the
        // join in commandServe is brief.
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
}

int commandServe(Options& o) {
    // Checked before starting anything because the workers get the same values: each would refuse
    // them and exit, and the watcher would start it again without end.
    if (!checkWorkerOptions(o)) return 2;
    if (o.dataDirs.empty()) o.dataDirs.push_back(programDir());
    std::string secret;
    bool haveSecret = false;
    if (!serverSecret(o, secret, haveSecret)) return 1;
    std::string url, error;
    // Worked out here as well as in openMigrated, because the workers need the URL too.
    if (!databaseUrl(o, url, error)) {
        std::fprintf(stderr, "torvane-board: %s\n", error.c_str());
        return 1;
    }
    Store* store = openMigrated(o, true);
    if (!store) return 1;
    if (haveSecret) {
        setStoreSecret(store, secret);
        // This function's copy is overwritten once the store has been given the secret.
        std::fill(secret.begin(), secret.end(), '\0');
    } else {
        std::fprintf(stderr, "torvane-board serve: no server secret given; player keys are hashed with their "
                             "salt only, and no board session is dealt (no game ranks without "
                             "--rank-without-sessions)\n");
    }
    // The seasons this server takes uploads for: one per data set.
    if (!loadDataSets(o.dataDirs, error)) {
        std::fprintf(stderr, "torvane-board serve: %s\n", error.c_str());
        closeStore(store);
        return 1;
    }
    std::vector<std::string> digests;
    for (const ServedDataSet& set : servedDataSets()) digests.push_back(set.digestHex);
    if (!openSeasons(store, kRulesVersion, digests, boardNowMs(), error)) {
        std::fprintf(stderr, "torvane-board serve: the seasons cannot be opened: %s\n", error.c_str());
        closeStore(store);
        return 1;
    }

    WorkerPool pool;
    // The path of the running program, so that the workers are the same build as the server.
    pool.program = programPath();
    pool.args = {"work"};
    // The directories are named explicitly even when they are the default. One directory and a 90
    // second lease give: work --data DIR --lease-seconds 90.
    for (const std::string& dir : o.dataDirs) {
        pool.args.push_back("--data");
        pool.args.push_back(dir);
    }
    pool.args.insert(pool.args.end(), o.workerArgs.begin(), o.workerArgs.end());
    // The URL goes by the environment, out of the process list.
    setenv("TORVANE_BOARD_DB", url.c_str(), 1);
    // setenv has copied the text, so the local one is no longer needed.
    std::fill(url.begin(), url.end(), '\0');
    // Signals that arrive before the server's own handlers: stop cleanly too.
    signal(SIGPIPE, SIG_IGN);
    // No lock is needed yet: the slots are filled before the watcher thread exists.
    for (int k = 0; k < o.workers; ++k) pool.pids.push_back(spawnWorker(pool));
    std::thread watcher;
    if (o.workers > 0) watcher = std::thread(watchWorkers, &pool);

    std::atomic<bool> stopSweeping{false};
    std::thread sweeper(sweepSessions, store, &stopSweeping);

    // Blocks for the server's whole life; its status becomes the exit status after the clean-up
    // below.
    int status = runBoardServer(store, o.serve);

    stopSweeping = true;
    sweeper.join();

    // Long enough for a worker to finish a verification it has just begun: with a wall limit of
    // 20000 ms and no pause, 25000 ms in all.
    stopWorkers(pool, static_cast<int64_t>(o.worker.limits.wallMillis) + o.worker.pauseBeforeVerifyMs + 5000);
    // Has to follow stopWorkers, which sets the flag that ends the watcher's loop. With --workers
    // 0 no thread was started and there is nothing to join.
    if (watcher.joinable()) watcher.join();
    closeStore(store);
    return status;
}
}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) return usage();
    const std::string command = argv[1];
    if (command == "--help" || command == "-h" || command == "help") {
        usage();
        return 0;
    }
    if (command != "serve" && command != "work" && command != "migrate") return usage("unknown command");
    Options o;
    for (int i = 2; i < argc; ++i) {
        std::string error;
        const std::string arg = argv[i];
        // Tried first and for every command, so migrate accepts the worker's options too, though
        // it uses only the database ones.
        if (takeCommonOption(argc, argv, i, o, error)) {
            if (!error.empty()) return usage(error.c_str());
            continue;
        }
        if (command == "serve") {
            if (arg == "--workers" && i + 1 < argc) {
                int64_t n = 0;
                if (!parseInt(argv[++i], 0, 64, n)) return usage("--workers: a number from 0 to 64");
                o.workers = static_cast<int>(n);
                continue;
            }
            if (arg == "--secret-file" && i + 1 < argc) {
                o.secretFile = argv[++i];
                continue;
            }
            // False has two meanings here: with error set, the option is known but its value is
            // wrong; with error empty, it falls to the unknown option message below.
            if (takeServeOption(argc, argv, i, o.serve, error)) continue;
            if (!error.empty()) return usage(error.c_str());
        }
        return usage(("unknown option " + arg).c_str());
    }
    if (command == "migrate") return commandMigrate(o);
    if (command == "work") return commandWork(o);
    return commandServe(o);
}
