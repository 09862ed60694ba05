// The benchmark's data set: real resources if present, else generated ones
// (stage-like text, novel-like text, PNG sprites and JPEG backgrounds).
#include "bench/archive/bench_corpus.h"

#include <dirent.h>
#include <jpeglib.h>
#include <png.h>
#include <sys/stat.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {
// Supplies the benchmark's input files, either read from disk or made up on the spot.
// loadBenchCorpus tries its candidate directories in order, reading each tree recursively, and
// falls back to the generators when none holds any data. The generators all draw from this one
// state, so the order of their calls decides the content, and adding a draw changes what comes
// after it. The pictures go through libpng and libjpeg, so the benchmark gets data that is already
// compressed alongside the text.
uint32_t rngState = 20261215;
// A xorshift step. Zero would map to zero for good, so the seed must not be zero; from any other
// state it cannot reach zero.
uint32_t nextRandom() {
    rngState ^= rngState << 13;
    rngState ^= rngState >> 17;
    rngState ^= rngState << 5;
    return rngState;
}

bool hasSuffix(const std::string& s, const char* suffix) {
    size_t n = std::strlen(suffix);
    // The length test comes first because s.size() - n would wrap around for a string shorter than
    // the suffix.
    return s.size() >= n && s.compare(s.size() - n, n, suffix) == 0;
}

void scan(const std::string& dir, const std::string& prefix, std::vector<CorpusFile>* out) {
    DIR* d = opendir(dir.c_str());
    // A directory that cannot be opened adds nothing, so the caller sees a missing candidate as an
    // empty one.
    if (!d) return;
    while (dirent* e = readdir(d)) {
        // Skips hidden entries and also "." and "..", which would otherwise make the recursion
        // endless.
        if (e->d_name[0] == '.') continue;
        std::string path = dir + "/" + e->d_name;
        struct stat info;
        if (stat(path.c_str(), &info) != 0) continue;
        if (S_ISDIR(info.st_mode)) {
            // The prefix grows with the depth, so names are relative to the starting directory,
            // such as "game/stage0.txt".
            scan(path, prefix + e->d_name + "/", out);
        } else if (S_ISREG(info.st_mode)) {
            FILE* f = std::fopen(path.c_str(), "rb");
            if (!f) continue;
            std::string data(static_cast<size_t>(info.st_size), '\0');
            size_t got = std::fread(data.data(), 1, data.size(), f);
            std::fclose(f);
            // Cuts the string to what was read, in case the file yielded less than stat reported.
            data.resize(got);
            std::string name = prefix + e->d_name;
            out->push_back({name, data, hasSuffix(name, ".txt")});
        }
    }
    closedir(d);
}

std::string pngBytes(int width, int height, const std::vector<uint8_t>& rgba) {
    std::string out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // libpng passes its output in pieces; the callback appends each one to out, which it gets back
    // through the io pointer.
    png_set_write_fn(
        png, &out, [](png_structp p, png_bytep data, png_size_t n) {
            static_cast<std::string*>(png_get_io_ptr(p))->append(reinterpret_cast<char*>(data), n);
        },
        nullptr);
    png_set_IHDR(png, info, width, height, 8, PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int y = 0; y < height; ++y) png_write_row(png, const_cast<uint8_t*>(&rgba[static_cast<size_t>(y) * width * 4]));
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return out;
}

std::string jpegBytes(int width, int height, const std::vector<uint8_t>& rgb) {
    jpeg_compress_struct c;
    jpeg_error_mgr err;
    // The error manager has to be in place before jpeg_create_compress, which may already report
    // errors through it.
    c.err = jpeg_std_error(&err);
    jpeg_create_compress(&c);
    unsigned char* mem = nullptr;
    unsigned long memSize = 0;
    // With a null pointer and size 0, libjpeg allocates the buffer itself and leaves freeing it to
    // the caller.
    jpeg_mem_dest(&c, &mem, &memSize);
    c.image_width = static_cast<JDIMENSION>(width);
    c.image_height = static_cast<JDIMENSION>(height);
    c.input_components = 3;
    c.in_color_space = JCS_RGB;
    // Needs in_color_space to be set already, and would overwrite the quality if called after
    // jpeg_set_quality.
    jpeg_set_defaults(&c);
    jpeg_set_quality(&c, 90, TRUE);
    jpeg_start_compress(&c, TRUE);
    // jpeg_write_scanlines advances next_scanline, which is what ends the loop.
    while (c.next_scanline < c.image_height) {
        JSAMPROW row = const_cast<uint8_t*>(&rgb[static_cast<size_t>(c.next_scanline) * width * 3]);
        jpeg_write_scanlines(&c, &row, 1);
    }
    jpeg_finish_compress(&c);
    // mem and memSize are final only after jpeg_finish_compress; the bytes are copied out before
    // the buffer is freed.
    std::string out(reinterpret_cast<char*>(mem), memSize);
    jpeg_destroy_compress(&c);
    std::free(mem);
    return out;
}

// A sprite sheet: flat-coloured shapes with outlines on magenta.
std::vector<uint8_t> spriteSheet(int width, int height) {
    std::vector<uint8_t> px(static_cast<size_t>(width) * height * 4);
    for (size_t i = 0; i < px.size(); i += 4) px[i] = 255, px[i + 1] = 0, px[i + 2] = 255, px[i + 3] = 255;
    // One shape per 900 pixels: a 256x192 sheet gets 49152 / 900 = 54.
    for (int s = 0; s < width * height / 900; ++s) {
        int cx = static_cast<int>(nextRandom() % width), cy = static_cast<int>(nextRandom() % height);
        int r = 6 + static_cast<int>(nextRandom() % 20);
        uint8_t colour[3] = {static_cast<uint8_t>(nextRandom()), static_cast<uint8_t>(nextRandom()),
                             static_cast<uint8_t>(nextRandom())};
        for (int y = cy - r; y <= cy + r; ++y)
            for (int x = cx - r; x <= cx + r; ++x) {
                // Centres may lie right at the border, so the parts of a disc outside the sheet
                // are skipped.
                if (x < 0 || y < 0 || x >= width || y >= height) continue;
                int d2 = (x - cx) * (x - cx) + (y - cy) * (y - cy);
                if (d2 > r * r) continue;
                uint8_t* p = &px[(static_cast<size_t>(y) * width + x) * 4];
                // Squared distances avoid a root. With r = 10, pixels with d2 from 65 to 100 form
                // the black outline.
                bool edge = d2 > (r - 2) * (r - 2);
                // Darkens from 255 at the top of the disc to 255 - 6r at the bottom; the largest
                // radius, 25, still leaves 105, so the product below stays within a byte.
                int shade = 255 - (y - cy + r) * 3;
                for (int k = 0; k < 3; ++k) p[k] = edge ? 0 : static_cast<uint8_t>(colour[k] * shade / 255);
            }
    }
    return px;
}

// A background: smooth gradients with soft noise.
std::vector<uint8_t> background(int width, int height) {
    std::vector<uint8_t> px(static_cast<size_t>(width) * height * 3);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            uint8_t* p = &px[(static_cast<size_t>(y) * width + x) * 3];
            double v = std::sin(x * 0.02) * std::cos(y * 0.03);
            // The ranges keep each channel inside a byte: red stays within 20 to 151, green within
            // 40 to 200 and blue within 40 to 211, noise included.
            p[0] = static_cast<uint8_t>(80 + 60 * v + nextRandom() % 12);
            p[1] = static_cast<uint8_t>(40 + y * 150 / height + nextRandom() % 12);
            p[2] = static_cast<uint8_t>(120 + 80 * std::sin((x + y) * 0.01) + nextRandom() % 12);
        }
    return px;
}

const char* const words[] = {"the", "wind", "over", "a", "floating", "tower", "she", "said", "nothing",
                             "and", "light", "fell", "through", "broken", "glass", "of", "old", "machines",
                             "we", "will", "rise", "again", "before", "dawn", "carries", "us", "home"};

std::vector<CorpusFile> generated() {
    std::vector<CorpusFile> files;
    for (int s = 0; s < 5; ++s) {
        std::string stage;
        for (int row = 0; row < 40; ++row) {
            for (int col = 0; col < 400; ++col) {
                uint32_t r = nextRandom() % 100;
                // Gives 70% dots, 15% '#', 10% '=' and 5% letters. For the letters r is 95 to 99,
                // so 95 gives 'f' and 96 gives 'a'.
                stage += r < 70 ? '.' : r < 85 ? '#' : r < 95 ? '=' : static_cast<char>('a' + r % 6);
            }
            stage += '\n';
        }
        // The first number climbs by 37 and wraps at 5000: e = 135 gives 4995 and e = 136 gives
        // 32.
        for (int e = 0; e < 300; ++e)
            stage += std::to_string(e * 37 % 5000) + "," + static_cast<char>('a' + e % 12) + "," +
                     std::to_string(nextRandom() % 640) + "," + std::to_string(nextRandom() % 480) + "\n";
        files.push_back({"game/stage" + std::to_string(s) + ".txt", stage, true});
    }
    std::string novel;
    // Checked between lines, so the text ends with a whole line and may run slightly past 60000
    // bytes.
    while (novel.size() < 60000) {
        for (int w = 0; w < 12; ++w) novel += std::string(words[nextRandom() % (sizeof words / sizeof *words)]) + " ";
        novel += "\n";
    }
    files.push_back({"game/nv0.txt", novel, true});
    for (int i = 0; i < 6; ++i) {
        // The sheets grow from 256x192 to 576x352.
        int w = 256 + 64 * i, h = 192 + 32 * i;
        files.push_back({"sprites" + std::to_string(i) + ".png", pngBytes(w, h, spriteSheet(w, h)), false});
    }
    for (int i = 0; i < 3; ++i) files.push_back({"back" + std::to_string(i) + ".jpg", jpegBytes(640, 480, background(640, 480)), false});
    return files;
}

bool nonEmpty(const std::vector<CorpusFile>& files) {
    size_t total = 0;
    // Adds up bytes rather than files, so a directory holding only empty files counts as having no
    // data.
    for (const CorpusFile& f : files) total += f.data.size();
    return total > 0;
}
}  // namespace

std::vector<CorpusFile> loadBenchCorpus(std::string* description) {
    std::vector<std::string> candidates;
    if (const char* env = std::getenv("TORVANE_BENCH_DATA")) candidates.push_back(env);
    candidates.push_back(TORVANE_BENCH_GAME_DATA);
    candidates.push_back(std::string(TORVANE_BENCH_SOURCE_DIR) + "/build/data-res");
    for (const std::string& dir : candidates) {
        // A fresh list for each candidate, so empty files from a rejected directory do not end up
        // in the result.
        std::vector<CorpusFile> files;
        scan(dir, "", &files);
        if (nonEmpty(files)) {
            *description = "resources in " + dir;
            return files;
        }
    }
    *description = "generated text, PNG and JPEG";
    // Continues from the current random state, so a second call in the same process would return
    // different content.
    return generated();
}
