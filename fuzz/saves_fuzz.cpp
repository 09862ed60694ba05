// Fuzz target: the protected save container and what is read from it. The
// input holds a container as found on disk, a score table payload, a replay
// payload, a configuration payload and a key script. The container is
// checked and decoded under several payload sizes; the three payloads are
// written as valid containers (so their contents, not the checks, meet the
// readers) and read the way the game reads them at start-up; the table's
// best entry is played back as the demonstration and the configuration
// drives input capture, each for a bounded number of frames.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "fuzz/fuzz_files.h"
#include "kit/kit_headless.h"
#include "records/protected_file.h"
#include "records/replay.h"
#include "records/scores.h"
#include "shell/configuration.h"
#include "shell/score_screens.h"
#include "spine/input.h"

namespace {
std::string padded(std::string bytes, size_t n) {
    bytes.resize(n, '\0');
    return bytes;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const auto parts = splitSections(data, size, 5);
    enterFreshGameDirectory();
    startHeadlessGame(false);

    const std::string& container = parts[0];
    writeGameFile("data/sd/found.am", container);
    std::vector<uint8_t> out(container.size() + 1);
    const int32_t fits = static_cast<int32_t>(container.size()) - kProtectedOverhead;
    for (int32_t n : {fits, kScoreTableBytes, 8, 4 + 8 * 3, fits + 1, -1, 1 << 30})
        if (n <= 0 || static_cast<size_t>(n) <= out.size())
            tryReadProtectedFile("data/sd/found.am", out.data(), n);
    if (fits >= 0) decodeProtectedPayload(reinterpret_cast<const uint8_t*>(container.data()), fits, out.data());

    // The score table and its best entry's replay.
    const std::string table = padded(parts[1], kScoreTableBytes);
    if (!saveProtectedFile(kScoreTablePath, table.data(), kScoreTableBytes)) abort();
    loadScoreTable();
    char path[64];
    if (replayPathFor(scores.scoreTable[0].dateText, path)) {
        const std::string& replay = parts[2];
        if (!saveProtectedFile(path, replay.data(), static_cast<int32_t>(replay.size()))) abort();
    }
    scriptFrames(parts[4], 200);
    playDemo();
    endReplay();

    // The configuration, then input capture with the pad it maps.
    const std::string config = padded(parts[3], 8);
    if (!saveProtectedFile("data/sd/cfg.am", config.data(), 8)) abort();
    loadConfiguration();
    for (size_t i = 0; i < 64; ++i) {
        HeadlessSetPadState(parts[4].empty() ? static_cast<int32_t>(i * 0x01010101u)
                                             : static_cast<int32_t>(static_cast<uint8_t>(parts[4][i % parts[4].size()]) * 0x01000193u));
        captureInput();
    }
    HeadlessSetPadState(0);
    resetInput();
    stopHeadlessGame();
    return 0;
}
