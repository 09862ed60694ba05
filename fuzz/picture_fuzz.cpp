// Fuzz target: picture loading through the kit's loader. The input is one
// file, loaded as a PNG and as a JPEG resource (from a plain file and from
// inside a resource archive), cut into cells and drawn; then loaded again by
// the reader that only measures (the replay checker's), which must keep to
// the same limits and, for a picture both accept, find the same size.
#include <cstdint>
#include <cstdlib>

#include "build_config.h"
#include "fuzz/fuzz_files.h"
#include "kit/kit.h"
#include "kit/kit_headless.h"
#include "resources/archive_writer.h"

namespace {
struct Size {
    int32_t width = -1, height = -1;  // -1: refused
};

// Loads, cuts and draws the picture; its size when it loaded.
Size exercise(const char* path) {
    SetTransparentColor(255, 0, 255);
    int32_t image = LoadImageFile(path);
    if (image < 0) return {};
    int32_t w = 0, h = 0;
    if (GetImageSize(image, &w, &h) != 0 || w <= 0 || h <= 0 || w > 4096 || h > 4096) abort();
    int32_t cell = DeriveSubImage(w / 3, h / 3, w, h, image);
    int32_t corner = DeriveSubImage(w - 1, h - 1, 5, 5, image);
    for (int32_t mode : {0, 1, 2}) {
        SetBlend(mode, 200);
        DrawImageAt(-3.5f, 10.0f, image, 1);
        DrawImageAt(600.0f, 470.0f, cell, 1);
        DrawImageAt(100.0f, 100.0f, corner, 1);
    }
    DeleteImage(corner);
    DeleteImage(cell);
    DeleteImage(image);
    return {w, h};
}

void measure(const char* path, Size decoded) {
    const int32_t image = LoadImageFile(path);
    if (image < 0) return;
    int32_t w = 0, h = 0;
    if (GetImageSize(image, &w, &h) != 0 || w <= 0 || h <= 0 || w > 4096 || h > 4096) abort();
    if (decoded.width >= 0 && (w != decoded.width || h != decoded.height)) abort();
    DeleteImage(image);
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    enterFreshGameDirectory();
    writeGameFile("data/res/pic/a.png", bytes);
    writeGameFile("data/res/pic/a.jpg", bytes);
    ArchiveWriteOptions options;
    options.keyString = TORVANE_ARCHIVE_KEY;
    std::string error;
    if (!packFiles({{"b.png", bytes}, {"b.jpg", bytes}}, "data/res/arc.am", options, &error)) abort();
    const char* const paths[] = {"data/res/pic/a.png", "data/res/pic/a.jpg", "data/res/arc/b.png",
                                 "data/res/arc/b.jpg"};
    Size decoded[4];
    startHeadlessGame(true);
    for (int i = 0; i < 4; ++i) decoded[i] = exercise(paths[i]);
    HeadlessSetSkipDrawing(true);
    HeadlessSetMeasureOnly(true);
    for (int i = 0; i < 4; ++i) measure(paths[i], decoded[i]);
    stopHeadlessGame();
    return 0;
}
