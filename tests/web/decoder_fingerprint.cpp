// Prints what the kit's decoders make of every picture and sound of the game
// directory's data set, one line each, so the desktop build (libpng, libjpeg,
// libvorbisfile) and the browser build (stb) can be compared line by line:
//   png PATH WxH HASH     pixels after decoding
//   jpg PATH WxH HASH
//   ogg PATH FRAMES STREAMED_FRAMES  length decoded at load, and as streamed
//
//   decoder_fingerprint GAME_DIR MEMBER...   (members as data/res/... paths)
#include <unistd.h>

#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "build_config.h"
#include "kit/kit.h"
#include "kit/kit_headless.h"
#include "kit/kit_internal.h"
#include "tests/support/packed_game.h"

namespace {
uint64_t fnv(const void* data, size_t n, uint64_t h = 1469598103934665603ull) {
    const auto* p = static_cast<const unsigned char*>(data);
    for (size_t i = 0; i < n; ++i) h = (h ^ p[i]) * 1099511628211ull;
    return h;
}

bool endsWith(const std::string& s, const char* tail) {
    size_t n = std::strlen(tail);
    return s.size() >= n && s.compare(s.size() - n, n, tail) == 0;
}

void picture(const std::string& path, bool png) {
    unsigned char* data = nullptr;
    size_t size = 0;
    int32_t w = 0, h = 0;
    uint32_t* pixels = nullptr;
    if (kitReadWholeResource(path.c_str(), &data, &size))
        pixels = png ? kitDecodePng(data, size, &w, &h) : kitDecodeJpeg(data, size, &w, &h);
    std::free(data);
    std::printf("%s %s %dx%d %016" PRIx64 "\n", png ? "png" : "jpg", path.c_str(), w, h,
                pixels ? fnv(pixels, size_t(w) * size_t(h) * 4) : 0);
    std::free(pixels);
}

void sound(const std::string& path) {
    SetSoundLoadMode(0);
    int32_t decoded = LoadSoundFile(path.c_str(), 1);
    SetSoundLoadMode(3);
    int32_t streamed = LoadSoundFile(path.c_str(), 1);
    HeadlessSoundInfo a{}, b{};
    HeadlessGetSoundInfo(decoded, &a);
    HeadlessGetSoundInfo(streamed, &b);
    std::printf("ogg %s %" PRId64 " %" PRId64 "\n", path.c_str(), a.frames, b.frames);
    ReleaseSound(decoded);
    ReleaseSound(streamed);
}
}  // namespace

int main(int argc, char** argv) {
    if (argc < 2 || chdir(argv[1]) != 0) {
        std::fprintf(stderr, "usage: decoder_fingerprint GAME_DIR MEMBER...\n");
        return 2;
    }
    if (!startPackedGame({.scoreTable = false})) return 1;
    for (int i = 2; i < argc; ++i) {
        std::string path = argv[i];
        if (endsWith(path, ".png")) picture(path, true);
        else if (endsWith(path, ".jpg")) picture(path, false);
        else if (endsWith(path, ".ogg")) sound(path);
    }
    ShutdownKit();
    return 0;
}
