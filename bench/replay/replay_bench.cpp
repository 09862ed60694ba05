// Checking a replay someone sent: `torvane-tool replay` on the whole-game
// replay, run as a player runs it (a new process: start-up, opening the
// archive, loading every stage, playing every frame). Counters:
//   frames/s   - game frames played per second of wall time
//   x realtime - how many times faster than the game itself (31 ms a frame)
// Needs the packed data set in the game directory (the gamedata target);
// TORVANE_BENCH_DATA names another game directory.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

namespace {
struct WholeGame {
    std::string command;
    double frames = 0;
};

WholeGame wholeGame() {
    WholeGame w;
    std::ifstream in(std::string(TORVANE_WHOLE_GAME_DIR) + "/whole_game.txt");
    std::string records, line;
    std::getline(in, records);
    std::getline(in, line);
    w.frames = std::atof(line.c_str() + line.find('=') + 1);
    const char* data = std::getenv("TORVANE_BENCH_DATA");
    w.command = std::string(TORVANE_TOOL_PATH) + " replay " + TORVANE_WHOLE_GAME_DIR + "/whole_game.am " +
                records.substr(records.find('=') + 1) + " --data " + (data ? data : TORVANE_GAME_DATA_DIR) +
                " > /dev/null";
    return w;
}

void BM_CheckWholeGameReplay(benchmark::State& state) {
    const WholeGame w = wholeGame();
    if (w.frames <= 0) {
        state.SkipWithError("no whole-game replay");
        return;
    }
    double seconds = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        if (std::system(w.command.c_str()) != 0) {
            state.SkipWithError(("failed: " + w.command).c_str());
            return;
        }
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    const double perRun = seconds / static_cast<double>(state.iterations());
    state.counters["frames_per_s"] = w.frames / perRun;
    state.counters["times_realtime"] = w.frames * 0.031 / perRun;
}
BENCHMARK(BM_CheckWholeGameReplay)->Unit(benchmark::kMillisecond)->UseRealTime();
}  // namespace

BENCHMARK_MAIN();
