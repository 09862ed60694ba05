// Canvas and drawing primitives of the picture generators: float RGBA
// pixels (premultiplied alpha), anti-aliased shapes from coverage masks,
// outlines, periodic noise, and the PNG / JPEG writers.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

struct Rgb {
    float r = 0, g = 0, b = 0;
};

Rgb rgb8(int r, int g, int b);
Rgb mixRgb(Rgb a, Rgb b, float t);
Rgb scaleRgb(Rgb a, float k);

struct Canvas {
    int w = 0, h = 0;
    std::vector<float> px;  // r, g, b, a per pixel, premultiplied, 0..1
    Canvas() = default;
    Canvas(int width, int height) : w(width), h(height), px(size_t(width) * height * 4, 0.f) {}
    float* at(int x, int y) { return &px[(size_t(y) * w + x) * 4]; }
    const float* at(int x, int y) const { return &px[(size_t(y) * w + x) * 4]; }
};

// Coverage of a shape over a rectangle of pixels.
struct Mask {
    int x0 = 0, y0 = 0, w = 0, h = 0;
    std::vector<float> cov;
    float get(int x, int y) const {
        x -= x0; y -= y0;
        if (x < 0 || y < 0 || x >= w || y >= h) return 0.f;
        return cov[size_t(y) * w + x];
    }
};

using InsideFn = std::function<bool(float, float)>;
using ColourFn = std::function<Rgb(float, float)>;

// Limits later rasterising to a rectangle (the canvas being painted), so
// shapes drawn again beyond a tiling edge cost nothing off the picture.
void setRasterClip(int x0, int y0, int x1, int y1);
void clearRasterClip();
// Rasterises inside(x, y) over the box with 4x4 samples per edge pixel.
Mask rasterise(float bx0, float by0, float bx1, float by1, const InsideFn& inside);
Mask maskEllipse(float cx, float cy, float rx, float ry, float angleDeg = 0.f);
Mask maskPolygon(const std::vector<float>& xy);
Mask maskCapsule(float x1, float y1, float x2, float y2, float width);
Mask maskRect(float x, float y, float w, float h, float radius = 0.f);
// Mask of everything within radius of the given mask (outline rings).
Mask dilateMask(const Mask& m, float radius);

void fillCanvas(Canvas& c, Rgb colour, float alpha = 1.f);
void blendPixel(Canvas& c, int x, int y, Rgb colour, float alpha);
void paintMask(Canvas& c, const Mask& m, const ColourFn& colour, float alpha = 1.f);
void paintMask(Canvas& c, const Mask& m, Rgb colour, float alpha = 1.f);
// Paints the mask with a darker rim of the given width inside its edge.
void paintMaskRimmed(Canvas& c, const Mask& m, const ColourFn& colour, Rgb rim, float rimWidth);
// Draws `src` over `dst` with its top-left corner at (x, y).
void compose(Canvas& dst, const Canvas& src, int x, int y, float alpha = 1.f);
// Puts a ring of the given colour around every opaque shape of the canvas.
void outlineCanvas(Canvas& c, float width, Rgb colour);
Canvas flipCanvas(const Canvas& c);
// Half the size (box filter), for small icons from play-size sprites.
Canvas halveCanvas(const Canvas& c);
Canvas cropCanvas(const Canvas& c, int x, int y, int w, int h);
// Multiplies the colour of opaque pixels by fn(x, y).
void shadeCanvas(Canvas& c, const std::function<float(int, int)>& fn);

// Deterministic noise. Value noise that repeats every periodX x periodY
// lattice cells; fbm sums octaves of it (result roughly 0..1).
float hashUnit(uint32_t seed, int x, int y);
float periodicNoise(float x, float y, int periodX, int periodY, uint32_t seed);
float fbm(float x, float y, int periodX, int periodY, int octaves, uint32_t seed);

// Small deterministic random generator for placements.
struct Rand {
    uint32_t s;
    explicit Rand(uint32_t seed) : s(seed * 2654435761u + 12345u) {}
    uint32_t next() { s ^= s << 13; s ^= s >> 17; s ^= s << 5; return s; }
    float unit() { return (next() >> 8) * (1.0f / 16777216.0f); }
    float range(float a, float b) { return a + (b - a) * unit(); }
    int upTo(int n) { return int(next() % uint32_t(n)); }
};

// Writers. A keyed PNG turns pixels under half opacity into magenta
// (255, 0, 255), the game's transparent colour; opaque pixels never come
// out as exact magenta. JPEGs are composed over black.
bool writePng(const std::string& path, const Canvas& c, bool keyed = true);
bool writeJpeg(const std::string& path, const Canvas& c, int quality = 90);
