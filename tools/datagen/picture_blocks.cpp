// game/block.png: 17 block kinds x 3 frames in 96 x 96 cells, 9 per row.
// Walls are textured per style (noise repeating every block, so neighbours
// join); push panels and items come from the sprite recipes.
#include <algorithm>
#include <cmath>
#include <sstream>

#include "tools/datagen/picture_common.h"

namespace {

// Paints the block sheet in two passes. Each line of blocks.txt fills a WallKind, and texel works
// out the colour of every pixel of its three frames from position, frame and seed alone. The
// sprite recipes are then laid over the same sheet at the cells they name. Both passes find their
// place through cellPos, so the two sources must agree on who uses which cell.
struct WallKind {
    int kind = 0;
    std::string style;
    Rgb base, dark, accent;
    uint32_t seed = 0;
};

float clamp01(float v) { return std::clamp(v, 0.f, 1.f); }

// Light from the top left: a bevel of `w` pixels on every block.
float bevel(int x, int y, int w, float strength) {
    int l = x, t = y, r = 95 - x, b = 95 - y;
    // The distance to the nearest side picks the bevel. Ties go to the top or left, so the top
    // right and bottom left corners count as lit. With w = 3 and strength 0.3 the outermost pixel
    // is scaled by 1.15 on the lit sides and 0.82 on the others.
    int m = std::min({l, t, r, b});
    if (m >= w) return 1.f;
    float k = (1.f - float(m) / w) * strength;
    if (m == t || m == l) return 1.f + k * 0.5f;
    return 1.f - k * 0.6f;
}

// Nearest and second-nearest of `count` seed points (repeating every 96
// pixels, so neighbouring blocks join): stones, facets.
struct Cells {
    float best, second;
    int id;
};
Cells voronoi(uint32_t seed, int count, int x, int y) {
    Cells c{1e9f, 1e9f, 0};
    // Points are spread over a square grid, so count is rounded up to a square: 5 and 7 both give
    // 3 x 3 = 9 points, 32 pixels apart.
    int side = int(std::ceil(std::sqrt(float(count))));
    float pitch = 96.f / side;
    for (int j = 0; j < side * side; ++j) {
        float px = (j % side + 0.5f) * pitch + (hashUnit(seed, j, 1) - 0.5f) * pitch * 0.8f;
        float py = (j / side + 0.5f) * pitch + (hashUnit(seed, j, 2) - 0.5f) * pitch * 0.8f;
        // Also measures to the copies of each point in the eight neighbouring blocks, which is
        // what makes cells continue across a block's border.
        for (int wx = -1; wx <= 1; ++wx)
            for (int wy = -1; wy <= 1; ++wy) {
                float dx = x - (px + wx * 96), dy = y - (py + wy * 96);
                float d = std::sqrt(dx * dx + dy * dy);
                if (d < c.best) { c.second = c.best; c.best = d; c.id = j; }
                else if (d < c.second) c.second = d;
            }
    }
    return c;
}

// Rounded stones: lit from the top left, dark joints between them.
Rgb stones(const WallKind& k, int x, int y, int count, float n) {
    Cells v = voronoi(k.seed, count, x, y);
    // Close to 0 where two stones are equally near, and larger towards a stone's middle. It serves
    // both as the bulge and as the test for joints.
    float edge = v.second - v.best;
    float tone = 0.8f + 0.35f * hashUnit(k.seed + 2, v.id, 0);
    // light: stones bulge, so the side of a stone toward the light is bright
    Cells vx = voronoi(k.seed, count, x + 3, y + 3);
    float bulge = std::clamp(edge / 10.f, 0.f, 1.f);
    Rgb c = mixRgb(k.dark, k.base, std::clamp(tone * (0.55f + 0.45f * bulge) + (n - 0.5f) * 0.3f, 0.f, 1.2f));
    if (vx.id != v.id) c = scaleRgb(c, 1.18f);  // lit rim toward the top left
    if (edge < 2.2f) c = scaleRgb(k.dark, 0.75f);
    return c;
}

// Each style has its own branch and returns from it; an unknown style falls through to the plain
// base colour. Results may go above 1, and makeBlocks clamps them. Styles that don't use frame
// look the same in all three frames.
Rgb texel(const WallKind& k, int x, int y, int frame) {
    // 96 / 24 is 4, the period given to the noise, so it repeats exactly once per block.
    float n = fbm(x / 24.f, y / 24.f, 4, 4, 4, k.seed);
    float fine = hashUnit(k.seed + 7, x, y);
    Rgb c;
    if (k.style == "earth") {
        // The grass is 14 pixels deep, give or take 7, so its lower edge stays between rows 7 and
        // 21.
        float wave = 14 + 4 * std::sin(x * 0.2f + k.seed) + 3 * std::sin(x * 0.55f);
        if (y < wave) {
            float blade = std::sin(x * 1.3f + frame * 0.9f) * 0.5f + 0.5f;
            c = mixRgb(k.accent, scaleRgb(k.accent, 1.25f), blade * (1 - y / wave));
            if (y > wave - 4) c = scaleRgb(k.accent, 0.7f);
        } else {
            c = mixRgb(k.dark, k.base, n * 1.2f - 0.1f);
            if (fine > 0.985f) c = rgb8(200, 180, 150);
            float peb = fbm(x / 10.f, y / 10.f, 10, 10, 2, k.seed + 3);
            if (peb > 0.72f) c = mixRgb(c, rgb8(170, 130, 100), 0.6f);
        }
        return scaleRgb(c, bevel(x, y, 3, 0.3f));
    }
    if (k.style == "rock") {
        c = stones(k, x, y, 5, n);
        float moss = fbm(x / 20.f, y / 20.f, 5, 5, 3, k.seed + 9);
        if (moss > 0.64f && y < 60) c = mixRgb(c, k.accent, 0.7f);
        return scaleRgb(c, bevel(x, y, 6, 0.45f));
    }
    if (k.style == "brick") {
        int row = y / 24, yy = y % 24;
        // Odd rows move by half a brick. Two bricks of 48 and four rows of 24 fill the 96 pixels,
        // so the bond carries on into the next block.
        int xx = (x + (row % 2) * 24) % 48;
        bool mortar = yy < 3 || xx < 3;
        c = mortar ? k.accent : mixRgb(k.dark, k.base, clamp01(0.55f + (n - 0.5f) * 1.4f + (fine - 0.5f) * 0.15f));
        if (!mortar && (yy < 6 || xx < 6)) c = scaleRgb(c, 1.12f);
        if (!mortar && (yy > 20 || xx > 44)) c = scaleRgb(c, 0.82f);
        return scaleRgb(c, bevel(x, y, 3, 0.3f));
    }
    if (k.style == "pillar" || k.style == "column") {
        bool capital = y < 14 || y > 81;
        // 1 in the middle of the block and 0 at its left side, which rounds the shaft.
        float flute = std::cos((x - 48) / 48.f * 3.14159f * 0.5f);
        if (capital) {
            c = mixRgb(k.dark, k.base, 0.8f + 0.2f * n);
            if (y == 13 || y == 82 || y == 4 || y == 91) c = k.dark;
            if (k.style == "column" && (y < 4 || y > 91)) c = k.accent;
        } else {
            int fx = x % 16;
            float groove = (fx < 3) ? 0.7f : (fx < 5 ? 1.15f : 1.f);
            c = scaleRgb(mixRgb(k.dark, k.base, 0.55f + 0.45f * flute + (n - 0.5f) * 0.3f), groove);
            if (k.style == "pillar") {
                float moss = fbm(x / 16.f, y / 16.f, 6, 6, 3, k.seed);
                if (moss > 0.66f) c = mixRgb(c, k.accent, 0.65f);
            }
        }
        return c;
    }
    if (k.style == "caverock") {
        c = stones(k, x, y, 7, n);
        float glint = hashUnit(k.seed, x / 6, y / 6);
        // About 3% of the 6 x 6 squares hold a glint, and only their middle 2 x 2 pixels light up.
        if (glint > 0.97f && (x % 6) > 1 && (x % 6) < 4 && (y % 6) > 1 && (y % 6) < 4) {
            float tw = 0.5f + 0.5f * std::sin(frame * 2.1f + glint * 40);
            c = mixRgb(c, k.accent, 0.5f + 0.5f * tw);
        }
        return scaleRgb(c, bevel(x, y, 5, 0.4f));
    }
    if (k.style == "crystal") {
        // Voronoi facets, pulsing light.
        float best = 1e9f, second = 1e9f;
        int id = 0;
        for (int j = 0; j < 9; ++j) {
            float px = 16 + (j % 3) * 32 + (hashUnit(k.seed, j, 1) - 0.5f) * 24;
            float py = 16 + (j / 3) * 32 + (hashUnit(k.seed, j, 2) - 0.5f) * 24;
            for (int wx = -1; wx <= 1; ++wx)
                for (int wy = -1; wy <= 1; ++wy) {
                    float dx = x - (px + wx * 96), dy = y - (py + wy * 96);
                    float d = dx * dx + dy * dy;
                    if (d < best) { second = best; best = d; id = j; }
                    else if (d < second) second = d;
                }
        }
        // The loop compares squared distances, which give the same order; the roots are taken only
        // here, where the width of the facet's edge is measured in pixels.
        float edge = std::sqrt(second) - std::sqrt(best);
        float facet = hashUnit(k.seed + 1, id, 0);
        // 2.094 is a third of a full turn, so the three frames loop evenly. The facet's own value
        // shifts its phase, so the facets don't all brighten together.
        float pulse = 0.85f + 0.15f * std::sin(frame * 2.094f + facet * 6.28f);
        c = mixRgb(k.base, k.dark, facet * 0.6f);
        c = scaleRgb(c, (0.75f + 0.35f * (1 - y / 96.f)) * pulse);
        if (edge < 2.f) c = mixRgb(c, k.accent, 0.8f);
        return scaleRgb(c, bevel(x, y, 4, 0.4f));
    }
    if (k.style == "plate") {
        c = mixRgb(k.dark, k.base, 0.75f + 0.25f * n + (fine - 0.5f) * 0.06f);
        float scratch = std::abs(std::sin((x + y * 0.3f) * 0.35f + n * 8));
        if (scratch > 0.995f) c = scaleRgb(c, 1.15f);
        for (int cx : {12, 84})
            for (int cy : {12, 84}) {
                float d = std::hypot(x - cx, y - cy);
                if (d < 4.5f) c = d < 3 ? scaleRgb(k.base, 1.25f - (y - cy + 3) * 0.05f) : k.dark;
            }
        float rust = fbm(x / 14.f, y / 14.f, 7, 7, 3, k.seed + 4);
        if (rust > 0.68f) c = mixRgb(c, k.accent, 0.55f);
        return scaleRgb(c, bevel(x, y, 6, 0.55f));
    }
    if (k.style == "girder") {
        bool band = y < 18 || y > 77 || x < 12 || x > 83;
        if (band) {
            int stripe = ((x + y + frame * 0) / 14) % 2;
            c = stripe ? k.base : k.dark;
            c = scaleRgb(c, 0.9f + 0.1f * n);
        } else {
            c = scaleRgb(k.dark, 1.4f);
            // 71 / 59 is the inner panel's width over its height, so the braces run from corner to
            // corner: at y = 77 the first one reaches x = 83.
            float d1 = std::abs((x - 12) - (y - 18) * 71.f / 59.f);
            float d2 = std::abs((83 - x) - (y - 18) * 71.f / 59.f);
            if (d1 < 5 || d2 < 5) c = mixRgb(k.accent, k.dark, std::min(d1, d2) / 8.f);
            // a warning light blinking in the middle
            float dl = std::hypot(x - 48, y - 48);
            if (dl < 7) c = frame == 1 ? rgb8(255, 90, 60) : rgb8(150, 40, 40);
            if (dl < 7 && dl > 5.5f) c = k.dark;
        }
        return scaleRgb(c, bevel(x, y, 4, 0.5f));
    }
    if (k.style == "tile") {
        int tx = x % 48, ty = y % 48;
        bool grout = tx < 2 || ty < 2;
        c = grout ? k.dark : mixRgb(k.dark, k.base, 0.7f + 0.3f * n);
        // Diamond-shaped distance from the tile's middle; the values 6 and 7 form the inlaid ring.
        float inlay = std::abs(tx - 24) + std::abs(ty - 24);
        if (!grout && inlay < 8 && inlay > 5) c = k.accent;
        if (!grout && (tx < 5 || ty < 5)) c = scaleRgb(c, 1.12f);
        return scaleRgb(c, bevel(x, y, 4, 0.35f));
    }
    return k.base;
}

}  // namespace

void makeBlocks(PictureJob& job) {
    Canvas sheet(864, 576);
    // Nine cells to a row: kind 4, frame 2 is cell 14, which lies at x = 480, y = 96.
    auto cellPos = [](int i, int& x, int& y) { x = (i % 9) * 96; y = (i / 9) * 96; };
    for (const std::string& line : readSourceLines(job, "pictures/blocks.txt")) {
        std::istringstream in(line);
        WallKind k;
        std::string ch, a, b, c;
        // Wall kinds end at 9, so this pass stays within cells 0 to 29. A line that fails is
        // reported and skipped before anything is drawn.
        if (!(in >> k.kind >> ch >> k.style >> a >> b >> c >> k.seed) || k.kind < 0 || k.kind > 9) {
            job.fail("bad line in blocks.txt: " + line);
            continue;
        }
        k.base = job.palette.get(a);
        k.dark = job.palette.get(b);
        k.accent = job.palette.get(c);
        for (int f = 0; f < 3; ++f) {
            int ox, oy;
            cellPos(3 * k.kind + f, ox, oy);
            for (int y = 0; y < 96; ++y)
                for (int x = 0; x < 96; ++x) {
                    Rgb col = texel(k, x, y, f);
                    // Highlights and bevels can push a channel above 1, so the colour is brought
                    // back into range before it goes on the sheet.
                    col.r = std::clamp(col.r, 0.f, 1.f);
                    col.g = std::clamp(col.g, 0.f, 1.f);
                    col.b = std::clamp(col.b, 0.f, 1.f);
                    blendPixel(sheet, ox + x, oy + y, col, 1.f);
                }
        }
    }
    auto sprites = loadSpriteFile(job, "blocks.txt");
    // Sprites come after the walls, so they lie on top wherever both use a cell. The frames of one
    // sprite take consecutive cells from its `at`.
    for (const Sprite& s : sprites) {
        for (size_t f = 0; f < s.frames.size(); ++f) {
            int ox, oy;
            cellPos(s.at + int(f), ox, oy);
            compose(sheet, s.frames[f], ox, oy);
        }
    }
    savePicture(job, "game/block.png", sheet);
}
