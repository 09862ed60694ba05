// Runs the picture generator into the scratch folder and checks its output
// against what the game cuts from each picture.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <jpeglib.h>
#include <png.h>

namespace fs = std::filesystem;

namespace {

// Checks picture sheets by rectangle: a test lists the cells it expects, by hand or through
// grid(), and expectHolds() tests that each lies on its sheet and, where asked, has something
// drawn in it. Every test reaches the files through output(), so the first one to run starts the
// generator and the rest reuse its folder. PNGs are decoded to RGB, with pure magenta counting as
// empty; JPEGs give only their size and leave rgb empty. The last test generates a second tree and
// compares it byte for byte.
struct Picture {
    int w = 0, h = 0;
    std::vector<uint8_t> rgb;  // PNGs only
    // Three bytes a pixel, row by row: in a picture 512 wide, (2, 1) starts at byte (512 + 2) * 3
    // = 1542. Nothing is bounds-checked, so callers must make sure that rgb is filled and the
    // point lies inside. Only the exact colour matches; a near-magenta pixel counts as drawn.
    bool keyed(int x, int y) const {
        const uint8_t* p = &rgb[(size_t(y) * w + x) * 3];
        return p[0] == 255 && p[1] == 0 && p[2] == 255;
    }
};

bool readPng(const std::string& path, Picture& out) {
    png_image img{};
    // libpng's simplified reader refuses an image whose version is not set before the first call.
    img.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&img, path.c_str())) return false;
    // Setting the format between the two read calls makes libpng convert any source to 3 bytes a
    // pixel; PNG_IMAGE_SIZE depends on it too, so it must come before the resize.
    img.format = PNG_FORMAT_RGB;
    out.w = int(img.width);
    out.h = int(img.height);
    out.rgb.resize(PNG_IMAGE_SIZE(img));
    bool ok = png_image_finish_read(&img, nullptr, out.rgb.data(), 0, nullptr) != 0;
    png_image_free(&img);
    return ok;
}

bool readJpegSize(const std::string& path, Picture& out) {
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return false;
    jpeg_decompress_struct cinfo;
    jpeg_error_mgr jerr;
    // The error handler has to be in place before jpeg_create_decompress, which can already report
    // through it.
    cinfo.err = jpeg_std_error(&jerr);
    jpeg_create_decompress(&cinfo);
    jpeg_stdio_src(&cinfo, f);
    // The header alone gives the size, so no pixels are decoded and expectHolds() skips its drawn
    // test for JPEGs.
    bool ok = jpeg_read_header(&cinfo, TRUE) == JPEG_HEADER_OK;
    out.w = int(cinfo.image_width);
    out.h = int(cinfo.image_height);
    jpeg_destroy_decompress(&cinfo);
    std::fclose(f);
    return ok;
}

struct Cell {
    int x, y, w, h;
};

std::string source() {
    const char* s = std::getenv("TORVANE_SOURCE_DIR");
    return s ? s : ".";
}

// Clears the folder first, so a file left by an earlier run cannot pass for fresh output. Returns
// the raw std::system status, which callers only compare with 0.
int runDatagen(const std::string& out) {
    fs::remove_all(out);
    std::string cmd = std::string("\"") + DATAGEN_PATH + "\" \"" + source() + "/data-src\" \"" + out + "\" pictures";
    return std::system(cmd.c_str());
}

// One generator run shared by the tests of this program.
const std::string& output() {
    // A static local is initialised once, on the first call, whichever test makes it. If the
    // generator fails, that test records the failure and the path is still returned, so later
    // tests fail on the files they miss.
    static std::string dir = [] {
        std::string d = (fs::current_path() / "pictures-a").string();
        EXPECT_EQ(runDatagen(d), 0);
        return d;
    }();
    return dir;
}

// Anything not ending in .jpg is read as PNG. A missing file is reported here and comes back as 0
// x 0 with empty rgb, so the caller's own size checks fail as well.
Picture load(const std::string& rel) {
    Picture p;
    std::string path = output() + "/" + rel;
    bool ok = rel.size() > 4 && rel.substr(rel.size() - 4) == ".jpg" ? readJpegSize(path, p) : readPng(path, p);
    EXPECT_TRUE(ok) << rel << " is missing or unreadable";
    return p;
}

void expectHolds(const std::string& rel, const std::vector<Cell>& cells, bool cellsDrawn) {
    SCOPED_TRACE(rel);
    Picture p = load(rel);
    for (const Cell& c : cells) {
        EXPECT_GE(p.w, c.x + c.w) << "cell at (" << c.x << ", " << c.y << ")";
        EXPECT_GE(p.h, c.y + c.h) << "cell at (" << c.x << ", " << c.y << ")";
        // keyed() does no range check, so a cell reaching past the sheet is skipped once its size
        // failure is recorded.
        if (!cellsDrawn || p.rgb.empty() || p.w < c.x + c.w || p.h < c.y + c.h) continue;
        int drawn = 0;
        for (int y = c.y; y < c.y + c.h; ++y)
            for (int x = c.x; x < c.x + c.w; ++x) drawn += !p.keyed(x, y);
        // More than a fiftieth of the cell must be drawn: over 655 pixels for a 512x64 strip, over
        // 18 for a 30x30 cell.
        EXPECT_GT(drawn, c.w * c.h / 50) << "cell at (" << c.x << ", " << c.y << ") is nearly blank";
    }
}

// Cells run left to right, then down. count is the end index, not the number of cells, when first
// is above 0. With 6 a row, pitch 96 and offset 2, cell 7 lands at (98, 98).
std::vector<Cell> grid(int count, int perRow, int pitchX, int pitchY, int w, int h, int ox = 0, int oy = 0,
                       int first = 0) {
    std::vector<Cell> cells;
    for (int i = first; i < count; ++i) cells.push_back({(i % perRow) * pitchX + ox, (i / perRow) * pitchY + oy, w, h});
    return cells;
}

// Splits on whitespace, line breaks included. A missing file gives an empty list, so callers
// assert the size before indexing.
std::vector<std::string> tokens(const std::string& rel) {
    std::ifstream in(output() + "/" + rel);
    EXPECT_TRUE(in.good()) << rel << " is missing";
    std::vector<std::string> t;
    std::string s;
    while (in >> s) t.push_back(s);
    return t;
}

}  // namespace

TEST(DataPictures, ShellScreensHoldTheirCells) {
    expectHolds("circle/circle.png", {{0, 0, 512, 64}, {0, 64, 512, 64}, {0, 128, 512, 64}, {0, 192, 512, 128}}, true);
    expectHolds("title/title.jpg", {{0, 0, 640, 480}}, false);
    // Texts that name keys (the title's prompt, the pad-button screen's lines,
    // the score and share hints, the viewer's key line, the lift banner) are
    // drawn from the key hints with the player's own keys, not from cells.
    expectHolds("title/menu.png", {{0, 80, 220, 262}, {0, 480, 22, 25}}, true);
    // The options rows added later, the keys screen and practice.
    expectHolds("options/more.png", {{0, 0, 250, 32}, {0, 34, 250, 32}, {0, 68, 250, 32}, {0, 102, 200, 32},
                                     {0, 136, 200, 32}, {0, 170, 72, 32}, {76, 170, 72, 32}, {304, 170, 72, 32}},
                true);
    // The nine labels end at y 8 * 34 + 32 = 304, just above the extra cell at 310.
    std::vector<Cell> keys = grid(9, 1, 0, 34, 250, 32);
    keys.push_back({0, 310, 240, 32});
    expectHolds("options/keys.png", keys, true);
    // A few key names: cell c at ((c mod 8) 120, (c div 8) 28).
    std::vector<Cell> names;
    // Code 211, for example, is column 3 of row 26, at (360, 728).
    for (int code : {2, 16, 25, 28, 30, 44, 45, 57, 156, 200, 203, 205, 208, 211})
        names.push_back({(code % 8) * 120, (code / 8) * 28, 120, 28});
    expectHolds("options/keynames.png", names, true);
    std::vector<Cell> practice = grid(7, 1, 0, 34, 300, 32);
    practice.push_back({0, 240, 500, 24});
    practice.push_back({0, 270, 22, 25});
    expectHolds("practice/practice.png", practice, true);
    for (const char* page : {"options/keysback.jpg", "practice/back.jpg"}) expectHolds(page, {{0, 0, 640, 480}}, false);
    for (const char* page : {"title/howto.jpg", "title/purpose.jpg", "system/back.jpg", "config/back.jpg",
                             "listen/back.jpg", "game/roll.jpg"})
        expectHolds(page, {{0, 0, 640, 480}}, false);
    std::vector<Cell> fps = grid(10, 10, 20, 0, 20, 28);
    fps.push_back({0, 32, 45, 28});
    fps.push_back({60, 32, 23, 28});
    expectHolds("fps/fps.png", fps, true);
    expectHolds("pause/pause.png", {{0, 0, 389, 57}, {0, 60, 230, 160}, {0, 240, 30, 33}}, true);
    expectHolds("config/config.png", {{0, 0, 232, 45}, {0, 150, 491, 23}}, true);
    std::vector<Cell> score = {{0, 0, 375, 40}, {0, 200, 379, 63}, {275, 80, 17, 25}, {1, 351, 78, 25}, {0, 282, 498, 54}};
    // Five cells 55 wide end at x 275, where the 17-wide cell listed above begins.
    for (Cell c : grid(5, 5, 55, 0, 55, 25, 0, 80)) score.push_back(c);
    for (Cell c : grid(10, 10, 20, 0, 17, 23, 0, 110)) score.push_back(c);
    expectHolds("score/score.png", score, true);
    std::vector<Cell> share = grid(7, 1, 0, 0, 498, 24);
    share[1].y = 26, share[2].y = 52, share[3].y = 76, share[4].y = 100, share[5].y = 126;
    share.pop_back();  // the practice hint, drawn from the key hints
    // Starting at 1 leaves out the blank cell, which would fail the drawn test, yet keeps the
    // others in position: character 33 is at (11, 198).
    for (Cell c : grid(95, 32, 11, 18, 11, 18, 0, 180, 1)) share.push_back(c);  // all but the space
    expectHolds("score/share.png", share, true);
    expectHolds("replay/replay.png", {{0, 0, 505, 173}}, true);
    expectHolds("replay/demo.png", {{0, 0, 505, 173}}, true);
    std::vector<Cell> bar = grid(5, 1, 0, 26, 320, 26);
    for (Cell c : grid(7, 7, 64, 0, 64, 24, 0, 136)) bar.push_back(c);
    bar.push_back({0, 164, 120, 24});
    for (Cell c : grid(12, 12, 14, 0, 14, 20, 0, 192)) bar.push_back(c);
    expectHolds("replay/bar.png", bar, true);
}

TEST(DataPictures, PlaySheetsHoldDrawnCells) {
    // Pose 12 sits at (256, 128) and ends at x 320, where the three 64x64 icons start on the same
    // row.
    std::vector<Cell> chara = grid(13, 8, 64, 128, 64, 128);
    chara.push_back({320, 128, 64, 64});
    chara.push_back({384, 128, 64, 64});
    chara.push_back({448, 128, 64, 64});
    expectHolds("game/chara.png", chara, true);
    expectHolds("game/block.png", grid(51, 9, 96, 96, 96, 96), true);
    std::vector<Cell> fx = grid(10, 10, 50, 0, 44, 50, 0, 30);
    for (Cell c : grid(10, 10, 20, 0, 15, 20)) fx.push_back(c);
    fx.push_back({0, 80, 30, 30});
    expectHolds("game/effect.png", fx, true);
    std::vector<Cell> tips = grid(13, 1, 0, 32, 256, 32);
    // Index 11 is the strip at y 352. The other cells carry their own coordinates, so removing it
    // shifts none of them.
    tips.erase(tips.begin() + 11);  // HOLD Z TO RISE: drawn with the player's lift key
    expectHolds("game/tip.png", tips, true);
    // Cells the enemy kinds of each stage draw: sets 0-7 in the areas, the
    // first guardian's 28 cells, the phantom's 9 and its wisps' 4.
    const int used[5] = {24, 24, 24, 28, 13};
    for (int n = 0; n < 5; ++n) {
        std::string rel = "game/enemy" + std::to_string(n) + ".png";
        // All 30 cells must fit on each sheet, but only the first used[n] must be drawn; for sheet
        // 4 that is cells 0 to 12, the last at (2, 194).
        expectHolds(rel, grid(30, 6, 96, 96, 94, 94, 2, 2), false);
        expectHolds(rel, grid(used[n], 6, 96, 96, 94, 94, 2, 2), true);
    }
}

TEST(DataPictures, BackgroundLayersHaveTheirSizes) {
    const int sizes[11][4] = {{1024, 480, 1024, 480}, {640, 1024, 640, 1024}, {1024, 512, 1024, 512},
                              {640, 1024, 1024, 480}, {1024, 480, 1024, 480}, {640, 1024, 640, 1024},
                              {1024, 480, 1024, 480}, {1024, 480, 1024, 512}, {1024, 480, 1024, 480},
                              {800, 480, 800, 480},   {1024, 480, 1024, 480}};
    for (int n = 0; n < 11; ++n) {
        std::string a = "game/back" + std::to_string(n) + "a.jpg", b = "game/back" + std::to_string(n) + "b.png";
        Picture pa = load(a), pb = load(b);
        // Sizes must match exactly here, not just be large enough. Each row holds width and height
        // of layer a, then of layer b.
        EXPECT_EQ(pa.w, sizes[n][0]) << a;
        EXPECT_EQ(pa.h, sizes[n][1]) << a;
        EXPECT_EQ(pb.w, sizes[n][2]) << b;
        EXPECT_EQ(pb.h, sizes[n][3]) << b;
    }
}

// Layer b of background 0 repeats every 1024 pixels and slides by 10 a
// frame: its left and right columns must meet like neighbouring columns.
TEST(DataPictures, RepeatedLayersJoinAtTheirSeam) {
    for (const char* rel : {"game/back0b.png", "game/back4b.png", "game/back10b.png", "game/back7b.png"}) {
        SCOPED_TRACE(rel);
        Picture p = load(rel);
        // keyed() would index an empty buffer if the sheet had not loaded.
        ASSERT_FALSE(p.rgb.empty());
        // Both counts compare only drawn against empty, not colour. The middle pair of columns
        // shows how much true neighbours differ; the seam may exceed that by a fortieth of the
        // height, 12 rows for a 480-high layer.
        int seamDiff = 0, innerDiff = 0;
        for (int y = 0; y < p.h; ++y) {
            seamDiff += p.keyed(0, y) != p.keyed(p.w - 1, y);
            innerDiff += p.keyed(p.w / 2, y) != p.keyed(p.w / 2 - 1, y);
        }
        EXPECT_LE(seamDiff, innerDiff + p.h / 40);
    }
}

TEST(DataPictures, StoryFilesAgreeWithTheirSheets) {
    // nv0.txt: N commands, C lines; every line cell lies on the sheet and
    // every picture it names exists at full-screen size.
    auto nv = tokens("game/nv0.txt");
    ASSERT_GE(nv.size(), 2u);
    int n = std::stoi(nv[0]), c = std::stoi(nv[1]);
    EXPECT_GE(c, 8);
    Picture sheet = load("novel/novel.png");
    EXPECT_GE(sheet.h, 30 * c);
    EXPECT_GE(sheet.w, 512);
    // Tokens 0 and 1 are the counts, so command k sits at 2 + 2k with its argument after it.
    size_t i = 2;
    int pictures = 0;
    for (int k = 0; k < n; ++k) {
        ASSERT_LT(i + 1, nv.size());
        std::string cmd = nv[i], arg = nv[i + 1];
        i += 2;
        if (cmd == "m") {
            int line = std::stoi(arg);
            EXPECT_GE(line, 0);
            EXPECT_LT(line, c);
        } else {
            ASSERT_EQ(cmd, "b");
            // 31 characters plus the terminator fill a 32-byte path field.
            EXPECT_LE(arg.size(), 31u);
            // An argument starting with 0 names no picture, so there is no file to load or count.
            if (arg[0] == '0') continue;
            ASSERT_EQ(arg.rfind("data/res/", 0), 0u) << arg;
            // Drops the nine characters of "data/res/", just asserted to be there, since the
            // output folder takes that directory's place.
            Picture p = load(arg.substr(9));
            EXPECT_EQ(p.w, 640);
            EXPECT_EQ(p.h, 480);
            ++pictures;
        }
    }
    // Catches tokens left over after the N announced commands.
    EXPECT_EQ(i, nv.size());
    EXPECT_GE(pictures, 2);

    auto roll = tokens("roll/roll.txt");
    ASSERT_EQ(roll.size(), 3u);
    EXPECT_EQ(roll[0], "60");
    EXPECT_EQ(roll[1], "2200");
    // 20 * 75 + 500 = 2000, the two 1000-pixel strips of roll.png laid end to end.
    EXPECT_EQ(roll[2], "75");
    expectHolds("roll/roll.png", {{0, 0, 256, 1000}, {256, 0, 256, 1000}}, true);

    auto list = tokens("listen/listen.txt");
    ASSERT_GE(list.size(), 2u);
    int tracks = std::stoi(list[0]);
    EXPECT_EQ(tracks, 8);
    EXPECT_EQ(list.size(), size_t(tracks) + 1);
    for (size_t k = 1; k < list.size(); ++k) {
        EXPECT_LE(list[k].size(), 31u) << list[k];
        EXPECT_EQ(list[k].rfind("data/res/", 0), 0u) << list[k];
        EXPECT_EQ(list[k].substr(list[k].size() - 4), ".ogg") << list[k];
    }
    // Eight tracks need 7 * 30 + 28 = 238 pixels of height.
    expectHolds("listen/listen.png", grid(tracks, 1, 0, 30, 256, 28), true);
}

// Same sources, same bytes: a second run must reproduce every file.
TEST(DataPictures, GeneratorIsDeterministic) {
    const std::string& a = output();
    std::string b = (fs::current_path() / "pictures-b").string();
    // The second run gets its own folder because runDatagen() deletes its target, and the first
    // tree is needed for the comparison.
    ASSERT_EQ(runDatagen(b), 0);
    auto bytes = [](const fs::path& p) {
        std::ifstream in(p, std::ios::binary);
        std::ostringstream s;
        s << in.rdbuf();
        return s.str();
    };
    int files = 0;
    for (const auto& e : fs::recursive_directory_iterator(a)) {
        if (!e.is_regular_file()) continue;
        fs::path rel = fs::relative(e.path(), a);
        ++files;
        ASSERT_TRUE(fs::exists(fs::path(b) / rel)) << rel;
        // Comparing inside EXPECT_TRUE keeps a mismatch from printing both files' binary contents.
        EXPECT_TRUE(bytes(e.path()) == bytes(fs::path(b) / rel)) << rel << " differs between runs";
    }
    // Without a minimum count, an empty first tree would pass the loop unnoticed.
    EXPECT_GE(files, 55);
    fs::remove_all(b);
}
