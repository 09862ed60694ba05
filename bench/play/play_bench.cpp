// One play frame on a busy stage: backgrounds crossfading, 63 animated
// blocks, a hundred-odd actors (walkers, flyers, debris, popups, sparkles),
// the player and the HUD, drawn by the headless kit's software renderer.
// Reports the median frame time and its share of the 31 ms frame budget.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <unistd.h>

#include "../../tests/gameplay/busy_stage.h"
#include "../../tests/gameplay/play_fixture.h"
#include "actors/actor_system.h"
#include "actors/motion.h"
#include "gameplay/backgrounds.h"
#include "gameplay/play_loop.h"
#include "gameplay/play_resources.h"
#include "gameplay/play_state.h"
#include "gameplay/stage_files.h"
#include "gameplay/stage_loader.h"
#include "kit/kit.h"
#include "spine/frame_service.h"

namespace {
// Pictures with coloured bands and magenta (transparent) holes.
uint32_t pictureSeed;
uint32_t bandedPixel(int x, int y) {
    if ((x / 12 + y / 12 + pictureSeed) % 5 == 0) return 0xFF00FFu;
    return (uint32_t(x * 7 + pictureSeed) & 0xFF) << 16 | (uint32_t(y * 5 + pictureSeed * 3) & 0xFF) << 8 |
           (uint32_t((x + y) * 3) & 0xFF);
}
void writePicture(const std::string& path, int width, int height, uint32_t seed) {
    pictureSeed = seed;
    ::writePicture(path, width, height, bandedPixel);
}

void writePictures() {
    const std::string g = "data/res/game/";
    writePicture(g + "chara.png", 512, 256, 1);
    writePicture(g + "block.png", 864, 576, 2);
    writePicture(g + "effect.png", 500, 110, 3);
    writePicture(g + "tip.png", 256, 416, 4);
    for (int n = 0; n < 5; ++n) writePicture(g + "enemy" + std::to_string(n) + ".png", 576, 480, 5 + n);
    // The loader tells the formats apart by their bytes: PNG content under
    // the .jpg names serves as layer a.
    writePicture(g + "back4a.jpg", 1024, 480, 11);
    writePicture(g + "back4b.png", 1024, 480, 12);
    writePicture(g + "back7a.jpg", 1024, 480, 13);
    writePicture(g + "back7b.png", 1024, 512, 14);
}

uint32_t scriptFrame;

// The scratch folder the fixtures are written to; removed at exit.
struct ScratchDir {
    std::filesystem::path path;
    ~ScratchDir() {
        std::error_code ignored;
        if (!path.empty()) std::filesystem::remove_all(path, ignored);
    }
} scratch;

void restartStage() {
    loadStage(0);
    scriptFrame = 0;
    setBackground(4);
    for (int i = 0; i < 40; ++i) drawBackgrounds();  // background 4 in place
    setBackground(7);                                // and a crossfade toward 7 starts
}

bool playOneFrame() {
    world.stageSchedule->dispatcher = busyDispatch;
    bool left, right, lift;
    busyButtons(scriptFrame++, left, right, lift);
    holdKeys(left, right, lift);
    return runPlayFrame();
}

void BM_PlayFrame(benchmark::State& state) {
    static bool prepared = false;
    if (!prepared) {
        auto dir = std::filesystem::temp_directory_path() / ("torvane-play-bench-" + std::to_string(getpid()));
        std::filesystem::create_directories(dir);
        std::filesystem::current_path(dir);
        scratch.path = dir;
        writePictures();
        writeBusyStages();
        prepared = true;
    }
    resetFrameService();
    InitKit();
    play.gameRandomState = 1;
    loadPlayResources();
    restartStage();
    for (int i = 0; i < 300; ++i) playOneFrame();  // let the stage fill up

    std::vector<double> samples;
    int64_t actorsSeen = 0;
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        bool goesOn = playOneFrame();
        auto end = std::chrono::steady_clock::now();
        samples.push_back(std::chrono::duration<double, std::milli>(end - start).count());
        actorsSeen += world.actorList ? world.actorList->count : 0;
        if (!goesOn || scriptFrame > 1400) {
            state.PauseTiming();
            restartStage();
            for (int i = 0; i < 300; ++i) playOneFrame();
            state.ResumeTiming();
        }
    }
    state.counters["pictures_ok"] =
        playRes.blockCells[0] != -1 && view.currentBackground.cutA != -1 && playRes.enemyImages[0] != -1;
    releasePlayResources();
    std::sort(samples.begin(), samples.end());
    double median = samples.empty() ? 0 : samples[samples.size() / 2];
    state.counters["median_ms"] = median;
    state.counters["ratio_to_31ms"] = median / 31.0;
    state.counters["p99_ms"] = samples.empty() ? 0 : samples[samples.size() * 99 / 100];
    state.counters["actors"] = samples.empty() ? 0 : static_cast<double>(actorsSeen) / samples.size();
}
BENCHMARK(BM_PlayFrame)->Unit(benchmark::kMillisecond)->MinTime(3.0);
}  // namespace

BENCHMARK_MAIN();
