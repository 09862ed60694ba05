// Fuzz target: picture loading through the kit's loader. The input is one
// file, loaded as a PNG and as a JPEG resource (from a plain file and from
// inside a resource archive), cut into cells and drawn.
#include <cstdint>
#include <cstdlib>

#include "build_config.h"
#include "fuzz/fuzz_files.h"
#include "kit/kit.h"
#include "resources/archive_writer.h"

namespace {
void exercise(const char* path) {
    SetTransparentColor(255, 0, 255);
    int32_t image = LoadImageFile(path, 0);
    if (image < 0) return;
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
    DeleteImage(corner, 0);
    DeleteImage(cell, 0);
    DeleteImage(image, 0);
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
    startHeadlessGame(true);
    exercise("data/res/pic/a.png");
    exercise("data/res/pic/a.jpg");
    exercise("data/res/arc/b.png");
    exercise("data/res/arc/b.jpg");
    stopHeadlessGame();
    return 0;
}
