// The screen test harness: headless kit start-up, scripted input per frame,
// and fixture files.
#include "tests/support/screen_harness.h"

#include <png.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "kit/kit.h"
#include "kit/kit_headless.h"
#include "spine/audio.h"
#include "spine/frame_service.h"
#include "spine/input.h"
#include "tests/support/test_media.h"

namespace {

// Runs one stored script from the kit's frame hook, which is how a test reaches a screen while it
// is busy in its own loop. startScreens clears the script, so setFrameScript belongs after it.
// holdKeys and pressKeys only build scripts; nothing happens to the keys until the hook calls
// them. stopScreens takes the hook away before it releases anything the script could touch.
FrameScript currentScript;
uint32_t framesAtStart;

void frameHook(uint32_t presented, void*) {
    // Scripts count from 1: if 5 frames had been presented at the start, the hook's 6 becomes
    // frame 1.
    if (currentScript) currentScript(presented - framesAtStart);
}

}  // namespace

void makeDirectories(const std::string& path) { std::filesystem::create_directories(path); }

void startScreens() {
    std::filesystem::remove_all("data");
    makeDirectories("data/sd");
    // The three sounds must be on disk before loadSystemResources below.
    writeToneOgg("data/res/system/seselect.ogg", 0.05);
    writeToneOgg("data/res/system/seok.ogg", 0.05);
    writeToneOgg("data/res/system/secancel.ogg", 0.05);
    HeadlessReset();
    SetUseResourceArchives(1);
    InitKit();
    resetFrameService();
    resetInput();
    stopMusic();
    loadSystemResources();
    currentScript = nullptr;
    // The zero point is taken last, so frames presented during start-up would not count.
    framesAtStart = HeadlessPresentedFrames();
    HeadlessSetFrameHook(frameHook, nullptr);
}

void stopScreens() {
    HeadlessSetFrameHook(nullptr, nullptr);
    currentScript = nullptr;
    stopMusic();
    releaseSystemResources();
    HeadlessReleaseAllKeys();
    HeadlessSetPadState(0);
    ShutdownKit();
}

void setFrameScript(FrameScript script) { currentScript = std::move(script); }

uint32_t presentedFrames() { return HeadlessPresentedFrames() - framesAtStart; }

FrameScript holdKeys(std::vector<KeyHold> holds) {
    // The list is captured by value, so the script may outlive the caller's copy.
    return [holds](uint32_t frame) {
        // Starting from no keys each frame is what ends a hold: a key is down only if some range
        // covers this frame, and overlapping ranges for one key simply join.
        HeadlessReleaseAllKeys();
        for (const KeyHold& hold : holds) {
            if (frame >= hold.first && frame <= hold.last) HeadlessSetKey(hold.key, true);
        }
    };
}

FrameScript pressKeys(std::initializer_list<std::pair<int32_t, uint32_t>> presses) {
    std::vector<KeyHold> holds;
    // A press is a range of one frame: {key, 5} becomes 5 to 5, down on frame 5 and let go when
    // the script runs for frame 6.
    for (const auto& [key, frame] : presses) holds.push_back({key, frame, frame});
    return holdKeys(holds);
}

int32_t soundStarts(int32_t handle) {
    HeadlessSoundInfo info{};
    if (HeadlessGetSoundInfo(handle, &info) != 0) return 0;
    return info.startCount;
}

void writeTextFile(const std::string& path, const std::string& text) {
    std::filesystem::path p(path);
    // A bare file name has an empty parent, which is no directory to create.
    if (p.has_parent_path()) makeDirectories(p.parent_path().string());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
}

void writePng(const std::string& path, int32_t width, int32_t height,
              const std::function<uint32_t(int32_t x, int32_t y)>& colour) {
    std::filesystem::path p(path);
    if (p.has_parent_path()) makeDirectories(p.parent_path().string());
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) return;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // libpng reports an error by jumping back here, where the file is closed; the caller is not
    // told.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        std::fclose(file);
        return;
    }
    png_init_io(png, file);
    png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8, PNG_COLOR_TYPE_RGB,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    std::vector<png_byte> row(static_cast<size_t>(width) * 3);
    for (int32_t y = 0; y < height; ++y) {
        for (int32_t x = 0; x < width; ++x) {
            uint32_t c = colour(x, y);
            // Each cast keeps the low 8 bits, so 0x123456 gives 0x12, 0x34, 0x56 and anything
            // above bit 23 is dropped.
            row[x * 3 + 0] = static_cast<png_byte>(c >> 16);
            row[x * 3 + 1] = static_cast<png_byte>(c >> 8);
            row[x * 3 + 2] = static_cast<png_byte>(c);
        }
        png_write_row(png, row.data());
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    std::fclose(file);
}
