// The drawing state and pixel arithmetic shared by the rectangle and image
// drawing code.
#pragma once

#include <cstdint>

// round(x / 255) for 0 <= x <= 65535.
inline uint32_t div255(uint32_t x) {
    x += 128;
    return (x + (x >> 8)) >> 8;
}

struct DrawState {
    int32_t blendMode = 0;     // 0 copy, 1 alpha, 2 additive
    int32_t blendParam = 255;  // 0..255
    uint32_t brightR = 255, brightG = 255, brightB = 255;
    int32_t clipX1 = 0, clipY1 = 0, clipX2 = 640, clipY2 = 480;
    bool skipDrawing = false;
};
extern DrawState drawState;

// What is known about a source's alpha: every pixel opaque, or every pixel
// either opaque or fully transparent (colour-keyed pictures).
enum class AlphaKind { Opaque, Binary, Soft };

// Draws n source pixels (0xAARRGGBB) onto a row of the back buffer with the
// current blend and brightness. honourAlpha 0 treats every pixel as opaque.
void blendRow(uint32_t* dst, const uint32_t* src, int n, bool honourAlpha, AlphaKind kind);
