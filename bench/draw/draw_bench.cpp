// The drawing of a typical play frame on the headless kit: a full-screen
// JPEG background, two 1024-wide keyed layers, 63 block cells of 96x96,
// 30 sprites and a HUD of digits and boxes. A frame lasts 31 ms; the goal is
// to draw it in under 1.5 ms.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

#include "kit/kit.h"
#include "kit/kit_headless.h"
#include "tests/support/test_media.h"

namespace {
// Draws a synthetic scrolling scene through the kit and times it. prepare() paints the pictures,
// writes them to a temporary directory, loads them back through the kit and cuts the sheets into
// cells; this struct keeps the resulting handles, with -1 for not loaded. drawFrame() then
// composes the scene from those handles, with the frame counter t as the only thing that changes
// between frames. Brightness and blend are settings of the kit that last from one draw to the
// next, so each group sets what it needs first.
struct Frame {
    int32_t background = -1, layers[2] = {-1, -1}, blockSheet = -1, spriteSheet = -1, digitSheet = -1;
    std::vector<int32_t> blocks, sprites, digits;
};

// A hash of the coordinates with no stored state, so the pictures are the same on each run.
// Unsigned overflow is intended here. The shifts fold high bits into the low ones, which the
// callers mask out.
uint32_t noise(uint32_t x, uint32_t y) {
    uint32_t h = x * 374761393u + y * 668265263u;
    h = (h ^ (h >> 13)) * 1274126177u;
    return h ^ (h >> 16);
}

Frame prepare() {
    char dir[64];
    std::snprintf(dir, sizeof dir, "/tmp/torvane-draw-bench-%d", static_cast<int>(getpid()));
    // The process id is part of the name; a directory that already exists also makes mkdir fail,
    // and the run aborts.
    if (mkdir(dir, 0700) != 0) std::abort();
    std::vector<std::string> made;
    // Notes each name for the clean-up and returns a copy, so later growth of the list does not
    // affect it. A name used for writing and again for loading is listed twice; the second unlink
    // finds nothing and its result is ignored.
    auto path = [&](const char* name) {
        char full[128];
        std::snprintf(full, sizeof full, "%s/%s", dir, name);
        made.emplace_back(full);
        return made.back();
    };

    std::vector<uint32_t> bg(640 * 480);
    // The channels stay apart without clamping: x / 3 reaches 213, y / 2 reaches 239 and the noise
    // 63.
    for (uint32_t y = 0; y < 480; ++y)
        for (uint32_t x = 0; x < 640; ++x) bg[y * 640 + x] = ((x / 3) << 16) | ((y / 2) << 8) | (noise(x, y) & 63);
    writeTestJpeg(path("bg.jpg").c_str(), 640, 480, bg, 85);

    // Layers: keyed sky above a wavy skyline.
    for (int l = 0; l < 2; ++l) {
        std::vector<uint32_t> layer(1024 * 480);
        for (int y = 0; y < 480; ++y)
            for (int x = 0; x < 1024; ++x) {
                // Moves between 180 and 300 for the first layer and between 260 and 380 for the
                // second.
                int skyline = 240 + l * 80 + static_cast<int>(60 * std::sin(x * 0.02 + l));
                layer[y * 1024 + x] = y < skyline ? 0xFFFF00FFu : 0xFF000000u | (noise(x, y) & 0x3F7F3F);
            }
        writeTestPng(path(l ? "layer1.png" : "layer0.png").c_str(), 1024, 480, layer);
    }
    // Blocks: ten 96x96 cells, mostly opaque with keyed corners.
    std::vector<uint32_t> blocks(960 * 96);
    for (int y = 0; y < 96; ++y)
        for (int x = 0; x < 960; ++x) {
            int cx = x % 96;
            bool corner = (cx < 6 || cx > 89) && (y < 6 || y > 89);
            // Opaque pixels have channels from 0x20 to 0x7F, so none can match the magenta key by
            // chance.
            blocks[y * 960 + x] = corner ? 0xFFFF00FFu : 0xFF000000u | (noise(x, y) & 0x7F7F7F) | 0x202020u;
        }
    writeTestPng(path("blocks.png").c_str(), 960, 96, blocks);
    // Sprites: 48x48 discs with soft alpha edges.
    std::vector<uint32_t> sprites(48 * 8 * 48);
    for (int y = 0; y < 48; ++y)
        for (int x = 0; x < 48 * 8; ++x) {
            double d = std::hypot(x % 48 - 23.5, y - 23.5);
            // Alpha falls linearly between radius 20 and 24: d = 22 gives 255 * 2 / 4, cut to 127.
            // The centre is 23.5, the middle of pixels 0 to 47.
            uint32_t a = d < 20 ? 255u : d < 24 ? static_cast<uint32_t>(255 * (24 - d) / 4) : 0u;
            sprites[y * 384 + x] = (a << 24) | (noise(x, y) & 0xFFFFFF);
        }
    writeTestPng(path("sprites.png").c_str(), 384, 48, sprites);
    std::vector<uint32_t> digits(200 * 28);
    for (int y = 0; y < 28; ++y)
        for (int x = 0; x < 200; ++x) digits[y * 200 + x] = (noise(x, y) & 1) ? 0xFFFFFFFFu : 0xFFFF00FFu;
    writeTestPng(path("digits.png").c_str(), 200, 28, digits);

    HeadlessReset();
    InitKit();
    // Set before the loads, so that the key colour is in force when the pictures are read.
    SetTransparentColor(255, 0, 255);
    Frame f;
    f.background = LoadImageFile(path("bg.jpg").c_str());
    f.layers[0] = LoadImageFile(path("layer0.png").c_str());
    f.layers[1] = LoadImageFile(path("layer1.png").c_str());
    f.blockSheet = LoadImageFile(path("blocks.png").c_str());
    f.spriteSheet = LoadImageFile(path("sprites.png").c_str());
    f.digitSheet = LoadImageFile(path("digits.png").c_str());
    for (int i = 0; i < 10; ++i) f.blocks.push_back(DeriveSubImage(96 * i, 0, 96, 96, f.blockSheet));
    for (int i = 0; i < 8; ++i) f.sprites.push_back(DeriveSubImage(48 * i, 0, 48, 48, f.spriteSheet));
    for (int i = 0; i < 10; ++i) f.digits.push_back(DeriveSubImage(20 * i, 0, 20, 28, f.digitSheet));
    // From here on only the handles are used. The files must go first, because rmdir removes only
    // an empty directory.
    for (const std::string& file : made) unlink(file.c_str());
    rmdir(dir);
    // A negative handle among these aborts the run instead of timing a frame with less to draw.
    if (f.background < 0 || f.layers[1] < 0 || f.blocks[9] < 0 || f.sprites[7] < 0 || f.digits[9] < 0) std::abort();
    return f;
}

void drawFrame(const Frame& f, int t) {
    // The previous frame ended with blend value 200, so both settings start afresh.
    SetBrightness(255, 255, 255);
    SetBlend(1, 255);
    DrawImageAt(0, 0, f.background, 1);
    // The back layer scrolls at half the speed of the front one. At t % 384 = 383 the front layer
    // starts at -383.25 and ends at 640.75, so it still covers the 640-pixel width.
    DrawImageAt(-static_cast<float>(t % 384) * 0.5f, 0, f.layers[0], 1);
    DrawImageAt(-static_cast<float>(t % 384) - 0.25f, 0, f.layers[1], 1);
    // 63 blocks: 9 columns by 7 rows, scrolled.
    const float sx = -static_cast<float>(t % 96) - 0.5f, sy = -40.25f;
    // The grid is larger than the screen: the last row starts at y = 535.75, below the 480 lines,
    // so the time includes cells that are clipped or not visible at all.
    for (int row = 0; row < 7; ++row)
        for (int col = 0; col < 9; ++col) DrawImageAt(sx + 96.0f * col, sy + 96.0f * row, f.blocks[(row + col) % 10], 1);
    // 30 sprites: most plain, some tinted, faded or additive.
    for (int i = 0; i < 30; ++i) {
        // x runs from -10.5 to at most 648.5 and y starts at -5.75, so some sprites hang over the
        // edges, at fractional positions.
        float x = static_cast<float>((i * 97 + t * 3) % 660) - 10.5f, y = static_cast<float>((i * 61) % 470) - 5.75f;
        // Of the 30 sprites, 3 are additive, 3 faded and, through the brightness below, 3 tinted.
        // Each sprite sets both values, so nothing carries over from its neighbour.
        if (i % 10 == 7) SetBlend(2, 200);
        else if (i % 10 == 5) SetBlend(1, 128);
        else SetBlend(1, 255);
        if (i % 10 == 3) SetBrightness(255, 120, 120);
        else SetBrightness(255, 255, 255);
        DrawImageAt(x, y, f.sprites[i % 8], 1);
    }
    // HUD: score digits, a life gauge and its frame, the FPS display.
    SetBrightness(255, 255, 255);
    SetBlend(1, 255);
    for (int d = 0; d < 9; ++d) DrawImageAt(20.0f + 16 * d, 10, f.digits[(t + d) % 10], 1);
    SetBrightness(40, 40, 40);
    SetBlend(1, 160);
    DrawRectangle(400, 450, 620, 470, MakeColor(40, 40, 40), 1);
    SetBrightness(255, 80, 80);
    SetBlend(1, 255);
    // The right edge runs from 402 to 617, which keeps the gauge inside its frame of 400 to 620.
    DrawRectangle(402, 452, 402 + (t % 216), 468, MakeColor(255, 80, 80), 1);
    SetBrightness(255, 255, 255);
    DrawRectangle(400, 450, 620, 470, MakeColor(255, 255, 255), 0);
    SetBlend(1, 200);
    for (int d = 0; d < 3; ++d) DrawImageAt(563.0f + 15 * d, 6, f.digits[d * 3], 1);
}

void BM_PlayFrame(benchmark::State& state) {
    // Static, because the library may call this function several times while it settles the
    // iteration count; the pictures are made only once.
    static Frame frame = prepare();
    int t = 0;
    for (auto _ : state) {
        drawFrame(frame, t++);
        // Reads a pixel of the result, at column 240 of row 320, so the drawing counts as used.
        benchmark::DoNotOptimize(HeadlessBackBuffer()[320 * 640 + 240]);
    }
    // CPU time of one frame's drawing as a fraction of the 31 ms frame.
    state.counters["of_31ms"] = benchmark::Counter(static_cast<double>(state.iterations()) * 0.031,
                                                   benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_PlayFrame)->Unit(benchmark::kMillisecond);
}  // namespace

BENCHMARK_MAIN();
