// The web build's picture decoders: PNG and JPEG through stb_image (from
// Debian's libstb-dev), which compiles for the browser with nothing else.
// PNG gives the same pixels as libpng (16-bit samples keep their high byte,
// palette and grey expand to RGB, tRNS becomes alpha); JPEG may differ from
// libjpeg in the last bit here and there, which only touches the picture.
#include <cstdlib>

#include "kit/kit_internal.h"

#define STBI_ONLY_PNG
#define STBI_ONLY_JPEG
#define STBI_NO_STDIO
#define STBI_NO_LINEAR
#define STBI_NO_HDR
#define STB_IMAGE_IMPLEMENTATION
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-parameter"
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wsign-compare"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wimplicit-fallthrough"
#include <stb/stb_image.h>
#pragma GCC diagnostic pop

namespace {
uint32_t* decode(const unsigned char* data, size_t size, int32_t* width, int32_t* height) {
    if (size > (size_t(1) << 30)) return nullptr;
    int w = 0, h = 0, channels = 0;
    if (!stbi_info_from_memory(data, static_cast<int>(size), &w, &h, &channels)) return nullptr;
    if (w <= 0 || h <= 0 || uint32_t(w) > kMaxPictureSide || uint32_t(h) > kMaxPictureSide) return nullptr;
    unsigned char* rgba = stbi_load_from_memory(data, static_cast<int>(size), &w, &h, &channels, 4);
    if (!rgba) return nullptr;
    auto* pixels = static_cast<uint32_t*>(std::malloc(size_t(w) * size_t(h) * 4));
    if (pixels) {
        for (size_t i = 0, n = size_t(w) * size_t(h); i < n; ++i) {
            const unsigned char* p = rgba + 4 * i;
            pixels[i] = (uint32_t(p[3]) << 24) | (uint32_t(p[0]) << 16) | (uint32_t(p[1]) << 8) | p[2];
        }
        *width = w;
        *height = h;
    }
    stbi_image_free(rgba);
    return pixels;
}
}  // namespace

uint32_t* kitDecodePng(const unsigned char* data, size_t size, int32_t* width, int32_t* height) {
    return decode(data, size, width, height);
}

uint32_t* kitDecodeJpeg(const unsigned char* data, size_t size, int32_t* width, int32_t* height) {
    return decode(data, size, width, height);
}
