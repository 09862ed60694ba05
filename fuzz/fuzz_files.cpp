// The scratch game directory, the section format and the frame script the
// game-reading fuzz targets share (see fuzz_files.h).
#include "fuzz/fuzz_files.h"

#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>

#include "build_config.h"
#include "kit/kit.h"
#include "kit/kit_headless.h"
#include "records/protected_file.h"
#include "spine/frame_service.h"

namespace fs = std::filesystem;

namespace {
// Gives each fuzz input an empty game directory, starts the headless kit and steers the running
// screens from a frame hook. A target enters the directory, writes its files and starts the game;
// one that runs screens then sets a script before entering them and stops the game afterwards.
// There is one shared script record, so a new script replaces the last.
std::string scratch;

struct Script {
    std::string keys;
    uint32_t frames = 0;
    uint32_t start = 0;
} script;

const int32_t kScriptKeys[6] = {KEY_DOWN, KEY_LEFT, KEY_RIGHT, KEY_UP, KEY_Z, KEY_X};

void onFrame(uint32_t presented, void*) {
    uint32_t n = presented - script.start;
    // The keys start over when the script is shorter than the run: with 8 bytes, frame 9 takes
    // byte 1. A byte of 0x14 has bits 2 and 4 set, which holds right and Z.
    uint8_t bits = script.keys.empty() ? 0 : static_cast<uint8_t>(script.keys[n % script.keys.size()]);
    // No Escape: the pause menu's quit item would end the process.
    for (int i = 0; i < 6; ++i) HeadlessSetKey(kScriptKeys[i], (bits >> i) & 1);
    // Lets go of the keys just set above, and repeats the request on each later frame, so a screen
    // that clears it meets it again.
    if (n >= script.frames) {
        HeadlessReleaseAllKeys();
        frameState.returnToTitle = true;
    }
    // A screen that ignores the request is a finding.
    if (n >= script.frames + 2000) {
        std::fprintf(stderr, "a screen kept running 2000 frames after a return-to-title request\n");
        abort();
    }
}
}  // namespace

// With a count of 3, "a~#~#b" gives "a", "b" and an empty section. The last section is not
// searched, so marks inside it stay as data.
std::vector<std::string> splitSections(const uint8_t* data, size_t size, size_t count) {
    std::vector<std::string> out(count);
    std::string all(reinterpret_cast<const char*>(data), size);
    size_t at = 0;
    const size_t markLength = std::strlen(kSectionMark);
    for (size_t i = 0; i < count; ++i) {
        size_t next = i + 1 < count ? all.find(kSectionMark, at) : std::string::npos;
        if (next == std::string::npos) {
            out[i] = all.substr(at);
            break;
        }
        out[i] = all.substr(at, next - at);
        at = next + markLength;
    }
    return out;
}

// Marks are not escaped: only the last section may contain one, or splitSections cuts in the wrong
// place.
std::string joinSections(const std::vector<std::string>& sections) {
    std::string out;
    for (size_t i = 0; i < sections.size(); ++i) out += (i ? kSectionMark : "") + sections[i];
    return out;
}

void enterFreshGameDirectory() {
    if (scratch.empty()) {
        // mkdtemp writes the chosen name over the X's, so this must be a writable array.
        char pattern[] = "/tmp/torvane-fuzz-XXXXXX";
        if (!mkdtemp(pattern)) abort();
        scratch = pattern;
        std::atexit([] {
            std::error_code ignored;
            fs::remove_all(scratch, ignored);
        });
    }
    if (chdir(scratch.c_str()) != 0) abort();
    std::error_code ignored;
    fs::remove_all("data", ignored);
}

void writeGameFile(const std::string& path, const std::string& bytes) {
    fs::path p(path);
    std::error_code ignored;
    // A failure here surfaces as a failed open below, which aborts.
    if (p.has_parent_path()) fs::create_directories(p.parent_path(), ignored);
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) abort();
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
}

void startHeadlessGame(bool draw) {
    HeadlessReset();
    resetFrameService();
    saveFormatVersion = 3;
    SetUseResourceArchives(1);
    InitKit();
    SetArchiveExtension("am");
    SetArchiveKey(TORVANE_ARCHIVE_KEY);
    HeadlessSetSkipDrawing(!draw);
    // One process runs many inputs, so requests left by the last one are cleared before a screen
    // can act on them.
    frameState.returnToTitle = false;
    frameState.stopPlayback = false;
}

void stopHeadlessGame() {
    HeadlessSetFrameHook(nullptr, nullptr);
    HeadlessReleaseAllKeys();
    frameState.returnToTitle = false;
    frameState.stopPlayback = false;
    ShutdownKit();
}

void scriptFrames(const std::string& keys, uint32_t frames) {
    script.keys = keys;
    script.frames = frames;
    // Frames count from here: with 200 frames, the request comes at 200 and the abort at 2200.
    script.start = HeadlessPresentedFrames();
    frameState.returnToTitle = false;
    HeadlessSetFrameHook(onFrame, nullptr);
}
