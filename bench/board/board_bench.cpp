// Verifications through the board's sandbox from a warm worker: the data
// set loaded once (board/data_sets.h), then a forked, limited and filtered
// child per replay (board/sandbox.h) playing the whole-game replay made
// shareable. Benchmarks:
//   SandboxedWholeGame          - one worker, one replay after another
//   SandboxedWholeGameTwoWorkers - two worker processes (forked from the
//                                  warm one, as `work` processes each load
//                                  their data) verifying side by side
//   SandboxAlone/MiB            - the sandbox with nothing to do (fork,
//                                  limits, filter, pipe, wait) from a worker
//                                  holding MiB more of touched memory: what
//                                  copying a bigger parent's page tables costs
// Counters:
//   verifications_per_s - replays verified per second of wall time
//   cpu_ms_per_check    - processor time of a child (user and system)
//   per_s_per_core_cpu  - 1000 / cpu_ms_per_check: what one core gives when
//                         nobody else is using it
//   worker_mib          - the worker's resident memory (what a fork copies
//                         the page tables of)
// Needs the packed data set in the game directory (the gamedata target);
// TORVANE_BENCH_DATA names another game directory.
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "board/data_sets.h"
#include "board/sandbox.h"
#include "tests/support/whole_game_expected.h"

namespace {
std::string dataDir() {
    const char* data = std::getenv("TORVANE_BENCH_DATA");
    return data ? data : TORVANE_GAME_DATA_DIR;
}

// The warm worker: the data set loaded and the whole game made shareable
// (by torvane-tool, so that this process never plays); empty on failure.
const std::vector<uint8_t>& wholeGame(std::string& error) {
    static std::vector<uint8_t> file;
    static std::string failure;
    static bool tried = false;
    if (!tried) {
        tried = true;
        const WholeGameExpected w = readWholeGameExpected(TORVANE_WHOLE_GAME_DIR);
        const std::string tvr = "/tmp/board_bench_" + std::to_string(getpid()) + ".tvr";
        const std::string share =
            std::string(TORVANE_TOOL_PATH) + " share " + w.replay + " " + tvr + " --data " + dataDir() + " > /dev/null";
        if (!w.ok || std::system(share.c_str()) != 0) {
            failure = "failed: " + share;
        } else {
            std::ifstream in(tvr, std::ios::binary);
            file.assign(std::istreambuf_iterator<char>(in), {});
            std::remove(tvr.c_str());
            if (!loadDataSets({dataDir()}, failure)) file.clear();
        }
    }
    error = failure;
    return file;
}

double childCpuSeconds() {
    rusage use{};
    getrusage(RUSAGE_CHILDREN, &use);
    return static_cast<double>(use.ru_utime.tv_sec + use.ru_stime.tv_sec) +
           static_cast<double>(use.ru_utime.tv_usec + use.ru_stime.tv_usec) / 1e6;
}

// One worker's share of a round: `count` verifications; true when all verified.
bool verifyMany(const std::vector<uint8_t>& file, int count) {
    for (int i = 0; i < count; ++i)
        if (verifyInSandbox(file.data(), file.size(), SandboxLimits{}).verdict != SandboxVerified) return false;
    return true;
}

// The worker's resident memory, MiB (the second field of /proc/self/statm).
double residentMiB() {
    FILE* statm = std::fopen("/proc/self/statm", "r");
    unsigned long long size = 0, resident = 0;
    const bool read = statm && std::fscanf(statm, "%llu %llu", &size, &resident) == 2;
    if (statm) std::fclose(statm);
    return read ? static_cast<double>(resident) * static_cast<double>(sysconf(_SC_PAGESIZE)) / (1 << 20) : 0;
}

void report(benchmark::State& state, double seconds, double cpu, int64_t checks) {
    if (checks == 0 || seconds <= 0) return;
    state.counters["worker_mib"] = residentMiB();
    state.counters["verifications_per_s"] = static_cast<double>(checks) / seconds;
    state.counters["cpu_ms_per_check"] = 1000 * cpu / static_cast<double>(checks);
    if (cpu > 0) state.counters["per_s_per_core_cpu"] = static_cast<double>(checks) / cpu;
}

void BM_SandboxedWholeGame(benchmark::State& state) {
    std::string error;
    const std::vector<uint8_t>& file = wholeGame(error);
    if (file.empty()) return state.SkipWithError(error.c_str());
    const double cpuBefore = childCpuSeconds();
    double seconds = 0;
    int64_t checks = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        if (!verifyMany(file, 1)) return state.SkipWithError("the whole game did not verify");
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        ++checks;
    }
    report(state, seconds, childCpuSeconds() - cpuBefore, checks);
}
BENCHMARK(BM_SandboxedWholeGame)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(5);

// Each round: two worker processes, forked from the warm one, verify
// kPerWorker replays each at once.
void BM_SandboxedWholeGameTwoWorkers(benchmark::State& state) {
    constexpr int kWorkers = 2, kPerWorker = 10;
    std::string error;
    const std::vector<uint8_t>& file = wholeGame(error);
    if (file.empty()) return state.SkipWithError(error.c_str());
    const double cpuBefore = childCpuSeconds();
    double seconds = 0;
    int64_t checks = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        pid_t workers[kWorkers];
        for (pid_t& worker : workers) {
            worker = fork();
            if (worker == 0) _exit(verifyMany(file, kPerWorker) ? 0 : 1);
        }
        bool all = true;
        for (pid_t worker : workers) {
            int status = 0;
            all = waitpid(worker, &status, 0) == worker && WIFEXITED(status) && WEXITSTATUS(status) == 0 && all;
        }
        if (!all) return state.SkipWithError("a worker's whole game did not verify");
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        checks += kWorkers * kPerWorker;
    }
    // The workers' children count in their parents' children, and the
    // workers in ours.
    report(state, seconds, childCpuSeconds() - cpuBefore, checks);
}
BENCHMARK(BM_SandboxedWholeGameTwoWorkers)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(10);

void nothing(const uint8_t*, size_t, SandboxResult& out) { out.verdict = SandboxNotVerified; }

void BM_SandboxAlone(benchmark::State& state) {
    std::string error;
    if (wholeGame(error).empty()) return state.SkipWithError(error.c_str());
    // Ballast: memory the worker holds and has touched.
    std::vector<char> ballast(static_cast<size_t>(state.range(0)) << 20, 1);
    benchmark::DoNotOptimize(ballast.data());
    const double cpuBefore = childCpuSeconds();
    double seconds = 0;
    int64_t checks = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        if (runInSandbox(nothing, nullptr, 0, SandboxLimits{}).verdict != SandboxNotVerified)
            return state.SkipWithError("the empty task failed");
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        ++checks;
    }
    report(state, seconds, childCpuSeconds() - cpuBefore, checks);
}
BENCHMARK(BM_SandboxAlone)->Arg(0)->Arg(512)->Unit(benchmark::kMicrosecond)->UseRealTime();
}  // namespace

BENCHMARK_MAIN();
