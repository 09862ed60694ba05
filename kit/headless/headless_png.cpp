// The headless kit's PNG writer: the last presented frame through libpng
// (left out of the web build, whose tools write no pictures).
#include <csetjmp>
#include <cstdio>

#include <png.h>

#include "kit/kit_headless.h"
#include "kit/kit_internal.h"

// Converts the presented framebuffer to an 8-bit RGB PNG, one row at a time through a static
// buffer, so two calls must not overlap. It returns 0 once the file is closed without error and -1
// otherwise.
int32_t HeadlessWritePng(const char* path) {
    if (!path) return -1;
    FILE* file = std::fopen(path, "wb");
    if (!file) return -1;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    static unsigned char row[kScreenWidth * 3];
    // libpng reports errors by jumping back here, so a failure in any later png call also ends in
    // this cleanup.
    if (!info || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, info ? &info : nullptr);
        std::fclose(file);
        return -1;
    }
    png_init_io(png, file);
    png_set_IHDR(png, info, kScreenWidth, kScreenHeight, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    const uint32_t* frame = HeadlessFramebuffer();
    for (int y = 0; y < kScreenHeight; ++y) {
        for (int x = 0; x < kScreenWidth; ++x) {
            uint32_t p = frame[y * kScreenWidth + x];
            // The top byte of the 32-bit pixel is dropped: 0x00112233 is stored as 11 22 33.
            row[x * 3] = static_cast<unsigned char>(p >> 16);
            row[x * 3 + 1] = static_cast<unsigned char>(p >> 8);
            row[x * 3 + 2] = static_cast<unsigned char>(p);
        }
        png_write_row(png, row);
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    // Buffered bytes may only reach the disk now, so a failed close counts as a failed write.
    return std::fclose(file) == 0 ? 0 : -1;
}
