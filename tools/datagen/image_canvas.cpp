// Canvas drawing, noise and the PNG / JPEG writers of datagen.
#include "tools/datagen/image_canvas.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include <jpeglib.h>
#include <png.h>

// Draws shapes, noise and whole pictures in floating point and writes them as PNG or JPEG. A shape
// is first rasterised into a mask of coverage from 0 to 1, which may be widened, and is then
// painted with a colour or a colour function. Canvas pixels hold colour already multiplied by
// alpha, and the blending, shading and keyed PNG code all depend on that. The raster clip is
// shared state: once set, it limits every later rasterised shape until it is cleared.
Rgb rgb8(int r, int g, int b) { return {r / 255.f, g / 255.f, b / 255.f}; }
Rgb mixRgb(Rgb a, Rgb b, float t) {
    return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t};
}
Rgb scaleRgb(Rgb a, float k) { return {a.r * k, a.g * k, a.b * k}; }

namespace {
bool clipOn = false;
int clipX0 = 0, clipY0 = 0, clipX1 = 0, clipY1 = 0;
}  // namespace

// The right and bottom edges are exclusive: 0, 0, 64, 64 keeps pixels 0 to 63. Only rasterise
// reads the clip, so widening a mask can still reach past it.
void setRasterClip(int x0, int y0, int x1, int y1) {
    clipOn = true;
    clipX0 = x0; clipY0 = y0; clipX1 = x1; clipY1 = y1;
}

void clearRasterClip() { clipOn = false; }

// The bounds must enclose the shape, since inside is asked only within them. They are rounded
// outwards with a pixel to spare: 2.3 to 5.7 gives columns 1 to 6. Bounds that are inverted or lie
// outside the clip give an empty mask.
Mask rasterise(float bx0, float by0, float bx1, float by1, const InsideFn& inside) {
    Mask m;
    int x0 = int(std::floor(bx0)) - 1, y0 = int(std::floor(by0)) - 1;
    int x1 = int(std::ceil(bx1)) + 1, y1 = int(std::ceil(by1)) + 1;
    if (clipOn) {
        x0 = std::max(x0, clipX0); y0 = std::max(y0, clipY0);
        x1 = std::min(x1, clipX1); y1 = std::min(y1, clipY1);
    }
    m.x0 = x0;
    m.y0 = y0;
    m.w = std::max(0, x1 - x0);
    m.h = std::max(0, y1 - y0);
    m.cov.assign(size_t(m.w) * m.h, 0.f);
    for (int y = 0; y < m.h; ++y)
        for (int x = 0; x < m.w; ++x) {
            float px = float(m.x0 + x), py = float(m.y0 + y);
            // Pixels whose corners and centre agree are taken as wholly in or
            // out; only edge pixels get the 4 x 4 samples.
            bool c = inside(px + 0.5f, py + 0.5f);
            if (inside(px + 0.02f, py + 0.02f) == c && inside(px + 0.98f, py + 0.02f) == c &&
                inside(px + 0.02f, py + 0.98f) == c && inside(px + 0.98f, py + 0.98f) == c) {
                m.cov[size_t(y) * m.w + x] = c ? 1.f : 0.f;
                continue;
            }
            int n = 0;
            for (int sy = 0; sy < 4; ++sy)
                for (int sx = 0; sx < 4; ++sx)
                    if (inside(px + (sx + 0.5f) * 0.25f, py + (sy + 0.5f) * 0.25f)) ++n;
            // Six of the sixteen samples inside give a coverage of 0.375.
            m.cov[size_t(y) * m.w + x] = n / 16.f;
        }
    return m;
}

Mask maskEllipse(float cx, float cy, float rx, float ry, float angleDeg) {
    float a = angleDeg * 3.14159265f / 180.f, ca = std::cos(a), sa = std::sin(a);
    // A square around the larger radius holds the ellipse at every angle.
    float r = std::max(rx, ry);
    return rasterise(cx - r, cy - r, cx + r, cy + r, [=](float x, float y) {
        float dx = x - cx, dy = y - cy;
        // The point is turned back into the ellipse's own axes, so a positive angle turns the
        // shape clockwise on a canvas whose rows run downwards. Both radii must be above zero, as
        // they divide here.
        float u = (dx * ca + dy * sa) / rx, v = (-dx * sa + dy * ca) / ry;
        return u * u + v * v <= 1.f;
    });
}

// Takes x and y in turn, and closes the outline from the last point to the first. An empty list
// leaves the bounds inverted, which rasterise turns into an empty mask.
Mask maskPolygon(const std::vector<float>& xy) {
    float x0 = 1e9f, y0 = 1e9f, x1 = -1e9f, y1 = -1e9f;
    size_t n = xy.size() / 2;
    for (size_t i = 0; i < n; ++i) {
        x0 = std::min(x0, xy[2 * i]); x1 = std::max(x1, xy[2 * i]);
        y0 = std::min(y0, xy[2 * i + 1]); y1 = std::max(y1, xy[2 * i + 1]);
    }
    return rasterise(x0, y0, x1, y1, [&xy, n](float x, float y) {
        bool in = false;
        for (size_t i = 0, j = n - 1; i < n; j = i++) {
            float xi = xy[2 * i], yi = xy[2 * i + 1], xj = xy[2 * j], yj = xy[2 * j + 1];
            // Even-odd rule: each edge crossed to the right of the point flips the answer. For the
            // edge (0,0) to (10,10) at height 4 the crossing is at x = 4, so x = 3 flips. A level
            // edge fails the first test, which also keeps the division from having a zero divisor.
            if ((yi > y) != (yj > y) && x < (xj - xi) * (y - yi) / (yj - yi) + xi) in = !in;
        }
        return in;
    });
}

Mask maskCapsule(float x1, float y1, float x2, float y2, float width) {
    float r = width * 0.5f;
    float dx = x2 - x1, dy = y2 - y1, len2 = dx * dx + dy * dy;
    return rasterise(std::min(x1, x2) - r, std::min(y1, y2) - r, std::max(x1, x2) + r,
                     std::max(y1, y2) + r, [=](float x, float y) {
                         float t = len2 > 0 ? ((x - x1) * dx + (y - y1) * dy) / len2 : 0.f;
                         // Clamping picks the nearest point on the segment, which rounds the ends:
                         // from (0,0) to (10,0) with width 4, the point (12,0) gives t = 1.2,
                         // becomes 1 and lies just on the rim. Equal end points give a disc.
                         t = std::clamp(t, 0.f, 1.f);
                         float ex = x - (x1 + t * dx), ey = y - (y1 + t * dy);
                         return ex * ex + ey * ey <= r * r;
                     });
}

Mask maskRect(float x, float y, float w, float h, float radius) {
    return rasterise(x, y, x + w, y + h, [=](float px, float py) {
        if (px < x || py < y || px > x + w || py > y + h) return false;
        if (radius <= 0) return true;
        // The nearest point of the rectangle shrunk by the radius decides the corners: with a 20 x
        // 20 box at 0,0 and radius 5, (1,1) is measured from (5,5), and 32 > 25 leaves it out. The
        // radius must not exceed half the shorter side, or the clamp limits cross.
        float cx = std::clamp(px, x + radius, x + w - radius);
        float cy = std::clamp(py, y + radius, y + h - radius);
        return (px - cx) * (px - cx) + (py - cy) * (py - cy) <= radius * radius;
    });
}

Mask dilateMask(const Mask& m, float radius) {
    int r = int(std::ceil(radius));
    Mask d;
    // The result grows by r on every side, so the writes below need no bounds test.
    d.x0 = m.x0 - r; d.y0 = m.y0 - r; d.w = m.w + 2 * r; d.h = m.h + 2 * r;
    d.cov.assign(size_t(d.w) * d.h, 0.f);
    std::vector<std::pair<int, int>> offs;
    std::vector<float> weight;
    for (int oy = -r; oy <= r; ++oy)
        for (int ox = -r; ox <= r; ++ox) {
            float dist = std::sqrt(float(ox * ox + oy * oy));
            if (dist <= radius + 0.5f) {
                offs.push_back({ox, oy});
                // The edge of the brush fades over one pixel: at radius 2, a distance of 1 weighs
                // 1 and a distance of 2 weighs 0.5.
                weight.push_back(std::clamp(radius + 0.5f - dist, 0.f, 1.f));
            }
        }
    for (int y = 0; y < m.h; ++y)
        for (int x = 0; x < m.w; ++x) {
            float c = m.cov[size_t(y) * m.w + x];
            if (c <= 0) continue;
            for (size_t k = 0; k < offs.size(); ++k) {
                int tx = x + r + offs[k].first, ty = y + r + offs[k].second;
                float& t = d.cov[size_t(ty) * d.w + tx];
                // The strongest contribution is kept, because many source pixels reach the same
                // target and their sum would pass 1.
                t = std::max(t, c * weight[k]);
            }
        }
    return d;
}

// Replaces the pixels instead of blending: full red at alpha 0.5 is stored as 0.5, 0, 0, 0.5.
void fillCanvas(Canvas& c, Rgb colour, float alpha) {
    for (size_t i = 0; i < c.px.size(); i += 4) {
        c.px[i] = colour.r * alpha; c.px[i + 1] = colour.g * alpha;
        c.px[i + 2] = colour.b * alpha; c.px[i + 3] = alpha;
    }
}

// Paints over what is there. The colour comes in without alpha and is multiplied here: white at
// 0.5 over opaque black gives 0.5 grey with alpha 1.
void blendPixel(Canvas& c, int x, int y, Rgb colour, float alpha) {
    if (x < 0 || y < 0 || x >= c.w || y >= c.h || alpha <= 0) return;
    alpha = std::min(alpha, 1.f);
    float* p = c.at(x, y);
    float k = 1.f - alpha;
    p[0] = colour.r * alpha + p[0] * k;
    p[1] = colour.g * alpha + p[1] * k;
    p[2] = colour.b * alpha + p[2] * k;
    p[3] = alpha + p[3] * k;
}

void paintMask(Canvas& c, const Mask& m, const ColourFn& colour, float alpha) {
    for (int y = 0; y < m.h; ++y)
        for (int x = 0; x < m.w; ++x) {
            float cv = m.cov[size_t(y) * m.w + x];
            if (cv <= 0) continue;
            int px = m.x0 + x, py = m.y0 + y;
            if (px < 0 || py < 0 || px >= c.w || py >= c.h) continue;
            // The colour function gets the pixel centre in canvas coordinates, not mask
            // coordinates, so a gradient can be given in picture positions.
            blendPixel(c, px, py, colour(px + 0.5f, py + 0.5f), cv * alpha);
        }
}

void paintMask(Canvas& c, const Mask& m, Rgb colour, float alpha) {
    paintMask(c, m, [colour](float, float) { return colour; }, alpha);
}

void paintMaskRimmed(Canvas& c, const Mask& m, const ColourFn& colour, Rgb rim, float rimWidth) {
    // Distance to the outside, approximated by repeated 3x3 erosion.
    int steps = std::max(1, int(std::ceil(rimWidth)));
    // Each pass reads er and writes tmp, then swaps them; eroding in place would let one pass eat
    // through several pixels.
    std::vector<float> er = m.cov, tmp(er.size());
    std::vector<float> inner(er.size(), 0.f);
    for (int s = 0; s < steps; ++s) {
        for (int y = 0; y < m.h; ++y)
            for (int x = 0; x < m.w; ++x) {
                float v = er[size_t(y) * m.w + x];
                for (int oy = -1; oy <= 1 && v > 0; ++oy)
                    for (int ox = -1; ox <= 1; ++ox) {
                        // Diagonal neighbours are skipped, so a pass takes the least of a pixel
                        // and its four side neighbours. Outside the mask counts as 0, so shapes
                        // touching its border erode there too.
                        if (ox && oy) continue;
                        int tx = x + ox, ty = y + oy;
                        float nv = (tx < 0 || ty < 0 || tx >= m.w || ty >= m.h) ? 0.f : er[size_t(ty) * m.w + tx];
                        v = std::min(v, nv);
                    }
                tmp[size_t(y) * m.w + x] = v;
            }
        er.swap(tmp);
    }
    for (int y = 0; y < m.h; ++y)
        for (int x = 0; x < m.w; ++x) {
            size_t i = size_t(y) * m.w + x;
            float cv = m.cov[i];
            if (cv <= 0) continue;
            int px = m.x0 + x, py = m.y0 + y;
            if (px < 0 || py < 0 || px >= c.w || py >= c.h) continue;
            // What survives the erosion chooses the colour: with a rim width of 2, the two
            // outermost pixels of a solid shape have er 0 and take the rim colour, and the third
            // keeps 1 and takes the fill.
            Rgb col = mixRgb(rim, colour(px + 0.5f, py + 0.5f), er[i]);
            blendPixel(c, px, py, col, cv);
        }
}

void compose(Canvas& dst, const Canvas& src, int ox, int oy, float alpha) {
    for (int y = 0; y < src.h; ++y) {
        int ty = y + oy;
        if (ty < 0 || ty >= dst.h) continue;
        for (int x = 0; x < src.w; ++x) {
            int tx = x + ox;
            if (tx < 0 || tx >= dst.w) continue;
            const float* s = src.at(x, y);
            float a = s[3] * alpha;
            if (a <= 0) continue;
            float* d = dst.at(tx, ty);
            float k = 1.f - a;
            // The source colour already contains its own alpha, so only the extra alpha is
            // applied: 0.5 red with alpha 0.5, composed at 0.5, adds 0.25 and keeps 0.75 of the
            // target.
            d[0] = s[0] * alpha + d[0] * k;
            d[1] = s[1] * alpha + d[1] * k;
            d[2] = s[2] * alpha + d[2] * k;
            d[3] = a + d[3] * k;
        }
    }
}

void outlineCanvas(Canvas& c, float width, Rgb colour) {
    Mask m;
    m.w = c.w; m.h = c.h;
    m.cov.resize(size_t(c.w) * c.h);
    // Alpha is cut to all or nothing at 0.5, so faint pixels grow no outline. The canvas keeps its
    // size, so an outline reaching past the border is cut off.
    for (int y = 0; y < c.h; ++y)
        for (int x = 0; x < c.w; ++x) m.cov[size_t(y) * c.w + x] = c.at(x, y)[3] >= 0.5f ? 1.f : 0.f;
    Mask d = dilateMask(m, width);
    Canvas under(c.w, c.h);
    paintMask(under, d, colour);
    compose(under, c, 0, 0);
    c = under;
}

Canvas flipCanvas(const Canvas& c) {
    Canvas f(c.w, c.h);
    for (int y = 0; y < c.h; ++y)
        for (int x = 0; x < c.w; ++x)
            std::copy(c.at(c.w - 1 - x, y), c.at(c.w - 1 - x, y) + 4, f.at(x, y));
    return f;
}

// Averages blocks of 2 x 2 pixels. Because colour is stored multiplied by alpha, transparent
// pixels do not tint the edges. An odd last row or column is left out: width 5 gives 2.
Canvas halveCanvas(const Canvas& c) {
    Canvas r(c.w / 2, c.h / 2);
    for (int y = 0; y < r.h; ++y)
        for (int x = 0; x < r.w; ++x)
            for (int i = 0; i < 4; ++i)
                r.at(x, y)[i] = (c.at(2 * x, 2 * y)[i] + c.at(2 * x + 1, 2 * y)[i] + c.at(2 * x, 2 * y + 1)[i] +
                                 c.at(2 * x + 1, 2 * y + 1)[i]) * 0.25f;
    return r;
}

Canvas cropCanvas(const Canvas& c, int x0, int y0, int w, int h) {
    Canvas r(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            int sx = x + x0, sy = y + y0;
            // The cut may reach past the source; those pixels stay as the new canvas began.
            if (sx < 0 || sy < 0 || sx >= c.w || sy >= c.h) continue;
            std::copy(c.at(sx, sy), c.at(sx, sy) + 4, r.at(x, y));
        }
    return r;
}

void shadeCanvas(Canvas& c, const std::function<float(int, int)>& fn) {
    for (int y = 0; y < c.h; ++y)
        for (int x = 0; x < c.w; ++x) {
            float* p = c.at(x, y);
            if (p[3] <= 0) continue;
            float k = fn(x, y);
            // Colour may not exceed alpha in this storage: 0.4 with alpha 0.5, brightened by 1.5,
            // stops at 0.5.
            for (int i = 0; i < 3; ++i) p[i] = std::clamp(p[i] * k, 0.f, p[3]);
        }
}

// The same seed and cell give the same value on every run. Unsigned arithmetic wraps, so negative
// cells work too.
float hashUnit(uint32_t seed, int x, int y) {
    uint32_t h = seed * 0x9E3779B1u ^ uint32_t(x) * 0x85EBCA77u ^ uint32_t(y) * 0xC2B2AE3Du;
    h ^= h >> 15; h *= 0x2C1B3C6Du; h ^= h >> 12; h *= 0x297A2D39u; h ^= h >> 15;
    // The top 24 bits fit a float exactly, so the result stays below 1.
    return (h >> 8) * (1.0f / 16777216.0f);
}

float periodicNoise(float x, float y, int periodX, int periodY, uint32_t seed) {
    int xi = int(std::floor(x)), yi = int(std::floor(y));
    float fx = x - xi, fy = y - yi;
    // The second remainder brings negative cells into range: -1 with period 4 gives 3. A period of
    // 0 turns wrapping off.
    auto wrap = [](int v, int p) { return p > 0 ? ((v % p) + p) % p : v; };
    auto v = [&](int ix, int iy) { return hashUnit(seed, wrap(ix, periodX), wrap(iy, periodY)); };
    // Smoothed weights are flat at the cell borders, so no creases show there: 0.25 becomes about
    // 0.156.
    float sx = fx * fx * (3 - 2 * fx), sy = fy * fy * (3 - 2 * fy);
    float a = v(xi, yi) + (v(xi + 1, yi) - v(xi, yi)) * sx;
    float b = v(xi, yi + 1) + (v(xi + 1, yi + 1) - v(xi, yi + 1)) * sx;
    return a + (b - a) * sy;
}

float fbm(float x, float y, int periodX, int periodY, int octaves, uint32_t seed) {
    float sum = 0, amp = 0.5f, norm = 0;
    for (int o = 0; o < octaves; ++o) {
        sum += amp * periodicNoise(x, y, periodX, periodY, seed + o * 101u);
        norm += amp;
        x *= 2; y *= 2;
        // The period doubles along with the coordinates, so every octave still repeats at the same
        // place in the picture.
        periodX = periodX > 0 ? periodX * 2 : 0;
        periodY = periodY > 0 ? periodY * 2 : 0;
        amp *= 0.5f;
    }
    // Dividing by the summed weights, 0.875 for three octaves, brings the result back to the range
    // 0 to 1. At least one octave is needed.
    return sum / norm;
}

static uint8_t toByte(float v) { return uint8_t(std::clamp(int(std::lround(v * 255.f)), 0, 255)); }

bool writePng(const std::string& path, const Canvas& c, bool keyed) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // libpng reports errors by jumping back here, so this must come before the writing calls.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        std::fclose(f);
        return false;
    }
    png_init_io(png, f);
    png_set_compression_level(png, 6);
    png_set_IHDR(png, info, c.w, c.h, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    std::vector<uint8_t> row(size_t(c.w) * 3);
    for (int y = 0; y < c.h; ++y) {
        for (int x = 0; x < c.w; ++x) {
            const float* p = c.at(x, y);
            uint8_t r, g, b;
            // The file has no alpha channel, so in keyed mode pixels under half alpha become the
            // key colour 255, 0, 255.
            if (keyed && p[3] < 0.5f) {
                r = 255; g = 0; b = 255;
            } else {
                // Keyed pixels are divided by alpha to get the plain colour back: 0.25 at alpha
                // 0.5 is written as 128. Unkeyed ones are written as stored, as if lying on black.
                float a = keyed ? p[3] : 1.f;
                r = toByte(p[0] / a); g = toByte(p[1] / a); b = toByte(p[2] / a);
                // A visible pixel that happens to match the key is moved one step away, or it
                // would read as transparent.
                if (r == 255 && g == 0 && b == 255) r = 254;
            }
            row[size_t(x) * 3] = r; row[size_t(x) * 3 + 1] = g; row[size_t(x) * 3 + 2] = b;
        }
        png_write_row(png, row.data());
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    // Buffered data may only reach the disk on closing, so a failure here counts as a failed
    // write.
    return std::fclose(f) == 0;
}

bool writeJpeg(const std::string& path, const Canvas& c, int quality) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    jpeg_compress_struct cinfo;
    jpeg_error_mgr jerr;
    // The error handler must be in place before the compressor is created. The standard one ends
    // the program on a fatal error, so false reports only a failed open or close.
    cinfo.err = jpeg_std_error(&jerr);
    jpeg_create_compress(&cinfo);
    jpeg_stdio_dest(&cinfo, f);
    cinfo.image_width = c.w;
    cinfo.image_height = c.h;
    cinfo.input_components = 3;
    cinfo.in_color_space = JCS_RGB;
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, quality, TRUE);
    jpeg_start_compress(&cinfo, TRUE);
    std::vector<uint8_t> row(size_t(c.w) * 3);
    // jpeg_write_scanlines advances next_scanline itself, which is what ends this loop. Alpha is
    // ignored, so transparent parts come out dark.
    while (cinfo.next_scanline < cinfo.image_height) {
        int y = int(cinfo.next_scanline);
        for (int x = 0; x < c.w; ++x) {
            const float* p = c.at(x, y);
            for (int i = 0; i < 3; ++i) row[size_t(x) * 3 + i] = toByte(p[i]);
        }
        JSAMPROW rp = row.data();
        jpeg_write_scanlines(&cinfo, &rp, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    return std::fclose(f) == 0;
}
