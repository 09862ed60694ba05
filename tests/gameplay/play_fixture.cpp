// Fixture stages and the play-resource fixture shared by the gameplay tests.
#include "play_fixture.h"

#include <png.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "gameplay/play_resources.h"
#include "gameplay/play_state.h"
#include "gameplay/stage_loader.h"
#include "kit/kit.h"
#include "kit/kit_headless.h"
#include "spine/input.h"

void writeTextFile(const std::string& path, const std::string& text) {
    std::filesystem::path p(path);
    if (p.has_parent_path()) std::filesystem::create_directories(p.parent_path());
    // Binary mode keeps each line feed a single byte on Windows too, and trunc replaces what an
    // earlier test wrote.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
}

// The width comes from the first row alone, so the rows must have equal lengths; no rows give "0 0
// 0". The rows "ab." and "..C" give the header "0 3 2".
std::string mapText(const std::vector<std::string>& rows) {
    std::string text =
        "0 " + std::to_string(rows.empty() ? 0 : rows[0].size()) + " " + std::to_string(rows.size()) + "\n";
    for (const auto& row : rows) text += row + "\n";
    return text;
}

void writePicture(const std::string& path, int width, int height, uint32_t (*colourAt)(int x, int y)) {
    std::filesystem::path p(path);
    if (p.has_parent_path()) std::filesystem::create_directories(p.parent_path());
    FILE* file = std::fopen(path.c_str(), "wb");
    // A file that cannot be opened leaves no picture and reports nothing to the test.
    if (!file) return;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    png_init_io(png, file);
    png_set_IHDR(png, info, width, height, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    std::vector<png_byte> row(static_cast<size_t>(width) * 3);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            uint32_t c = colourAt(x, y);
            // Each cast keeps the low 8 bits: 0x102007 becomes 0x10, 0x20, 0x07, and bits above
            // the 24 are dropped.
            row[3 * x] = static_cast<png_byte>(c >> 16);
            row[3 * x + 1] = static_cast<png_byte>(c >> 8);
            row[3 * x + 2] = static_cast<png_byte>(c);
        }
        png_write_row(png, row.data());
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    std::fclose(file);
}

void removeFile(const std::string& path) { std::remove(path.c_str()); }

// Both files are written each time, so a schedule from an earlier test cannot stay beside a new
// map.
void writeStage(int n, const std::string& map, const std::string& schedule) {
    writeTextFile("data/res/game/stage" + std::to_string(n) + ".txt", map);
    writeTextFile("data/res/game/stagee" + std::to_string(n) + ".txt", schedule.empty() ? "0 60" : schedule);
}

void writeBlockTable(const std::string& text) { writeTextFile("data/res/game/blocktable.txt", text); }

// A derived fixture that needs its own picture files must write them before calling this, because
// loadPlayResources runs here.
void PlayTest::SetUp() {
    writeBlockTable("6 a 0 b 1 C 2 K 3 < 4 > 5");
    play.hitCooldown = 0;
    for (auto& b : input.buttonState) b = 0;
    loadPlayResources();
}

// Buttons and keys are shared by the tests, so a hold must not reach the next one.
void PlayTest::TearDown() {
    releasePlayResources();
    for (auto& b : input.buttonState) b = 0;
    HeadlessReleaseAllKeys();
}

void PlayTest::loadFixtureStage(int n, const std::string& map, const std::string& schedule) {
    writeStage(n, map, schedule);
    loadStage(n);
}

// Sets the button state for code that reads it directly, and the keys so that a frame that
// captures input finds the same buttons held.
void PlayTest::hold(bool left, bool right, bool lift) {
    input.buttonState[ButtonLeft] = left ? 2 : 0;
    input.buttonState[ButtonRight] = right ? 2 : 0;
    input.buttonState[ButtonFirst] = lift ? 2 : 0;
    holdKeys(left, right, lift);
}

void holdKeys(bool left, bool right, bool lift) {
    HeadlessSetKey(KEY_LEFT, left);
    HeadlessSetKey(KEY_RIGHT, right);
    HeadlessSetKey(KEY_Z, lift);
}
