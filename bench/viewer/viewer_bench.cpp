// Seeking in the whole-game replay as the replay viewer does it: from the
// moment the seek is asked until the frame at the target has been played
// and presented. A seek back starts the game again and plays unseen (no
// drawing, no sound, no waiting) up to the target; the worst case is a
// seek back to the last frames of play. Pictures and sounds are decoded as
// in the game (the headless kit's renderer and decoders are the game's).
// The viewer keeps what the game decoded in its first, unseen run (when the
// replay is opened), so a seek decodes nothing again: one run here does the
// same before the seeks are timed. Also that first run itself, and the
// viewer's seeks and steps back through its snapshots of play.
// Needs the packed data set in the game directory (the gamedata target);
// TORVANE_BENCH_DATA names another game directory.
#include <benchmark/benchmark.h>

#include <chrono>
#include <ctime>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "actors/motion.h"
#include "build_config.h"
#include "gameplay/play_loop.h"
#include "kit/kit.h"
#include "kit/kit_headless.h"
#include "records/protected_file.h"
#include "records/replay.h"
#include "records/scores.h"
#include "shell/replay_viewer.h"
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

// The viewer as the player has it (watchReplay): the replay opened (its
// unseen run keeps a snapshot of play every 2 s), then seeks to 300 frames
// spread over the whole game in a shuffled order, behind and ahead, each
// timed from the seek until the frame at its target is presented; then 200
// steps back while held still, from the last frames of play. Counters: the
// worst and mean seek and step back (ms), the snapshots and their memory (MB).
struct SeekScript {
    uint32_t length = 0;
    std::vector<uint32_t> targets;
    size_t next = 0;
    int32_t stepsLeft = 200;
    bool waiting = false;  // a seek or step is under way
    uint32_t want = 0;
    bool stepping = false;
    std::chrono::steady_clock::time_point asked;
    double askedCpu = 0;
    std::vector<double> seeks, steps;        // wall time
    std::vector<double> seeksCpu, stepsCpu;  // the game thread's CPU time
    bool wrongFrame = false;
    std::chrono::steady_clock::time_point opened;
    double openMs = -1;
    // The snapshots' memory, looked at while the replay is watched.
    int32_t snapshots = 0;
    uint64_t snapshotBytes = 0;
};

// The calling thread's CPU time in ms: on a machine shared with other work
// the wall time also counts the waits for a core.
double threadCpuMs() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1000.0 + static_cast<double>(t.tv_nsec) / 1e6;
}

void seekHook(uint32_t, void* user) {
    auto& s = *static_cast<SeekScript*>(user);
    PlaybackControl& c = playbackControl;
    if (!c.watching || c.seeking || c.frame == 0) return;  // (frame 0: before the first frame of a run)
    const auto now = std::chrono::steady_clock::now();
    s.snapshots = viewerSnapshotCount();
    s.snapshotBytes = viewerSnapshotBytes();
    if (s.openMs < 0) s.openMs = std::chrono::duration<double, std::milli>(now - s.opened).count();
    if (s.waiting) {
        const double ms = std::chrono::duration<double, std::milli>(now - s.asked).count();
        (s.stepping ? s.steps : s.seeks).push_back(ms);
        (s.stepping ? s.stepsCpu : s.seeksCpu).push_back(threadCpuMs() - s.askedCpu);
        if (c.frame - 1 != s.want) {
            s.wrongFrame = true;
            std::fprintf(stderr, "wanted frame %u, shown %u (%s)\n", s.want, c.frame - 1, s.stepping ? "step back" : "seek");
        }
        s.waiting = false;
    }
    if (s.next < s.targets.size()) {
        s.want = s.targets[s.next++];
        s.asked = std::chrono::steady_clock::now();
        s.askedCpu = threadCpuMs();
        seekPlaybackTo(s.want);
        s.waiting = true;
    } else if (s.stepsLeft > 0) {
        if (!c.held) {  // into the last frames of play first, then held still
            c.held = true;
            s.want = s.length - 1;
            seekPlaybackTo(s.want);
            s.asked = std::chrono::steady_clock::now();
        s.askedCpu = threadCpuMs();
            s.waiting = true;
            return;
        }
        s.stepsLeft -= 1;
        s.stepping = true;
        s.want = c.frame - 2;
        s.asked = std::chrono::steady_clock::now();
        s.askedCpu = threadCpuMs();
        stepPlaybackBack();
        s.waiting = true;
    } else {
        frameState.stopPlayback = true;
    }
}

void BM_SnapshotSeeks(benchmark::State& state) {
    const WholeGameExpected w = readWholeGameExpected(TORVANE_WHOLE_GAME_DIR);
    if (!w.ok || !startKit()) {
        state.SkipWithError("no whole-game replay or no packed data set (build the gamedata target)");
        return;
    }
    SeekScript last;
    int32_t snapshots = 0;
    double snapshotMb = 0;
    for (auto _ : state) {
        SeekScript s;
        s.length = w.frames;
        uint32_t x = 12345;
        for (int32_t i = 0; i < 300; ++i) {
            s.targets.push_back(static_cast<uint32_t>(static_cast<uint64_t>(i) * (w.frames - 1) / 299));
        }
        for (size_t i = s.targets.size() - 1; i > 0; --i) {  // shuffled
            x = x * 1103515245u + 12345u;
            std::swap(s.targets[i], s.targets[(x >> 8) % (i + 1)]);
        }
        s.opened = std::chrono::steady_clock::now();
        const auto start = std::chrono::steady_clock::now();
        HeadlessSetFrameHook(seekHook, &s);
        if (!watchReplay(w.replay.c_str(), w.records)) {
            state.SkipWithError("cannot read the replay");
            break;
        }
        HeadlessSetFrameHook(nullptr, nullptr);
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        snapshots = s.snapshots;
        snapshotMb = static_cast<double>(s.snapshotBytes) / (1024.0 * 1024.0);
        frameState.returnToTitle = false;
        last = std::move(s);
    }
    auto worst = [](const std::vector<double>& v) {
        double m = 0;
        for (double d : v) m = d > m ? d : m;
        return m;
    };
    auto mean = [](const std::vector<double>& v) {
        double sum = 0;
        for (double d : v) sum += d;
        return v.empty() ? 0.0 : sum / static_cast<double>(v.size());
    };
    if (last.wrongFrame) state.SkipWithError("a seek or step showed another frame than its target");
    if (last.seeks.size() < 300 || last.steps.size() < 200) state.SkipWithError("the replay ended before the script");
    state.counters["open_ms"] = last.openMs;
    state.counters["seeks"] = static_cast<double>(last.seeks.size());
    state.counters["seek_worst_ms"] = worst(last.seeks);
    state.counters["seek_mean_ms"] = mean(last.seeks);
    state.counters["step_back_worst_ms"] = worst(last.steps);
    state.counters["step_back_mean_ms"] = mean(last.steps);
    state.counters["seek_worst_cpu_ms"] = worst(last.seeksCpu);
    state.counters["seek_mean_cpu_ms"] = mean(last.seeksCpu);
    state.counters["step_back_worst_cpu_ms"] = worst(last.stepsCpu);
    state.counters["step_back_mean_cpu_ms"] = mean(last.stepsCpu);
    state.counters["snapshots"] = snapshots;
    state.counters["snapshot_MB"] = snapshotMb;
    ShutdownKit();
}
BENCHMARK(BM_SnapshotSeeks)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
}  // namespace

BENCHMARK_MAIN();
