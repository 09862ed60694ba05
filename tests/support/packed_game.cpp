// The packed-data game fixture: the start-up lines every test on the real
// data set shares.
#include "tests/support/packed_game.h"

#include <filesystem>

#include "actors/motion.h"
#include "build_config.h"
#include "kit/kit.h"
#include "kit/kit_headless.h"
#include "records/protected_file.h"
#include "records/replay.h"
#include "records/scores.h"
#include "spine/frame_service.h"
#include "spine/input.h"

namespace fs = std::filesystem;

// Puts an archive within reach, starts the headless kit on it and takes the run down again.
// linkPackedData comes first, since startPackedGame gives up at once without data/res.am;
// stopPackedGame ends the run. They share no variables here, only the current folder and the kit's
// global state.
bool linkPackedData(const char* packed) {
    if (!packed) return false;
    std::error_code ignored;
    fs::remove_all("data/sd", ignored);
    fs::create_directories("data/sd");
    if (!fs::exists("data/res.am")) fs::create_symlink(packed, "data/res.am", ignored);
    // exists() follows the link, so a link whose target is gone gives false too.
    return fs::exists("data/res.am");
}

bool startPackedGame(const PackedGame& how) {
    if (!fs::exists("data/res.am")) return false;
    saveFormatVersion = 3;
    buildSineTable();
    HeadlessReset();
    // Measuring implies not drawing: measureOnly alone turns on both switches.
    HeadlessSetSkipDrawing(how.skipDrawing || how.measureOnly);
    HeadlessSetMeasureOnly(how.measureOnly);
    SetUseResourceArchives(1);
    if (InitKit() != 0) return false;
    SetArchiveExtension("am");
    SetArchiveKey(TORVANE_ARCHIVE_KEY);
    resetFrameService();
    resetInput();
    if (how.scoreTable) loadScoreTable();
    return true;
}

void stopPackedGame() {
    HeadlessSetFrameHook(nullptr, nullptr);
    HeadlessReleaseAllKeys();
    endReplay();
    ShutdownKit();
}
