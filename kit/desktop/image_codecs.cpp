// The picture decoders of the desktop and headless kits: PNG through libpng
// and JPEG through libjpeg, from memory to 0xAARRGGBB pixels.
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <jpeglib.h>
#include <png.h>

#include "kit/kit_internal.h"

namespace {
// The side and deflate limits are kit_internal.h's, shared with the reader
// that only measures.
// Working memory libjpeg may take (progressive pictures keep all their
// coefficients): enough for the largest picture accepted.
constexpr long kMaxJpegWorkMemory = 160L << 20;

// ---- PNG ----------------------------------------------------------------
struct MemoryReader {
    // Borrowed from the caller of kitDecodePng, who must keep the bytes in place during the
    // decode.
    const unsigned char* data;
    size_t size, position;
};

// Gives libpng exactly count bytes or fails. Comparing with the bytes left, rather than adding
// count to position, can't overflow; png_error jumps away, so the copy isn't reached when data
// runs short.
void pngRead(png_structp png, png_bytep out, png_size_t count) {
    auto* reader = static_cast<MemoryReader*>(png_get_io_ptr(png));
    if (count > reader->size - reader->position) png_error(png, "truncated");
    std::memcpy(out, reader->data + reader->position, count);
    reader->position += count;
}

// Replaces libpng's default handler, which would print each warning; decoding simply goes on.
void pngWarning(png_structp, png_const_charp) {}

}  // namespace

// Returns a malloc'ed array of width * height pixels that the caller owns, or null on failure with
// width and height left unwritten.
uint32_t* kitDecodePng(const unsigned char* data, size_t size, int32_t* width, int32_t* height) {
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, pngWarning);
    if (!png) return nullptr;
    png_infop info = png_create_info_struct(png);
    if (!info) {
        png_destroy_read_struct(&png, nullptr, nullptr);
        return nullptr;
    }
    MemoryReader reader{data, size, 0};
    // Both pointers change after setjmp, so without volatile their values would be indeterminate
    // once png_error jumps back. Starting at null makes freeing them harmless however early the
    // failure comes.
    uint32_t* volatile pixels = nullptr;
    png_bytep* volatile rows = nullptr;
    if (setjmp(png_jmpbuf(png))) {
        std::free(pixels);
        std::free(rows);
        png_destroy_read_struct(&png, &info, nullptr);
        return nullptr;
    }
    png_set_read_fn(png, &reader, pngRead);
    // Set before the header is read, so an oversized picture fails before its pixels are
    // allocated.
    png_set_user_limits(png, kMaxPictureSide, kMaxPictureSide);
    png_set_chunk_malloc_max(png, 8u << 20);
    png_read_info(png, info);
    png_uint_32 w = png_get_image_width(png, info), h = png_get_image_height(png, info);
    // The file's own rows (before any expansion), each with its filter byte.
    if (!kitPngRowsFit(h, png_get_rowbytes(png, info), size)) png_error(png, "more pixels than the file can hold");
    int colourType = png_get_color_type(png, info);
    int depth = png_get_bit_depth(png, info);
    // From here the transforms bring every colour type to four 8-bit channels, which the
    // allocation of 4 bytes a pixel and the row pointers below rely on.
    if (depth == 16) png_set_strip_16(png);
    if (colourType == PNG_COLOR_TYPE_PALETTE) png_set_palette_to_rgb(png);
    if (colourType == PNG_COLOR_TYPE_GRAY && depth < 8) png_set_expand_gray_1_2_4_to_8(png);
    if (png_get_valid(png, info, PNG_INFO_tRNS)) png_set_tRNS_to_alpha(png);
    if (colourType == PNG_COLOR_TYPE_GRAY || colourType == PNG_COLOR_TYPE_GRAY_ALPHA) png_set_gray_to_rgb(png);
    // Adds an opaque alpha byte only to pixels that have no alpha of their own.
    png_set_filler(png, 0xFF, PNG_FILLER_AFTER);  // RGBA in memory
    png_set_interlace_handling(png);
    png_read_update_info(png, info);
    pixels = static_cast<uint32_t*>(std::malloc(size_t(w) * h * 4));
    rows = static_cast<png_bytep*>(std::malloc(sizeof(png_bytep) * h));
    if (!pixels || !rows) png_error(png, "out of memory");
    // Each row pointer aims straight into pixels, so libpng writes the picture in place.
    for (png_uint_32 y = 0; y < h; ++y) rows[y] = reinterpret_cast<png_bytep>(pixels + size_t(y) * w);
    png_read_image(png, rows);
    png_read_end(png, nullptr);
    png_destroy_read_struct(&png, &info, nullptr);
    // Freed only after the last libpng call that could fail, since the error branch frees rows
    // too.
    std::free(rows);
    uint32_t* out = pixels;
    // Repacks in place, reading all four bytes of a pixel before its word is overwritten: bytes 10
    // 20 30 FF become 0xFF102030.
    for (size_t i = 0, n = size_t(w) * h; i < n; ++i) {
        const unsigned char* p = reinterpret_cast<const unsigned char*>(out + i);
        out[i] = (uint32_t(p[3]) << 24) | (uint32_t(p[0]) << 16) | (uint32_t(p[1]) << 8) | p[2];
    }
    *width = static_cast<int32_t>(w);
    *height = static_cast<int32_t>(h);
    return out;
}

// ---- JPEG ---------------------------------------------------------------
namespace {
// The manager must stay the first member, because jpegFail casts libjpeg's pointer to it back to
// the whole struct.
struct JpegError {
    jpeg_error_mgr manager;
    jmp_buf jump;
};

// libjpeg requires that its error exit never returns; this one jumps back to the setjmp in
// kitDecodeJpeg.
void jpegFail(j_common_ptr info) { longjmp(reinterpret_cast<JpegError*>(info->err)->jump, 1); }
void jpegMessage(j_common_ptr) {}
}  // namespace

uint32_t* kitDecodeJpeg(const unsigned char* data, size_t size, int32_t* width, int32_t* height) {
    jpeg_decompress_struct info;
    JpegError error;
    info.err = jpeg_std_error(&error.manager);
    error.manager.error_exit = jpegFail;
    error.manager.output_message = jpegMessage;
    // Warnings mean damaged data (libjpeg would make up the missing rest).
    error.manager.emit_message = [](j_common_ptr info, int level) {
        // Levels of 0 and above are trace messages and are ignored.
        if (level < 0) jpegFail(info);
    };
    uint32_t* volatile pixels = nullptr;
    unsigned char* volatile row = nullptr;
    // In place before jpeg_create_decompress, because that call can already report an error
    // through jpegFail.
    if (setjmp(error.jump)) {
        std::free(pixels);
        std::free(row);
        jpeg_destroy_decompress(&info);
        return nullptr;
    }
    jpeg_create_decompress(&info);
    // Has to follow jpeg_create_decompress, which sets up info.mem.
    info.mem->max_memory_to_use = kMaxJpegWorkMemory;
    jpeg_mem_src(&info, data, static_cast<unsigned long>(size));
    jpeg_read_header(&info, TRUE);
    if (info.image_width > kMaxPictureSide || info.image_height > kMaxPictureSide)
        jpegFail(reinterpret_cast<j_common_ptr>(&info));
    // Must fall between reading the header, which picks a default, and starting the decompressor.
    // Grey pictures are widened to RGB; a CMYK one has no such conversion in libjpeg and fails.
    info.out_color_space = JCS_RGB;
    jpeg_start_decompress(&info);
    uint32_t w = info.output_width, h = info.output_height;
    if (w == 0 || h == 0 || w > kMaxPictureSide || h > kMaxPictureSide || info.output_components != 3) jpegFail(reinterpret_cast<j_common_ptr>(&info));
    pixels = static_cast<uint32_t*>(std::malloc(size_t(w) * h * 4));
    row = static_cast<unsigned char*>(std::malloc(size_t(w) * 3));
    if (!pixels || !row) jpegFail(reinterpret_cast<j_common_ptr>(&info));
    while (info.output_scanline < h) {
        JSAMPROW rowPointer = row;
        // Taken before the read, because jpeg_read_scanlines advances output_scanline.
        uint32_t y = info.output_scanline;
        jpeg_read_scanlines(&info, &rowPointer, 1);
        uint32_t* out = pixels + size_t(y) * w;
        for (uint32_t x = 0; x < w; ++x)
            out[x] = 0xFF000000u | (uint32_t(row[3 * x]) << 16) | (uint32_t(row[3 * x + 1]) << 8) | row[3 * x + 2];
    }
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    // Finishing can still meet damaged data and jump to the error branch, which frees row itself,
    // so it is released only here.
    std::free(row);
    *width = static_cast<int32_t>(w);
    *height = static_cast<int32_t>(h);
    return pixels;
}
