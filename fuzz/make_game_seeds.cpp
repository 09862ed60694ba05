// Writes the seed corpora of the game-reading fuzz targets from a generated
// data set: fuzz_game_seeds DATA_RES_DIR OUT_DIR makes OUT_DIR/stage,
// story, saves, picture and sound. Inputs are files joined by kSectionMark
// (see fuzz_files.h); pictures and sounds are the smaller shipped files.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "fuzz/fuzz_files.h"
#include "records/protected_file.h"
#include "records/scores.h"
#include "spine/guarded_int.h"

namespace fs = std::filesystem;

namespace {
// Builds five seed folders from one data set. The text files are read whole and joined in a fixed
// section order with a key script last, the save payloads are made with the game's own encoders,
// and small pictures and sounds are copied as they are. A file that cannot be opened ends the
// program with status 1, leaving the seeds written so far in place.
std::string readFile(const fs::path& path) {
    std::string out;
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) {
        std::fprintf(stderr, "fuzz_game_seeds: cannot read %s\n", path.c_str());
        std::exit(1);
    }
    char buffer[65536];
    size_t got;
    while ((got = std::fread(buffer, 1, sizeof buffer, f)) > 0) out.append(buffer, got);
    std::fclose(f);
    return out;
}

// Creates the folder on first use and overwrites a seed of the same name, so callers must number
// their names within a folder.
void writeSeed(const fs::path& dir, const std::string& name, const std::string& bytes) {
    fs::create_directories(dir);
    FILE* f = std::fopen((dir / name).c_str(), "wb");
    if (!f) std::exit(1);
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
}

// Low byte first whatever the host's byte order: 12345 is 0x3039 and becomes 39 30 00 00.
std::string le32(uint32_t v) {
    std::string out(4, '\0');
    for (int i = 0; i < 4; ++i) out[i] = static_cast<char>(v >> (8 * i));
    return out;
}

// Key scripts: lift and right held, taps of Z, and a busy mix.
const std::vector<std::string> kKeyScripts = {std::string(1, '\x14'), std::string("\x10\x00\x00\x00", 4),
                                              std::string("\x14\x16\x06\x11\x30\x01\x08\x10", 8)};
}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: fuzz_game_seeds DATA_RES_DIR OUT_DIR\n");
        return 2;
    }
    const fs::path res = argv[1], out = argv[2];
    const std::string table = readFile(res / "game/blocktable.txt");

    int n = 0;
    for (int stage = 0; stage < 5; ++stage) {
        const std::string map = readFile(res / ("game/stage" + std::to_string(stage) + ".txt"));
        const std::string schedule = readFile(res / ("game/stagee" + std::to_string(stage) + ".txt"));
        // The stage after the last wraps to the first, so the seed for stage 4 carries stage 0 as
        // its second map and schedule.
        const int next = (stage + 1) % 5;
        // Six sections: the table, two files for this stage, two for the next, and the keys. With
        // three key scripts, stages 0 to 4 take scripts 0, 1, 2, 0, 1.
        writeSeed(out / "stage", "stage" + std::to_string(n++),
                  joinSections({table, map, schedule, readFile(res / ("game/stage" + std::to_string(next) + ".txt")),
                                readFile(res / ("game/stagee" + std::to_string(next) + ".txt")),
                                kKeyScripts[stage % kKeyScripts.size()]}));
    }

    const std::string novel = readFile(res / "game/nv0.txt"), list = readFile(res / "listen/listen.txt"),
                      roll = readFile(res / "roll/roll.txt");
    for (size_t k = 0; k < kKeyScripts.size(); ++k)
        writeSeed(out / "story", "story" + std::to_string(k), joinSections({novel, list, roll, kKeyScripts[k]}));

    // Saves: a real container, a table whose best entry has a replay, the
    // replay (seed and records), and a configuration.
    saveFormatVersion = 3;
    std::vector<ScoreEntry> entries(5);
    for (int p = 0; p < 5; ++p) {
        // Scores fall from 5000 to 1000, so entry 0 is the best one, whose date text the saves
        // target turns into the replay's path.
        guardedSet(entries[p].score, 5000 - 1000 * p);
        std::snprintf(entries[p].dateText, sizeof entries[p].dateText, "2026_12_0%d_10_20_30", p + 1);
        // Must agree with the replay below, which holds three records.
        entries[p].recordCount = 3;
    }
    uint8_t payload[kScoreTableBytes];
    encodeScoreTable(entries.data(), payload);
    // The length is given because the payload may contain zero bytes.
    const std::string tablePayload(reinterpret_cast<char*>(payload), kScoreTableBytes);
    // Seven words, 28 bytes: 4 for the seed and 8 for each of the three records.
    const std::string replay = le32(12345) + le32(40) + le32(0x10) + le32(90) + le32(0x14) + le32(200) + le32(0);
    const std::string config = le32(4) + le32(5);
    // The saves target subtracts the same overhead from the container's size to find the payload
    // size.
    std::vector<uint8_t> container(kScoreTableBytes + kProtectedOverhead);
    encodeProtectedPayload(payload, kScoreTableBytes, 777, container.data());
    const std::string found(container.begin(), container.end());
    for (size_t k = 0; k < kKeyScripts.size(); ++k)
        writeSeed(out / "saves", "saves" + std::to_string(k),
                  joinSections({found, tablePayload, replay, config, kKeyScripts[k]}));

    // Pictures and sounds: every shipped one small enough to mutate quickly.
    n = 0;
    int sounds = 0;
    // The walk has no fixed order, so the same number may name a different file on another
    // machine.
    for (const auto& entry : fs::recursive_directory_iterator(res)) {
        // The type is tested first, so a folder is never asked for its size. A file of exactly
        // 24576 bytes is still taken.
        if (!entry.is_regular_file() || entry.file_size() > 24 * 1024) continue;
        // The comparison is case-sensitive: a name ending in .PNG is passed over.
        const std::string ext = entry.path().extension().string();
        if (ext == ".png" || ext == ".jpg")
            writeSeed(out / "picture", "picture" + std::to_string(n++) + ext, readFile(entry.path()));
        else if (ext == ".ogg")
            writeSeed(out / "sound", "sound" + std::to_string(sounds++), readFile(entry.path()));
    }
    std::printf("fuzz_game_seeds: %d pictures, %d sounds\n", n, sounds);
    // Finding no picture or no sound counts as failure, though the stage, story and saves seeds
    // are already written.
    return n > 0 && sounds > 0 ? 0 : 1;
}
