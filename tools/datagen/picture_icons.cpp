// The desktop icons: the drifter's head from the game's own sprite recipes
// (pictures/sprites/icons.txt) on a rounded sky tile, 256 x 256, box-filtered
// down to every usual size. Written as <size>.png with real transparency.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>

#include "tools/datagen/datagen.h"
#include "tools/datagen/picture_common.h"

namespace {
// Paints one large master tile and reduces it to each listed size, so every icon comes straight
// from the same picture and never from another reduced one. generateIcons loads the palette first,
// has makeMaster draw the tile, then runs shrinkCanvas and the PNG writer once per size. Failures
// are counted in a local PictureJob, so a missing sprite or an unwritable size does not stop the
// rest and only shows in the return value.
constexpr int kMaster = 256;
const int kSizes[] = {16, 24, 32, 48, 64, 128, 256};

// Area-averaging reduction (premultiplied pixels average correctly).
Canvas shrinkCanvas(const Canvas& c, int size) {
    if (size == c.w) return c;
    Canvas out(size, size);
    const double step = double(c.w) / size;
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            // For size 48 the step is 5.333, so output column 1 covers 5.333 to 10.667: source
            // columns 6 to 9 count fully, 5 and 10 by 0.667 each. The step comes from the width
            // alone, so the source must be square.
            double x0 = x * step, x1 = x0 + step, y0 = y * step, y1 = y0 + step;
            double sum[4] = {0, 0, 0, 0}, area = 0;
            for (int sy = int(y0); sy < int(std::ceil(y1)) && sy < c.h; ++sy)
                for (int sx = int(x0); sx < int(std::ceil(x1)) && sx < c.w; ++sx) {
                    double w = (std::min<double>(sx + 1, x1) - std::max<double>(sx, x0)) *
                               (std::min<double>(sy + 1, y1) - std::max<double>(sy, y0));
                    const float* p = c.at(sx, sy);
                    for (int k = 0; k < 4; ++k) sum[k] += p[k] * w;
                    area += w;
                }
            float* o = out.at(x, y);
            for (int k = 0; k < 4; ++k) o[k] = float(sum[k] / area);
        }
    return out;
}

Canvas makeMaster(PictureJob& job) {
    Canvas c(kMaster, kMaster);
    const float inset = 8, side = kMaster - 2 * inset, radius = 48;
    paintMask(c, maskRect(inset, inset, side, side, radius),
              [](float, float y) { return mixRgb(rgb8(120, 200, 255), rgb8(200, 240, 255), y / kMaster); });
    paintMask(c, maskEllipse(128, 236, 150, 46), rgb8(110, 200, 90), 1.f);
    // The grass stays inside the tile: cut it back to the rounded square.
    Mask tile = maskRect(inset, inset, side, side, radius);
    for (int y = 0; y < c.h; ++y)
        for (int x = 0; x < c.w; ++x) {
            float keep = tile.get(x, y);
            float* p = c.at(x, y);
            // All four channels are scaled because the pixels are premultiplied; scaling alpha
            // alone would leave the colour too strong.
            for (int k = 0; k < 4; ++k) p[k] *= keep;
        }
    auto sprites = loadSpriteFile(job, "icons.txt");
    // Composed after the cut, so the tile's rounded edge does not clip the sprite.
    compose(c, needSprite(job, sprites, "appicon").frames[0], 16, 14);
    return c;
}
}  // namespace

int generateIcons(const DatagenPaths& paths) {
    PictureJob job;
    job.src = paths.source;
    job.out = paths.output;
    if (!loadPalette(job.src + "/pictures/palette.txt", job.palette)) return 1;
    Canvas master = makeMaster(job);
    std::filesystem::create_directories(paths.output);
    for (int size : kSizes) {
        std::string path = paths.output + "/" + std::to_string(size) + ".png";
        // Passing false keeps real transparency, where savePicture passes true for the magenta
        // key.
        if (!writePng(path, shrinkCanvas(master, size), false)) job.fail("cannot write " + path);
    }
    return job.failures ? 1 : 0;
}
