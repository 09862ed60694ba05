// Small media files written by tests into their scratch directory: PNG,
// JPEG and Ogg Vorbis writers, and the data marker.
#include "tests/support/test_media.h"

#include <algorithm>
#include <cmath>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <string>

#include <jpeglib.h>
#include <png.h>
#include <vorbis/vorbisenc.h>

// Encodes pictures, tones and raw bytes into files. The writeTest functions open the path as
// given, so its folder must exist; writeSolidPng and writeToneOgg create the folder, make up the
// content and pass it on to them, and writeMarker goes through writeFileBytes in the same way.
// Success includes the result of fclose, because buffered bytes may fail to reach the disk only
// then.
bool writeTestPng(const char* path, int width, int height, const std::vector<uint32_t>& pixels) {
    FILE* file = std::fopen(path, "wb");
    if (!file) return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // Built before setjmp, so an error jump skips no construction or destruction of it and the
    // return frees it as usual.
    std::vector<unsigned char> row(static_cast<size_t>(width) * 4);
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        std::fclose(file);
        return false;
    }
    png_init_io(png, file);
    png_set_IHDR(png, info, width, height, 8, PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            // Rows lie one after another from the top: at width 4, x = 1, y = 2 is entry 9. The
            // size of `pixels` is not checked, so it must hold width * height entries.
            uint32_t p = pixels[static_cast<size_t>(y * width + x)];
            // The alpha moves from the top byte to the end: 0x80FF0010 is stored as FF 00 10 80.
            row[x * 4] = (p >> 16) & 255;
            row[x * 4 + 1] = (p >> 8) & 255;
            row[x * 4 + 2] = p & 255;
            row[x * 4 + 3] = p >> 24;
        }
        png_write_row(png, row.data());
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return std::fclose(file) == 0;
}

bool writeTestJpeg(const char* path, int width, int height, const std::vector<uint32_t>& pixels, int quality) {
    FILE* file = std::fopen(path, "wb");
    if (!file) return false;
    jpeg_compress_struct info;
    jpeg_error_mgr error;
    // The error handler has to be in place before jpeg_create_compress, which may already report
    // through it. This standard one ends the process on a fatal error, so false here means that
    // opening or closing the file failed.
    info.err = jpeg_std_error(&error);
    jpeg_create_compress(&info);
    jpeg_stdio_dest(&info, file);
    info.image_width = static_cast<JDIMENSION>(width);
    info.image_height = static_cast<JDIMENSION>(height);
    info.input_components = 3;
    info.in_color_space = JCS_RGB;
    // The defaults depend on the input colour space, so that is set before; the quality comes
    // after, or the defaults would replace it.
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, quality, TRUE);
    jpeg_start_compress(&info, TRUE);
    std::vector<unsigned char> row(static_cast<size_t>(width) * 3);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            uint32_t p = pixels[static_cast<size_t>(y * width + x)];
            row[x * 3] = (p >> 16) & 255;
            row[x * 3 + 1] = (p >> 8) & 255;
            row[x * 3 + 2] = p & 255;
        }
        // The library takes an array of row pointers; the address of this one pointer serves as an
        // array of one row.
        JSAMPROW r = row.data();
        jpeg_write_scanlines(&info, &r, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    return std::fclose(file) == 0;
}

bool writeTestOgg(const char* path, long frames, int rate, int channels, double hz, double amplitude) {
    FILE* file = std::fopen(path, "wb");
    if (!file) return false;
    vorbis_info vi;
    vorbis_info_init(&vi);
    // The encoder refuses rates and channel counts it has no mode for; the file then stays behind
    // empty.
    if (vorbis_encode_init_vbr(&vi, channels, rate, 0.3f) != 0) {
        std::fclose(file);
        return false;
    }
    vorbis_comment vc;
    vorbis_comment_init(&vc);
    vorbis_dsp_state vd;
    vorbis_block vb;
    vorbis_analysis_init(&vd, &vi);
    vorbis_block_init(&vd, &vb);
    ogg_stream_state os;
    ogg_stream_init(&os, 12345);
    ogg_packet header, comment, code;
    // A Vorbis stream must open with these three packets, in this order.
    vorbis_analysis_headerout(&vd, &vc, &header, &comment, &code);
    ogg_stream_packetin(&os, &header);
    ogg_stream_packetin(&os, &comment);
    ogg_stream_packetin(&os, &code);
    ogg_page page;
    // Flushing forces the headers out even though they do not fill a page, so that the audio
    // begins on a page of its own.
    while (ogg_stream_flush(&os, &page)) {
        std::fwrite(page.header, 1, static_cast<size_t>(page.header_len), file);
        std::fwrite(page.body, 1, static_cast<size_t>(page.body_len), file);
    }
    long done = 0;
    bool eos = false;
    while (!eos) {
        // Feeds at most 1024 frames a turn: 1102 frames go in as 1024, then 78, then n is 0 and
        // the end is declared. With no frames at all the first turn declares it.
        long n = std::min(1024L, frames - done);
        if (n > 0) {
            float** buffer = vorbis_analysis_buffer(&vd, static_cast<int>(n));
            // The phase counts from the start of the tone, not of the chunk, so the sine runs on
            // unbroken across chunks.
            for (long i = 0; i < n; ++i)
                for (int c = 0; c < channels; ++c)
                    buffer[c][i] = static_cast<float>(amplitude * std::sin(2.0 * M_PI * hz * double(done + i) / rate));
            vorbis_analysis_wrote(&vd, static_cast<int>(n));
            done += n;
        } else {
            // Zero frames tells the encoder that the input is over; it then marks its last packet,
            // and the page carrying that mark ends the outer loop.
            vorbis_analysis_wrote(&vd, 0);
        }
        // A chunk may complete no block or several, so everything ready is drained before more is
        // fed.
        while (vorbis_analysis_blockout(&vd, &vb) == 1) {
            vorbis_analysis(&vb, nullptr);
            vorbis_bitrate_addblock(&vb);
            ogg_packet packet;
            while (vorbis_bitrate_flushpacket(&vd, &packet)) {
                ogg_stream_packetin(&os, &packet);
                while (ogg_stream_pageout(&os, &page)) {
                    std::fwrite(page.header, 1, static_cast<size_t>(page.header_len), file);
                    std::fwrite(page.body, 1, static_cast<size_t>(page.body_len), file);
                    if (ogg_page_eos(&page)) eos = true;
                }
            }
        }
    }
    // Cleared in reverse order of set-up; `vi` goes last because the encoder state refers to it.
    ogg_stream_clear(&os);
    vorbis_block_clear(&vb);
    vorbis_dsp_clear(&vd);
    vorbis_comment_clear(&vc);
    vorbis_info_clear(&vi);
    return std::fclose(file) == 0;
}

bool writeFileBytes(const std::string& path, const void* bytes, size_t size) {
    std::filesystem::path p(path);
    if (p.has_parent_path()) std::filesystem::create_directories(p.parent_path());
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    // A size of 0 counts as success and leaves an empty file.
    bool ok = std::fwrite(bytes, 1, size, f) == size;
    // fclose stands first so that the file is closed even after a short write.
    return std::fclose(f) == 0 && ok;
}

bool writeMarker(int32_t value) {
    // Lowest byte first whatever the host's byte order: 0x01020304 is written as 04 03 02 01.
    uint8_t bytes[4] = {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8),
                        static_cast<uint8_t>(value >> 16), static_cast<uint8_t>(value >> 24)};
    return writeFileBytes("data/res/velto.vlt", bytes, 4);
}

bool writeSolidPng(const std::string& path, int width, int height, uint32_t rgb) {
    std::filesystem::path p(path);
    if (p.has_parent_path()) std::filesystem::create_directories(p.parent_path());
    // The alpha is forced to 255, so callers give only the colour: 0x00FF00 becomes 0xFF00FF00.
    std::vector<uint32_t> pixels(static_cast<size_t>(width) * height, 0xFF000000u | rgb);
    return writeTestPng(path.c_str(), width, height, pixels);
}

bool writeToneOgg(const std::string& path, double seconds) {
    std::filesystem::path p(path);
    if (p.has_parent_path()) std::filesystem::create_directories(p.parent_path());
    // The length is cut to whole frames: 0.05 s at 22050 Hz is 1102.5, so 1102 are written.
    return writeTestOgg(path.c_str(), static_cast<long>(seconds * 22050), 22050, 1, 440, 0.3);
}
