// Seeking in the whole-game replay as the replay viewer does it: from the
// moment the seek is asked until the frame at the target has been played
// and presented. A seek back starts the game again and plays unseen (no
// drawing, no sound, no waiting) up to the target; the worst case is a
// seek back to the last frames of play. Pictures and sounds are decoded as
// in the game (the headless kit's renderer and decoders are the game's).
// The viewer keeps what the game decoded in its first, unseen run (when the
// replay is opened), so a seek decodes nothing again: one run here does the
// same before the seeks are timed. Also that first run itself.
// Needs the packed data set in the game directory (the gamedata target);
// TORVANE_BENCH_DATA names another game directory.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "actors/motion.h"
#include "build_config.h"
#include "gameplay/play_loop.h"
#include "kit/kit.h"
#include "kit/kit_headless.h"
#include "records/protected_file.h"
#include "records/replay.h"
#include "records/scores.h"
#include "spine/frame_service.h"
#include "spine/input.h"
#include "spine/playback_control.h"
#include "tests/support/packed_game.h"
#include "tests/support/whole_game_expected.h"

namespace {
namespace fs = std::filesystem;

bool startKit() {
    const char* data = std::getenv("TORVANE_BENCH_DATA");
    const fs::path dir = data ? data : TORVANE_GAME_DATA_DIR;
    if (!fs::exists(dir / "data/res.am")) return false;
    fs::current_path(dir);
    return startPackedGame({.scoreTable = false});
}

// Ends the run at the first frame presented once the seek is done.
void stopAtFirstShown(uint32_t, void*) {
    if (playbackControl.watching && !playbackControl.seeking) frameState.stopPlayback = true;
}

// A seek to the frame `range(0)` thousandths into the game, asked with the
// game at its start (a seek behind starts from there too).
void BM_SeekFromTheStart(benchmark::State& state) {
    const WholeGameExpected w = readWholeGameExpected(TORVANE_WHOLE_GAME_DIR);
    if (!w.ok || !startKit()) {
        state.SkipWithError("no whole-game replay or no packed data set (build the gamedata target)");
        return;
    }
    const uint32_t target = static_cast<uint32_t>(static_cast<uint64_t>(w.frames) * state.range(0) / 1000);
    SetDecodedMediaKept(1);
    if (startPlayback(w.replay.c_str(), w.records, false)) {
        beginWatchedRun(UINT32_MAX);
        runGame();
        endWatching();
        endPlayback();
    }
    double worst = 0;
    uint32_t reached = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        if (!startPlayback(w.replay.c_str(), w.records, false)) {
            state.SkipWithError("cannot read the replay");
            break;
        }
        HeadlessSetFrameHook(stopAtFirstShown, nullptr);
        beginWatchedRun(target);
        runGame();
        reached = playbackControl.frame;
        HeadlessSetFrameHook(nullptr, nullptr);
        endWatching();
        endPlayback();
        const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        state.SetIterationTime(ms / 1000);
        if (ms > worst) worst = ms;
    }
    if (reached < target) state.SkipWithError("the seek did not reach its target");
    state.counters["target_frame"] = target;
    state.counters["worst_ms"] = worst;
    SetDecodedMediaKept(0);
    ShutdownKit();
}
// Near the start, half way, into the last stage, and the last frames of play.
BENCHMARK(BM_SeekFromTheStart)->Arg(10)->Arg(500)->Arg(900)->Arg(999)->UseManualTime()->Unit(benchmark::kMillisecond);

// The unseen run that measures the replay when it is opened: the whole
// game, its length and stage marks.
void BM_OpenReplay(benchmark::State& state) {
    const WholeGameExpected w = readWholeGameExpected(TORVANE_WHOLE_GAME_DIR);
    if (!w.ok || !startKit()) {
        state.SkipWithError("no whole-game replay or no packed data set (build the gamedata target)");
        return;
    }
    for (auto _ : state) {
        if (!startPlayback(w.replay.c_str(), w.records, false)) {
            state.SkipWithError("cannot read the replay");
            break;
        }
        SetDecodedMediaKept(1);
        beginWatchedRun(UINT32_MAX);
        runGame();
        endWatching();
        endPlayback();
        SetDecodedMediaKept(0);
    }
    ShutdownKit();
}
BENCHMARK(BM_OpenReplay)->Unit(benchmark::kMillisecond);
}  // namespace

BENCHMARK_MAIN();
