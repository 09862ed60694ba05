// Checking a replay someone sent: `torvane-tool replay` on the whole-game
// replay, and `torvane-tool verify` on it made shareable, run as a player
// runs them (a new process: start-up, opening the archive, loading every
// stage, playing every frame). Counters:
//   frames/s   - game frames played per second of wall time
//   x realtime - how many times faster than the game itself (31 ms a frame)
//   x realtime cpu (verify) - the same against the processor time the
//                runs took (user and system): what the wall time comes to
//                on a machine nobody else is using
// Needs the packed data set in the game directory (the gamedata target);
// TORVANE_BENCH_DATA names another game directory.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <sys/resource.h>
#include <unistd.h>

#include "tests/support/whole_game_expected.h"

namespace {
std::string dataDir() {
    const char* data = std::getenv("TORVANE_BENCH_DATA");
    return data ? data : TORVANE_GAME_DATA_DIR;
}

void BM_CheckWholeGameReplay(benchmark::State& state) {
    const WholeGameExpected w = readWholeGameExpected(TORVANE_WHOLE_GAME_DIR);
    if (!w.ok) {
        state.SkipWithError(("no whole-game replay: " + w.file).c_str());
        return;
    }
    const std::string command = std::string(TORVANE_TOOL_PATH) + " replay " + w.replay + " " +
                                std::to_string(w.records) + " --data " + dataDir() + " > /dev/null";
    double seconds = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        if (std::system(command.c_str()) != 0) {
            state.SkipWithError(("failed: " + command).c_str());
            return;
        }
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    const double perRun = seconds / static_cast<double>(state.iterations());
    state.counters["frames_per_s"] = w.frames / perRun;
    state.counters["times_realtime"] = w.frames * 0.031 / perRun;
}
BENCHMARK(BM_CheckWholeGameReplay)->Unit(benchmark::kMillisecond)->UseRealTime();

// The whole-game replay made shareable once (outside the timing), then
// verified: its checks compared and its claimed result, no staff roll.
void BM_VerifyWholeGame(benchmark::State& state) {
    const WholeGameExpected w = readWholeGameExpected(TORVANE_WHOLE_GAME_DIR);
    const std::string tvr = "/tmp/replay_bench_" + std::to_string(getpid()) + ".tvr";
    const std::string share =
        std::string(TORVANE_TOOL_PATH) + " share " + w.replay + " " + tvr + " --data " + dataDir() + " > /dev/null";
    if (!w.ok || std::system(share.c_str()) != 0) {
        state.SkipWithError(("failed: " + share).c_str());
        return;
    }
    const std::string verify =
        std::string(TORVANE_TOOL_PATH) + " verify " + tvr + " --data " + dataDir() + " > /dev/null";
    auto childSeconds = [] {
        rusage use{};
        getrusage(RUSAGE_CHILDREN, &use);
        return static_cast<double>(use.ru_utime.tv_sec + use.ru_stime.tv_sec) +
               static_cast<double>(use.ru_utime.tv_usec + use.ru_stime.tv_usec) / 1e6;
    };
    const double cpuBefore = childSeconds();
    double seconds = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        if (std::system(verify.c_str()) != 0) {
            state.SkipWithError(("failed: " + verify).c_str());
            break;
        }
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    const double cpuPerRun = (childSeconds() - cpuBefore) / static_cast<double>(state.iterations());
    std::remove(tvr.c_str());
    if (state.iterations() == 0 || seconds <= 0) return;
    const double perRun = seconds / static_cast<double>(state.iterations());
    state.counters["frames_per_s"] = w.frames / perRun;
    state.counters["times_realtime"] = w.frames * 0.031 / perRun;
    if (cpuPerRun > 0) state.counters["times_realtime_cpu"] = w.frames * 0.031 / cpuPerRun;
}
BENCHMARK(BM_VerifyWholeGame)->Unit(benchmark::kMillisecond)->UseRealTime();
}  // namespace

BENCHMARK_MAIN();
