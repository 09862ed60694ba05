// The software renderer: the 640x480 back buffer, the drawing state
// (blend, brightness, clip area), rectangles and the row blitter.
#include <algorithm>
#include <cstring>

#include "kit/kit.h"
#include "kit/kit_internal.h"
#include "kit/render_internal.h"

// Blends rows of source pixels into a 640x480 array in memory, under settings that stay in force
// until changed or reset. The setters clamp what they are given before storing it in drawState, so
// the drawing loops use it unchecked. DrawRectangle cuts its shape into spans, fillSpan clips each
// one, and blendRow does the pixel arithmetic. blendRow itself looks at neither the clip area nor
// skipDrawing, so its callers must have dealt with both.
DrawState drawState;

namespace {
uint32_t backBuffer[kScreenWidth * kScreenHeight];
// One slot: a second KeepBackBuffer overwrites the first. Static storage starts as zeros, so
// restoring before anything was kept gives black.
uint32_t keptBuffer[kScreenWidth * kScreenHeight];

int32_t clampByte(int32_t v) { return v < 0 ? 0 : v > 255 ? 255 : v; }

// Scales each channel by its brightness: 200 at brightness 128 gives 100. The alpha byte is lost,
// so callers read alpha first.
inline uint32_t modulate(uint32_t c, uint32_t r, uint32_t g, uint32_t b) {
    return (div255(((c >> 16) & 255u) * r) << 16) | (div255(((c >> 8) & 255u) * g) << 8) | div255((c & 255u) * b);
}

// The two weights add up to 255, so a channel's sum is at most 65025, within the range div255
// accepts.
inline uint32_t mix(uint32_t s, uint32_t d, uint32_t a) {
    uint32_t ia = 255u - a;
    uint32_t r = div255(((s >> 16) & 255u) * a + ((d >> 16) & 255u) * ia);
    uint32_t g = div255(((s >> 8) & 255u) * a + ((d >> 8) & 255u) * ia);
    uint32_t b = div255((s & 255u) * a + (d & 255u) * ia);
    return (r << 16) | (g << 8) | b;
}

// A channel can reach 510 here; without the cap it would carry into its neighbour when the three
// are packed.
inline uint32_t add(uint32_t s, uint32_t d, uint32_t a) {
    uint32_t r = ((d >> 16) & 255u) + div255(((s >> 16) & 255u) * a);
    uint32_t g = ((d >> 8) & 255u) + div255(((s >> 8) & 255u) * a);
    uint32_t b = (d & 255u) + div255((s & 255u) * a);
    return (std::min(r, 255u) << 16) | (std::min(g, 255u) << 8) | std::min(b, 255u);
}
}  // namespace

// Whether the back buffer holds only zeros: it does until something is
// drawn. A run that never draws (the headless checker) then never touches
// its 1.2 MB, which costs a page fault every 4 KB the first time.
bool backBufferClear = true;

uint32_t* kitBackBuffer() {
    backBufferClear = false;  // the caller may draw into it
    return backBuffer;
}
const uint32_t* kitBackBufferPixels() { return backBuffer; }
bool kitBackBufferClear() { return backBufferClear; }

// skipDrawing outlives the reset; blend, brightness and clip area return to their defaults.
void kitResetRenderer() {
    bool skip = drawState.skipDrawing;
    drawState = DrawState();
    drawState.skipDrawing = skip;
    if (!backBufferClear) std::memset(backBuffer, 0, sizeof backBuffer);
    backBufferClear = true;
}

void kitSetSkipDrawing(bool skip) { drawState.skipDrawing = skip; }
bool kitSkipDrawing() { return drawState.skipDrawing; }

int32_t SetDrawingSkipped(int32_t skip) {
    drawState.skipDrawing = skip != 0;
    return 0;
}
int32_t IsDrawingSkipped() { return drawState.skipDrawing ? 1 : 0; }

int32_t KeepBackBuffer() {
    std::memcpy(keptBuffer, backBuffer, sizeof keptBuffer);
    return 0;
}
int32_t RestoreBackBuffer() {
    if (drawState.skipDrawing) return 0;
    std::memcpy(backBuffer, keptBuffer, sizeof backBuffer);
    return 0;
}

void blendRow(uint32_t* dst, const uint32_t* src, int n, bool honourAlpha, AlphaKind kind) {
    const DrawState& st = drawState;
    const uint32_t br = st.brightR, bg = st.brightG, bb = st.brightB;
    const bool plain = br == 255 && bg == 255 && bb == 255;
    const uint32_t param = static_cast<uint32_t>(st.blendParam);
    const bool opaque = kind == AlphaKind::Opaque || !honourAlpha;

    // At parameter 255 alpha blending differs from copying only where a pixel's own alpha is
    // partial, so both share these loops.
    if (st.blendMode == 0 || (st.blendMode == 1 && param == 255)) {
        // Copy, or alpha blending at full opacity: opaque pixels are copied.
        const bool blendEdges = st.blendMode == 1;
        if (opaque && plain) {
            for (int i = 0; i < n; ++i) dst[i] = src[i] & 0x00FFFFFFu;
            return;
        }
        if (kind == AlphaKind::Binary && plain) {
            // Keyed pictures: take the pixel where its alpha is 255, keep the
            // back buffer where it is 0 (a branch-free select).
            for (int i = 0; i < n; ++i) {
                // Spreads the top alpha bit over the word: alpha 255 gives all ones, 0 gives zero.
                // Partial alpha must not come here, as 128 would count as opaque.
                uint32_t keep = static_cast<uint32_t>(static_cast<int32_t>(src[i]) >> 31);
                dst[i] = (src[i] & keep & 0x00FFFFFFu) | (dst[i] & ~keep);
            }
            return;
        }
        for (int i = 0; i < n; ++i) {
            uint32_t s = src[i];
            uint32_t a = opaque ? 255u : s >> 24;
            if (a == 0) continue;
            if (!plain) s = modulate(s, br, bg, bb);
            // Plain copying ignores partial alpha: even a pixel of alpha 1 replaces the
            // destination whole.
            if (a == 255 || !blendEdges) dst[i] = s & 0x00FFFFFFu;
            else dst[i] = mix(s, dst[i], a);
        }
        return;
    }
    if (st.blendMode == 1) {
        if (param == 0) return;
        for (int i = 0; i < n; ++i) {
            uint32_t s = src[i];
            // Pixel alpha and parameter multiply: 128 with 128 gives 64. Small products can round
            // to 0, which the next line skips.
            uint32_t a = opaque ? param : div255((s >> 24) * param);
            if (a == 0) continue;
            if (!plain) s = modulate(s, br, bg, bb);
            dst[i] = mix(s, dst[i], a);
        }
        return;
    }
    if (param == 0) return;
    for (int i = 0; i < n; ++i) {
        uint32_t s = src[i];
        uint32_t a = opaque ? param : div255((s >> 24) * param);
        if (a == 0) continue;
        if (!plain) s = modulate(s, br, bg, bb);
        dst[i] = add(s, dst[i], a);
    }
}

uint32_t MakeColor(int32_t r, int32_t g, int32_t b) {
    return (static_cast<uint32_t>(clampByte(r)) << 16) | (static_cast<uint32_t>(clampByte(g)) << 8) |
           static_cast<uint32_t>(clampByte(b));
}

// A rejected mode leaves the earlier blend untouched.
int32_t SetBlend(int32_t mode, int32_t parameter) {
    if (mode < 0 || mode > 2) return -1;
    drawState.blendMode = mode;
    drawState.blendParam = clampByte(parameter);
    return 0;
}

int32_t SetBrightness(int32_t r, int32_t g, int32_t b) {
    drawState.brightR = static_cast<uint32_t>(clampByte(r));
    drawState.brightG = static_cast<uint32_t>(clampByte(g));
    drawState.brightB = static_cast<uint32_t>(clampByte(b));
    return 0;
}

// Stores nothing: -2 is the one value accepted, and drawing goes to the back buffer either way.
int32_t SetRenderTarget(int32_t target) { return target == -2 ? 0 : -1; }

int32_t SetClipArea(int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
    drawState.clipX1 = std::clamp(x1, 0, kScreenWidth);
    drawState.clipY1 = std::clamp(y1, 0, kScreenHeight);
    // The far edge is held at or beyond the near one, so a reversed area such as 400 to 100
    // becomes empty, at 400.
    drawState.clipX2 = std::clamp(x2, drawState.clipX1, kScreenWidth);
    drawState.clipY2 = std::clamp(y2, drawState.clipY1, kScreenHeight);
    return 0;
}

namespace {
// Fills the clipped part of a rectangle with one colour (0x00RRGGBB).
void fillSpan(int32_t x1, int32_t y1, int32_t x2, int32_t y2, uint32_t colour) {
    const DrawState& st = drawState;
    x1 = std::max(x1, st.clipX1);
    y1 = std::max(y1, st.clipY1);
    x2 = std::min(x2, st.clipX2);
    y2 = std::min(y2, st.clipY2);
    if (x1 >= x2 || y1 >= y2) return;
    // Wide enough because the clip area never exceeds the screen width.
    uint32_t row[kScreenWidth];
    int n = x2 - x1;
    for (int i = 0; i < n; ++i) row[i] = colour | 0xFF000000u;
    backBufferClear = false;
    for (int y = y1; y < y2; ++y) blendRow(backBuffer + y * kScreenWidth + x1, row, n, true, AlphaKind::Opaque);
}
}  // namespace

// The right and bottom edges are exclusive.
int32_t DrawRectangle(int32_t x1, int32_t y1, int32_t x2, int32_t y2, uint32_t colour, int32_t fill) {
    if (drawState.skipDrawing) return 0;
    if (x2 <= x1 || y2 <= y1) return 0;
    colour &= 0x00FFFFFFu;
    if (fill) {
        fillSpan(x1, y1, x2, y2, colour);
        return 0;
    }
    fillSpan(x1, y1, x2, y1 + 1, colour);
    if (y2 - 1 > y1) fillSpan(x1, y2 - 1, x2, y2, colour);
    // Sides leave out the corner rows so that no pixel is blended twice: a 10x10 outline touches
    // 36 pixels once each. The subtraction is 64-bit because extreme coordinates would overflow 32
    // bits.
    if (static_cast<int64_t>(y2) - y1 > 2) {
        fillSpan(x1, y1 + 1, x1 + 1, y2 - 1, colour);
        if (x2 - 1 > x1) fillSpan(x2 - 1, y1 + 1, x2, y2 - 1, colour);
    }
    return 0;
}
