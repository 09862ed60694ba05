// game/back%da.jpg and back%db.png: the eleven two-layer backgrounds, drawn
// from the steps of data-src/pictures/backgrounds.txt. Shapes that cross an
// edge of a tiling layer are drawn again on the far side, and noise and
// ridges repeat with the picture's width, so the layers tile seamlessly.
#include <algorithm>
#include <cmath>
#include <functional>
#include <sstream>

#include "tools/datagen/picture_common.h"

namespace {

// Turns recipe lines into pictures. renderSceneFile splits each line into Args, starts a fresh
// Layer at a "layer" or "scene" line and hands the lines after it to runStep, which picks the
// drawing function by the first word. Each step paints over what the earlier ones left on the
// layer's canvas, so the order of lines in the recipe is the stacking order. Steps with random
// placement seed their own Rand from the recipe, so a step's shapes don't depend on the steps
// before it.
struct Layer {
    int w = 0, h = 0;
    bool tileX = false, tileY = false;
    Canvas c;
    // Calls draw once per offset: three times if one axis tiles, nine times if both do, and once
    // with (0, 0) if neither does. Random numbers have to be drawn before the call, as the steps
    // here do. A draw made inside the callback would give every copy a different shape, and the
    // two halves at the seam would no longer match.
    void wrap(const std::function<void(float, float)>& draw) const {
        for (int i = tileX ? -1 : 0; i <= (tileX ? 1 : 0); ++i)
            for (int j = tileY ? -1 : 0; j <= (tileY ? 1 : 0); ++j) draw(float(i * w), float(j * h));
    }
};

struct Args {
    std::vector<std::string> t;
    const Palette* pal;
    // Parameters count from 1, since t[0] is the step's name. A missing one reads as 0, but a word
    // that isn't a number makes std::stof throw, which renderSceneFile catches and reports for
    // that line.
    float f(size_t i) const { return i < t.size() ? std::stof(t[i]) : 0.f; }
    // Goes through float and cuts off the fraction, so "7.9" gives 7. Whole numbers above 16777216
    // lose their last digits on the way, which also limits useful seeds.
    int n(size_t i) const { return int(f(i)); }
    Rgb col(size_t i) const { return i < t.size() ? pal->get(t[i]) : Rgb{}; }
    bool has(const std::string& word) const { return std::find(t.begin(), t.end(), word) != t.end(); }
};

void gradient(Layer& L, Rgb top, Rgb bottom, Rgb mid, bool hasMid) {
    for (int y = 0; y < L.h; ++y) {
        // k runs from 0 in the top row to 1 in the bottom row. With a middle colour each half gets
        // its own blend: in a layer 101 pixels high, row 25 has k = 0.25 and lies halfway between
        // top and mid.
        float k = float(y) / (L.h - 1);
        Rgb c = hasMid ? (k < 0.5f ? mixRgb(top, mid, k * 2) : mixRgb(mid, bottom, k * 2 - 1)) : mixRgb(top, bottom, k);
        for (int x = 0; x < L.w; ++x) blendPixel(L.c, x, y, c, 1.f);
    }
}

void noiseTint(Layer& L, Rgb colour, float strength, float scale, uint32_t seed) {
    // The number of noise cells across the layer must be whole for the noise to repeat at the
    // seam, so scale is only the approximate cell size: 640 pixels at scale 100 give 6 cells. The
    // floor of 1 keeps a scale larger than the layer from giving a period of 0.
    int px = std::max(1, int(L.w / scale)), py = std::max(1, int(L.h / scale));
    for (int y = 0; y < L.h; ++y)
        for (int x = 0; x < L.w; ++x) {
            float v = fbm(x * px / float(L.w), y * py / float(L.h), px, L.tileY ? py : 0, 4, seed);
            // Noise up to 0.45 leaves the pixel alone and 0.95 reaches full strength; 0.7 gives
            // half of it.
            float a = std::clamp((v - 0.45f) * 2.f, 0.f, 1.f) * strength;
            // Only pixels that are already more than half opaque take the tint, so on a layer with
            // see-through parts this step has to come after the shapes it should colour.
            if (L.c.at(x, y)[3] > 0.5f) blendPixel(L.c, x, y, colour, a);
        }
}

void sun(Layer& L, float cx, float cy, float r, Rgb colour) {
    L.wrap([&](float dx, float dy) {
        for (int y = int(cy + dy - r * 3); y < int(cy + dy + r * 3); ++y)
            for (int x = int(cx + dx - r * 3); x < int(cx + dx + r * 3); ++x) {
                // The box around the glow often reaches past the canvas, above all for the wrapped
                // copies, so pixels outside are skipped here.
                if (x < 0 || y < 0 || x >= L.w || y >= L.h) continue;
                float d = std::hypot(x - cx - dx, y - cy - dy) / r;
                // The glow starts at 0.45 on the rim and falls to 0 at three radii, which is why
                // the loops cover r * 3. It is squared before blending: at two radii 0.225 becomes
                // about 0.05.
                float glow = d < 1 ? 1.f : std::max(0.f, 0.45f * (3 - d) / 2);
                blendPixel(L.c, x, y, colour, glow * glow + (d < 1 ? 0 : 0));
            }
        paintMask(L.c, maskEllipse(cx + dx, cy + dy, r, r), colour);
    });
}

void stars(Layer& L, int count, uint32_t seed) {
    Rand rnd(seed);
    for (int i = 0; i < count; ++i) {
        // Stars keep to the upper 70% of the layer and aren't wrapped. The sequence of rnd calls
        // is part of the picture: adding, dropping or swapping one moves every star after it.
        float x = rnd.range(0, L.w), y = rnd.range(0, L.h * 0.7f), s = rnd.range(0.6f, 1.8f);
        float b = rnd.range(0.5f, 1.f);
        paintMask(L.c, maskEllipse(x, y, s, s), Rgb{b, b, 1.f});
    }
}

void clouds(Layer& L, const Args& a) {
    int count = a.n(1);
    float ymin = a.f(2), ymax = a.f(3), size = a.f(4);
    Rgb light = a.col(5), shade = a.col(6);
    Rand rnd(uint32_t(a.n(7)));
    for (int i = 0; i < count; ++i) {
        float cx = rnd.range(0, L.w), cy = rnd.range(ymin, ymax);
        float s = size * rnd.range(0.6f, 1.3f);
        int puffs = 5 + rnd.upTo(4);
        // The puffs are collected first and drawn afterwards, so that all wrapped copies share the
        // same random sizes.
        std::vector<float> px, py, pr;
        for (int k = 0; k < puffs; ++k) {
            float t = (k + 0.5f) / puffs;
            float ox = (t - 0.5f) * s * 3.2f;
            // The sine makes the middle puffs the largest: the size factor is 1 at t = 0.5 and
            // sinks towards 0.45 at both ends, before the random variation.
            float r = s * (0.45f + 0.55f * std::sin(t * 3.14159f)) * rnd.range(0.8f, 1.1f);
            px.push_back(cx + ox);
            py.push_back(cy - r * 0.35f);
            pr.push_back(r);
        }
        L.wrap([&](float dx, float dy) {
            float top = cy - s * 1.2f, bottom = cy + s * 0.4f;
            auto shadeFn = [=](float, float y) {
                float k = std::clamp((y - top) / (bottom - top), 0.f, 1.f);
                // Squaring k holds the light colour longer and gathers the shade near the base:
                // halfway down, only a quarter of the shade is mixed in.
                return mixRgb(light, shade, k * k);
            };
            for (size_t k = 0; k < px.size(); ++k) {
                float r = pr[k];
                // Each puff is a circle cut off at 0.4 * s below the cloud's centre. That shared
                // limit gives the whole cloud one flat underside, however low a single puff would
                // reach.
                Mask m = rasterise(px[k] + dx - r, py[k] + dy - r, px[k] + dx + r,
                                   std::min(py[k] + dy + r, cy + dy + s * 0.4f), [&](float x, float y) {
                                       float ex = x - px[k] - dx, ey = y - py[k] - dy;
                                       return ex * ex + ey * ey <= r * r && y <= cy + dy + s * 0.4f;
                                   });
                paintMask(L.c, m, shadeFn);
            }
        });
    }
}

// Ridge: height above BASE from periodic noise; filled downwards.
void ridge(Layer& L, const Args& a, bool jagged, bool fromTop) {
    float base = a.f(1), amp = a.f(2);
    int waves = std::max(1, a.n(3));
    Rgb colour = a.col(4), dark = a.col(5);
    uint32_t seed = uint32_t(a.n(6));
    for (int x = 0; x < L.w; ++x) {
        // u covers exactly `waves` noise cells over the layer's width, and the same number is
        // passed as the period, so the outline at the right edge meets the one at the left.
        float u = x * waves / float(L.w);
        // The jagged form folds the noise around 0.5: 0.5 becomes 1 and both 0.3 and 0.7 become
        // 0.6. Where the noise crosses the middle a sharp crest appears, which turns hills into
        // peaks.
        float v = jagged ? 1.f - std::abs(fbm(u, 0.5f, waves, 0, 5, seed) * 2 - 1) : fbm(u, 0.5f, waves, 0, 4, seed);
        // A noise value of 0.5 puts the edge at base, and 0 or 1 moves it by the full amp. The
        // sign flips for a ceiling so that high noise reaches into the picture in both cases.
        float edge = fromTop ? base + amp * (v - 0.5f) * 2 : base - amp * (v - 0.5f) * 2;
        for (int y = 0; y < L.h; ++y) {
            float depth = fromTop ? edge - y : y - edge;
            // depth is the distance inside the ridge. The half-pixel shift gives a pixel exactly
            // on the edge a coverage of 0.5, which smooths the outline.
            float cov = std::clamp(depth + 0.5f, 0.f, 1.f);
            if (cov <= 0) continue;
            float k = std::clamp(depth / 140.f, 0.f, 1.f);
            Rgb c = mixRgb(colour, dark, k);
            if (depth < 3) c = mixRgb(c, Rgb{1, 1, 1}, 0.2f);
            blendPixel(L.c, x, y, c, cov);
        }
    }
}

void grass(Layer& L, const Args& a) {
    float base = a.f(1);
    Rgb colour = a.col(2), dark = a.col(3);
    Rand rnd(uint32_t(a.n(4)));
    // a solid band at the bottom with a wavy top, then blades
    Args ridgeArgs{{"hills", std::to_string(base + 10), "8", "8", "x", "x", std::to_string(a.n(4))}, a.pal};
    (void)ridgeArgs;
    for (int x = 0; x < L.w; ++x) {
        // Eight full sine periods fit the width whatever it is, so the top of the band joins at
        // the seam. It moves between base + 3 and base + 13.
        float edge = base + 8 + 5 * std::sin(x * 2 * 3.14159f * 8 / L.w);
        for (int y = int(edge); y < L.h; ++y) blendPixel(L.c, x, y, mixRgb(colour, dark, std::min(1.f, (y - edge) / 40.f)), 1.f);
    }
    int blades = L.w / 3;
    for (int i = 0; i < blades; ++i) {
        float x = rnd.range(0, L.w), h = rnd.range(14, 34), lean = rnd.range(-8, 8);
        // Blades are rooted at base + 14, just below the deepest dip of the band at base + 13, so
        // none of them floats above the ground.
        float y0 = base + 14;
        Rgb c = mixRgb(colour, Rgb{0.75f, 0.95f, 0.5f}, rnd.range(0, 0.4f));
        L.wrap([&](float dx, float) {
            Mask m = maskPolygon({x + dx - 3, y0, x + dx + 3, y0, x + dx + lean, y0 - h});
            paintMask(L.c, m, [=](float, float y) { return mixRgb(c, dark, std::clamp((y - (y0 - h)) / h, 0.f, 1.f) * 0.6f); });
        });
    }
}

void flowers(Layer& L, const Args& a) {
    int count = a.n(1);
    float ymin = a.f(2), ymax = a.f(3);
    Rand rnd(uint32_t(a.n(4)));
    const char* petals[] = {"petal", "sun", "white", "coral", "violet"};
    for (int i = 0; i < count; ++i) {
        float x = rnd.range(0, L.w), y = rnd.range(ymin, ymax), r = rnd.range(5, 8);
        // The bound given to upTo is the number of names in petals; change both together.
        Rgb pc = a.pal->get(petals[rnd.upTo(5)]);
        L.wrap([&](float dx, float) {
            paintMask(L.c, maskCapsule(x + dx, y, x + dx, y + 30, 2.5f), rgb8(47, 138, 58));
            // Five petals stand 72 degrees apart at 0.9 r from the centre. Their radius of 0.7 r
            // makes neighbours overlap, and the yellow centre drawn afterwards covers the middle.
            for (int k = 0; k < 5; ++k) {
                float ang = k * 72 * 3.14159f / 180;
                paintMask(L.c, maskEllipse(x + dx + std::cos(ang) * r * 0.9f, y + std::sin(ang) * r * 0.9f, r * 0.7f, r * 0.7f), pc);
            }
            paintMask(L.c, maskEllipse(x + dx, y, r * 0.5f, r * 0.5f), rgb8(255, 210, 63));
        });
    }
}

void columns(Layer& L, const Args& a) {
    int count = a.n(1);
    float width = a.f(2), top = a.f(3), bottom = a.f(4);
    Rgb colour = a.col(5), dark = a.col(6);
    Rand rnd(uint32_t(a.n(7)));
    for (int i = 0; i < count; ++i) {
        float x = (i + 0.5f) * L.w / count + rnd.range(-40, 40);
        L.wrap([&](float dx, float) {
            float x0 = x + dx - width / 2;
            // Shades across the shaft: the sine brightens the middle against the sides, and a dark
            // groove 2.5 pixels wide repeats every fifth of the width, so every 20 pixels on a
            // column 100 wide.
            auto fn = [=](float px, float) {
                float u = (px - x0) / width;
                float flute = 0.75f + 0.35f * std::sin(u * 3.14159f);
                float groove = std::fmod(px - x0, width / 5) < 2.5f ? 0.8f : 1.f;
                return scaleRgb(mixRgb(dark, colour, flute), groove);
            };
            paintMask(L.c, maskRect(x0, top, width, bottom - top), fn);
            paintMask(L.c, maskRect(x0 - 10, top, width + 20, 22), fn);
            paintMask(L.c, maskRect(x0 - 10, bottom - 22, width + 20, 22), fn);
            paintMask(L.c, maskRect(x0 - 10, top + 18, width + 20, 4), dark);
            paintMask(L.c, maskRect(x0 - 10, bottom - 22, width + 20, 4), dark);
        });
    }
}

void arches(Layer& L, const Args& a) {
    float y = a.f(1), span = a.f(2), height = a.f(3);
    Rgb colour = a.col(4), dark = a.col(5);
    int n = std::max(1, int(std::lround(L.w / span)));
    // The span is stretched or squeezed until a whole number of arches fills the width: 1280
    // pixels at a span of 300 give 4 arches of 320. Otherwise the last arch would be cut at the
    // seam.
    span = float(L.w) / n;
    for (int i = 0; i < n; ++i) {
        float cx = (i + 0.5f) * span;
        float pier = span * 0.16f;
        L.wrap([&](float dx, float) {
            // the wall with an arched opening
            Mask wall = rasterise(cx + dx - span / 2, y - height * 0.2f, cx + dx + span / 2, float(L.h), [&](float px, float py) {
                float r = span / 2 - pier;
                // The opening joins a straight-sided passage, which runs down from the arch's
                // spring line, with a circle of the same radius centred on that line. Only the
                // upper half of the circle adds anything.
                float open = (py > y + r * 0.1f && std::abs(px - cx - dx) < r) ||
                             (std::hypot(px - cx - dx, py - y - r * 0.1f) < r);
                return !open && py >= y - height * 0.2f && py < L.h;
            });
            paintMask(L.c, wall, [=](float, float py) { return mixRgb(colour, dark, std::clamp((py - y) / (L.h - y), 0.f, 1.f)); });
            for (int k = 0; k < 3; ++k)
                paintMask(L.c, maskRect(cx + dx - span / 2, y - height * 0.2f + k * 40 + 30, span, 2), dark);
        });
    }
}

void crystals(Layer& L, const Args& a) {
    int count = a.n(1);
    float ymin = a.f(2), ymax = a.f(3), size = a.f(4);
    Rgb colour = a.col(5), dark = a.col(6);
    Rand rnd(uint32_t(a.n(7)));
    bool down = a.has("down");
    for (int i = 0; i < count; ++i) {
        float x = rnd.range(0, L.w), y = rnd.range(ymin, ymax);
        int shards = 2 + rnd.upTo(3);
        for (int s = 0; s < shards; ++s) {
            float h = size * rnd.range(1.2f, 2.6f), w = size * rnd.range(0.35f, 0.6f);
            // ox sets the shards of one cluster side by side. They move by 0.8 of a shard's width,
            // less than the full width, so neighbours tend to overlap.
            float lean = rnd.range(-0.5f, 0.5f) * h * 0.5f, ox = (s - shards / 2.f) * w * 0.8f;
            float dir = down ? 1.f : -1.f;
            L.wrap([&](float dx, float dy) {
                float bx = x + dx + ox, by = y + dy;
                // Five corners: the two at the base, a shoulder on each side at three quarters of
                // the height, and the tip. y grows downwards, so a dir of -1 makes the shard stand
                // up and 1 makes it hang.
                std::vector<float> p = {bx - w / 2, by, bx - w / 2 + lean * 0.8f, by + dir * h * 0.75f,
                                        bx + lean, by + dir * h, bx + w / 2 + lean * 0.8f, by + dir * h * 0.75f,
                                        bx + w / 2, by};
                Mask m = maskPolygon(p);
                // The outline is the same mask grown by 1.5 pixels and painted first; the shard
                // then covers all of it but the rim.
                paintMask(L.c, dilateMask(m, 1.5f), scaleRgb(dark, 0.6f));
                paintMask(L.c, m, [=](float px, float) {
                    return px < bx + lean * 0.5f ? mixRgb(colour, Rgb{1, 1, 1}, 0.25f) : mixRgb(colour, dark, 0.45f);
                });
            });
        }
    }
}

void waterfall(Layer& L, const Args& a) {
    float cx = a.f(1), width = a.f(2);
    Rgb colour = a.col(3);
    uint32_t seed = uint32_t(a.n(4));
    for (int y = 0; y < L.h; ++y)
        for (int x = int(cx - width / 2); x < int(cx + width / 2); ++x) {
            if (x < 0 || x >= L.w) continue;
            float u = (x - (cx - width / 2)) / width;
            // Dividing x by 6 and y by 90 stretches the noise into streaks 15 times as long as
            // they are wide.
            float streak = periodicNoise(x / 6.f, y / 90.f, 0, std::max(1, L.h / 90), seed);
            // Fades both sides over a tenth of the width: at u = 0.05 the edge is 0.5, so the
            // opacity is 0.46.
            float edge = std::min(u, 1 - u) * 10;
            Rgb c = mixRgb(scaleRgb(colour, 0.75f), Rgb{1, 1, 1}, streak * 0.8f);
            blendPixel(L.c, x, y, c, std::clamp(edge, 0.f, 1.f) * 0.92f);
        }
}

void girders(Layer& L, const Args& a) {
    float y = a.f(1);
    Rgb colour = a.col(2), dark = a.col(3);
    float h = 44;
    auto fn = [=](float, float py) { return mixRgb(colour, dark, std::clamp((py - y) / h, 0.f, 1.f) * 0.6f); };
    paintMask(L.c, maskRect(0, y, float(L.w), 8), fn);
    paintMask(L.c, maskRect(0, y + h - 8, float(L.w), 8), fn);
    // One bay of the zigzag is 64 pixels wide, one strut down and one up. A tiling layer needs a
    // width that is a multiple of 64 for the pattern to carry on across the seam: 640 gives 10
    // bays.
    int n = L.w / 64;
    for (int i = 0; i < n; ++i) {
        float x = i * 64.f;
        L.wrap([&](float dx, float) {
            paintMask(L.c, maskCapsule(x + dx, y + 4, x + dx + 32, y + h - 4, 6), fn);
            paintMask(L.c, maskCapsule(x + dx + 32, y + h - 4, x + dx + 64, y + 4, 6), fn);
            paintMask(L.c, maskEllipse(x + dx + 32, y + h - 4, 3, 3), dark);
            paintMask(L.c, maskEllipse(x + dx, y + 4, 3, 3), dark);
        });
    }
}

void towers(Layer& L, const Args& a) {
    int count = a.n(1);
    float base = a.f(2);
    Rgb colour = a.col(3);
    Rand rnd(uint32_t(a.n(4)));
    for (int i = 0; i < count; ++i) {
        float x = rnd.range(0, L.w), w = rnd.range(30, 70), h = rnd.range(80, 220);
        L.wrap([&](float dx, float) {
            paintMask(L.c, maskRect(x + dx - w / 2, base - h, w, h), colour);
            paintMask(L.c, maskPolygon({x + dx - w / 2 - 6, base - h, x + dx + w / 2 + 6, base - h, x + dx, base - h - w * 0.9f}), colour);
            for (int k = 0; k < 3; ++k)
                paintMask(L.c, maskRect(x + dx - 4, base - h + 20 + k * 30, 8, 12), rgb8(255, 210, 120));
        });
    }
}

void rain(Layer& L, const Args& a) {
    Rand rnd(uint32_t(a.n(3)));
    Rgb colour = a.col(2);
    for (int i = 0; i < a.n(1); ++i) {
        float x = rnd.range(0, L.w), y = rnd.range(0, L.h), len = rnd.range(18, 34);
        // Each drop leans to the left by 0.3 of its length, and the wrapped copies complete the
        // ones that cross a side edge.
        L.wrap([&](float dx, float) { paintMask(L.c, maskCapsule(x + dx, y, x + dx - len * 0.3f, y + len, 2.2f), colour); });
    }
}

void bolt(Layer& L, const Args& a) {
    float x = a.f(1);
    Rgb colour = a.col(2);
    Rand rnd(uint32_t(a.n(3)));
    // An optional opacity: the gentle sky for reduced flashing paints the
    // bolt at a quarter.
    const float strength = a.t.size() > 4 ? a.f(4) : 1.0f;
    float px = x, py = 60;
    // Each segment goes down 20 to 45 pixels, so the bolt takes between 7 and 14 of them and may
    // end a little below 340. It isn't wrapped, so x should leave room for the sideways drift.
    while (py < 340) {
        float nx = px + rnd.range(-30, 30), ny = py + rnd.range(20, 45);
        paintMask(L.c, maskCapsule(px, py, nx, ny, 9), scaleRgb(colour, 0.5f), 0.5f * strength);
        paintMask(L.c, maskCapsule(px, py, nx, ny, 3.5f), colour, strength);
        px = nx; py = ny;
    }
}

void rays(Layer& L, const Args& a) {
    Rgb colour = a.col(1);
    Rand rnd(uint32_t(a.n(3)));
    for (int i = 0; i < a.n(2); ++i) {
        float x = (i + rnd.range(0.2f, 0.8f)) * L.w / a.n(2), w = rnd.range(30, 70);
        L.wrap([&](float dx, float) {
            // The beam keeps its width w from top to bottom but lands 120 + w / 2 pixels further
            // right. At an opacity of 0.12, beams that cross add up to a brighter patch.
            Mask m = maskPolygon({x + dx - w / 2, 0, x + dx + w / 2, 0, x + dx + w + 120, float(L.h), x + dx + 120, float(L.h)});
            paintMask(L.c, m, [=](float, float) { return colour; }, 0.12f);
        });
    }
}

void bubbles(Layer& L, const Args& a) {
    Rand rnd(uint32_t(a.n(3)));
    Rgb colour = a.col(2);
    for (int i = 0; i < a.n(1); ++i) {
        float x = rnd.range(0, L.w), y = rnd.range(0, L.h), r = rnd.range(2, 7);
        L.wrap([&](float dx, float) {
            paintMask(L.c, maskEllipse(x + dx, y, r, r), colour, 0.5f);
            paintMask(L.c, maskEllipse(x + dx - r * 0.3f, y - r * 0.3f, r * 0.3f, r * 0.3f), Rgb{1, 1, 1}, 0.8f);
        });
    }
}

// Pinwheels on poles: COUNT Y SIZE SEED (the village of the prologue).
void pinwheels(Layer& L, const Args& a) {
    Rand rnd(uint32_t(a.n(4)));
    const char* blades[] = {"blade1", "blade2", "blade3", "blade4"};
    for (int i = 0; i < a.n(1); ++i) {
        // Each pinwheel gets its own slot of the width and stays within 20% to 80% of it, so the
        // poles are scattered without bunching up. The slots aren't wrapped.
        float x = (i + rnd.range(0.2f, 0.8f)) * L.w / a.n(1), y = a.f(2) + rnd.range(-30, 30);
        float size = a.f(3) * rnd.range(0.7f, 1.2f), spin = rnd.range(0, 90);
        paintMask(L.c, maskRect(x - size * 0.06f, y, size * 0.12f, float(L.h) - y), rgb8(107, 74, 58));
        for (int b = 0; b < 4; ++b) {
            // A blade is a triangle from the hub to a tip at full size and a second corner 0.7
            // radians further round, about 40 degrees, at three quarters of the size.
            float ang = (spin + b * 90) * 3.14159f / 180, ang2 = ang + 0.7f;
            std::vector<float> p = {x, y, x + std::cos(ang) * size, y + std::sin(ang) * size,
                                    x + std::cos(ang2) * size * 0.75f, y + std::sin(ang2) * size * 0.75f};
            Mask m = maskPolygon(p);
            paintMask(L.c, dilateMask(m, 1.5f), rgb8(28, 20, 48));
            paintMask(L.c, m, a.pal->get(blades[b]));
        }
        paintMask(L.c, maskEllipse(x, y, size * 0.12f, size * 0.12f), rgb8(255, 247, 194));
    }
}

// Cottages along a baseline: COUNT BASE SEED.
void houses(Layer& L, const Args& a) {
    Rand rnd(uint32_t(a.n(3)));
    float base = a.f(2);
    const char* roofs[] = {"coral", "teal", "plum", "orange"};
    for (int i = 0; i < a.n(1); ++i) {
        float x = (i + rnd.range(0.1f, 0.5f)) * L.w / a.n(1), w = rnd.range(50, 80), h = rnd.range(36, 56);
        Rgb wall = mixRgb(rgb8(255, 240, 214), rgb8(232, 207, 160), rnd.unit());
        Rgb roof = a.pal->get(roofs[rnd.upTo(4)]);
        Mask body = maskRect(x, base - h, w, h);
        paintMask(L.c, dilateMask(body, 2), rgb8(28, 20, 48));
        paintMask(L.c, body, wall);
        // The roof is painted after the walls, so its dark outline also draws the line under the
        // eaves. It overhangs by 8 pixels on each side.
        Mask r = maskPolygon({x - 8, base - h, x + w + 8, base - h, x + w / 2, base - h - w * 0.55f});
        paintMask(L.c, dilateMask(r, 2), rgb8(28, 20, 48));
        paintMask(L.c, r, roof);
        // Starts 0.55 h above the baseline and is 0.55 h high, so the door ends exactly on the
        // ground.
        paintMask(L.c, maskRect(x + w * 0.4f, base - h * 0.55f, w * 0.2f, h * 0.55f), rgb8(106, 68, 48));
        paintMask(L.c, maskRect(x + w * 0.12f, base - h * 0.7f, w * 0.18f, h * 0.25f), rgb8(255, 214, 120));
    }
}

// Rock walls at the left and right edges: COLOUR DARK WIDTH SEED. Their
// inner edges wander with noise that repeats with the picture's height.
void walls(Layer& L, const Args& a) {
    Rgb colour = a.col(1), dark = a.col(2);
    float width = a.f(3);
    uint32_t seed = uint32_t(a.n(4));
    int waves = std::max(1, L.h / 128);
    for (int y = 0; y < L.h; ++y) {
        float v = y * waves / float(L.h);
        // The wall is between 0.6 and 1.4 times the given width. The other side reads a different
        // noise row and seed, so the two aren't mirror images.
        float left = width * (0.6f + 0.8f * fbm(v, 0.3f, waves, 0, 4, seed));
        float right = L.w - width * (0.6f + 0.8f * fbm(v, 0.7f, waves, 0, 4, seed + 9));
        for (int x = 0; x < L.w; ++x) {
            // Positive inside either wall and negative in the gap between them, so one value
            // serves both sides.
            float depth = std::max(left - x, x - right);
            float cov = std::clamp(depth + 0.5f, 0.f, 1.f);
            if (cov <= 0) continue;
            float n = fbm(x / 40.f, y * waves / float(L.h) * 8, 16, waves * 8, 4, seed + 3);
            Rgb c = mixRgb(dark, colour, std::clamp(n * 1.3f - 0.15f, 0.f, 1.f));
            if (depth < 5) c = scaleRgb(c, 1.25f);
            blendPixel(L.c, x, y, c, cov);
        }
    }
}

void runStep(PictureJob& job, Layer& L, const Args& a) {
    const std::string& op = a.t[0];
    // Limits drawing to the layer plus 8 pixels, so wrapped copies that lie far outside needn't be
    // worked out.
    setRasterClip(-8, -8, L.w + 8, L.h + 8);
    // The clip outlives the call unless it is cleared. A destructor does that even when a step
    // throws on a bad number, so the limits of this layer don't reach the next drawing.
    struct Unclip {
        ~Unclip() { clearRasterClip(); }
    } unclip;
    if (op == "gradient") gradient(L, a.col(1), a.col(2), a.col(3), a.t.size() > 3);
    else if (op == "noise") noiseTint(L, a.col(1), a.f(2), a.f(3), uint32_t(a.n(4)));
    else if (op == "sun") sun(L, a.f(1), a.f(2), a.f(3), a.col(4));
    else if (op == "stars") stars(L, a.n(1), uint32_t(a.n(2)));
    else if (op == "clouds") clouds(L, a);
    else if (op == "hills") ridge(L, a, false, false);
    else if (op == "peaks") ridge(L, a, true, false);
    else if (op == "ceiling") ridge(L, a, true, true);
    else if (op == "grass") grass(L, a);
    else if (op == "flowers") flowers(L, a);
    else if (op == "columns") columns(L, a);
    else if (op == "arches") arches(L, a);
    else if (op == "crystals") crystals(L, a);
    else if (op == "waterfall") waterfall(L, a);
    else if (op == "girders") girders(L, a);
    else if (op == "towers") towers(L, a);
    else if (op == "rain") rain(L, a);
    else if (op == "bolt") bolt(L, a);
    else if (op == "rays") rays(L, a);
    else if (op == "bubbles") bubbles(L, a);
    else if (op == "pinwheels") pinwheels(L, a);
    else if (op == "houses") houses(L, a);
    else if (op == "walls") walls(L, a);
    else job.fail("unknown background step " + op);
}

}  // namespace

std::map<std::string, Canvas> renderSceneFile(PictureJob& job, const std::string& relPath) {
    std::map<std::string, Canvas> out;
    Layer L;
    std::string name;
    bool open = false;
    // Stores the layer drawn so far. It runs at each new header and once more after the last line;
    // without that final call the last picture would be lost. A second layer with the same name
    // replaces the first.
    auto finish = [&]() {
        if (open) out[name] = L.c;
        open = false;
    };
    for (const std::string& line : readSourceLines(job, relPath)) {
        std::istringstream in(line);
        Args a{{}, &job.palette};
        std::string tok;
        while (in >> tok) a.t.push_back(tok);
        if (a.t.empty()) continue;
        try {
            if (a.t[0] == "layer" || a.t[0] == "scene") {
                finish();
                bool layer = a.t[0] == "layer";
                L = Layer{};
                // A layer line names its number and letter before the size, a scene line only its
                // name, so the size starts one word later: "layer 3 b 640 480 tilex" becomes
                // game/back3b.png, 640 by 480.
                L.w = a.n(layer ? 3 : 2);
                L.h = a.n(layer ? 4 : 3);
                L.tileX = a.has("tilex");
                L.tileY = a.has("tiley");
                L.c = Canvas(L.w, L.h);
                // Layer "s" is a gentle twin of layer a (a JPEG too).
                name = layer ? "game/back" + a.t[1] + (a.t[2] == "a" ? "a.jpg" : a.t[2] == "s" ? "s.jpg" : "b.png")
                             : a.t[1];
                // Set only once the header has been read in full. If it throws, open stays false
                // and the steps below it are skipped up to the next header.
                open = true;
            } else if (open) {
                runStep(job, L, a);
            }
        } catch (...) {
            // A bad line is reported and reading goes on, so one run lists all the faulty lines.
            job.fail("bad picture step: " + line);
        }
    }
    finish();
    return out;
}

void makeBackgrounds(PictureJob& job) {
    for (const auto& [name, canvas] : renderSceneFile(job, "pictures/backgrounds.txt")) savePicture(job, name, canvas);
}
