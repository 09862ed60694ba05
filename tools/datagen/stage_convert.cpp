// generateStageFiles: turns the stage sources of data-src/stages (grids and
// timed schedules) into the game's stage%d.txt and stagee%d.txt, writes the
// block picture table and the data marker, then checks what it wrote.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "build_config.h"
#include "tools/datagen/datagen.h"
#include "tools/datagen/stage_data.h"

namespace fs = std::filesystem;

namespace {

// Compiles hand-written stage sources into the token files that checkStages reads back. For each
// stage convertMap checks and copies the grid, and convertSchedule turns absolute or relative
// times into frame differences. Both report failure through a shared error string, and the first
// failure ends the run. The block table and the marker file follow, and the check comes last
// because it needs the finished stage files on disk.
constexpr int kStageCount = 5;
constexpr int32_t kSaveFormatVersion = 3;
// Length of one game frame; parseTime divides by it to turn seconds into frames.
constexpr double kFrameSeconds = 0.031;

// Block characters and the block picture kind each is drawn with.
const char kBlockChars[] = "abcopqrxyz<>^vCKT";

bool readLines(const fs::path& path, std::vector<std::string>& lines) {
    std::ifstream in(path);
    if (!in) return false;
    std::string line;
    while (std::getline(in, line)) {
        // Takes off the CR of CRLF line ends, which would otherwise be reported as an unknown
        // cell.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(line);
    }
    return true;
}

bool convertMap(const fs::path& src, const fs::path& dst, std::string& error) {
    std::vector<std::string> lines, rows;
    if (!readLines(src, lines)) {
        error = "cannot read " + src.string();
        return false;
    }
    for (size_t i = 0; i < lines.size(); ++i) {
        const std::string& l = lines[i];
        // Skipped lines still count in i, so error messages give the true line number of the
        // source.
        if (l.empty() || l[0] == '#') continue;
        for (char c : l)
            if (c != '.' && c != 's' && !std::strchr(kBlockChars, c)) {
                error = src.filename().string() + ":" + std::to_string(i + 1) + ": unknown cell '" + c + "'";
                return false;
            }
        // The first kept row sets the width that the others must match.
        if (!rows.empty() && l.size() != rows[0].size()) {
            error = src.filename().string() + ":" + std::to_string(i + 1) + ": row of " + std::to_string(l.size()) +
                    " cells, expected " + std::to_string(rows[0].size());
            return false;
        }
        rows.push_back(l);
    }
    if (rows.empty()) {
        error = src.string() + ": no rows";
        return false;
    }
    std::ofstream out(dst, std::ios::binary);
    // The leading 0 fills the field that readStageMap stores as reserved; width and height follow.
    out << "0 " << rows[0].size() << " " << rows.size() << "\n";
    for (auto& r : rows) out << r << "\n";
    return static_cast<bool>(out);
}

// Times: "@F" frame F; "S" or "M:SS.S" seconds; "+S" seconds after the
// previous event; "+@F" frames after it.
bool parseTime(const std::string& tok, int64_t previous, int64_t& frame) {
    std::string t = tok;
    bool relative = false;
    if (!t.empty() && t[0] == '+') {
        relative = true;
        t.erase(0, 1);
    }
    int64_t f;
    if (!t.empty() && t[0] == '@') {
        char* end;
        // end stops at the first character that is not part of the number, so "@12x" is refused.
        f = std::strtoll(t.c_str() + 1, &end, 10);
        if (*end) return false;
    } else {
        double seconds = 0;
        size_t colon = t.find(':');
        char* end;
        if (colon != std::string::npos) {
            // Minutes and seconds are added up: "1:02.5" gives 62.5 s, which is frame 2016.
            seconds = 60.0 * std::strtod(t.substr(0, colon).c_str(), &end);
            seconds += std::strtod(t.c_str() + colon + 1, &end);
        } else {
            seconds = std::strtod(t.c_str(), &end);
        }
        if (*end || t.empty()) return false;
        // Rounds to the nearest frame: 10 s / 0.031 = 322.58 becomes 323.
        f = std::llround(seconds / kFrameSeconds);
    }
    // A relative time is rounded before it is added: "+1" after frame 100 is 100 + 32 = 132. Long
    // chains of relative times can therefore drift slightly from the exact seconds.
    frame = relative ? previous + f : f;
    return true;
}

bool convertSchedule(const fs::path& src, const fs::path& dst, std::string& error) {
    std::vector<std::string> lines;
    if (!readLines(src, lines)) {
        error = "cannot read " + src.string();
        return false;
    }
    struct Row {
        int64_t frame;
        char code;
        std::vector<std::string> params;
    };
    std::vector<Row> rows;
    // Starting at 0 also makes the order test below refuse negative times.
    int64_t previous = 0;
    for (size_t i = 0; i < lines.size(); ++i) {
        std::string l = lines[i];
        size_t hash = l.find('#');
        // Here a '#' starts a comment anywhere in the line, while in maps it does so only in the
        // first column.
        if (hash != std::string::npos) l.erase(hash);
        std::istringstream in(l);
        std::vector<std::string> toks;
        std::string t;
        while (in >> t) toks.push_back(t);
        if (toks.empty()) continue;
        auto where = src.filename().string() + ":" + std::to_string(i + 1) + ": ";
        Row r;
        // The size test comes first, as it guards the access to toks[1].
        if (toks.size() < 2 || toks[1].size() != 1 || !parseTime(toks[0], previous, r.frame)) {
            error = where + "expected TIME CODE PARAMS";
            return false;
        }
        // Equal frames are allowed, so several events can share one frame.
        if (r.frame < previous) {
            error = where + "event earlier than the one before it";
            return false;
        }
        r.code = toks[1][0];
        for (size_t k = 2; k < toks.size(); ++k) {
            char* end;
            std::strtol(toks[k].c_str(), &end, 10);
            if (*end) {
                error = where + "parameter " + toks[k] + " is no integer";
                return false;
            }
            // Kept as text and written out unchanged; strtol only proves that the token is a
            // number.
            r.params.push_back(toks[k]);
        }
        previous = r.frame;
        rows.push_back(r);
    }
    std::ofstream out(dst, std::ios::binary);
    // The 1 is the time scale the reader multiplies with, so the differences below are whole
    // frames.
    out << rows.size() << " 1\n";
    int64_t last = 0;
    for (auto& r : rows) {
        // Frames 10, 10 and 45 are written as 10, 0 and 35.
        out << (r.frame - last) << " " << r.code;
        for (auto& p : r.params) out << " " << p;
        // The closing 'e' ends the parameter list. A transition of kind 1 thus becomes "e 1 e",
        // its first 'e' being the code.
        out << " e\n";
        last = r.frame;
    }
    return static_cast<bool>(out);
}

}  // namespace

int generateStageFiles(const DatagenPaths& paths) {
    fs::path game = fs::path(paths.output) / "game";
    // Has to come first, because opening an output file does not create its directory.
    fs::create_directories(game);
    fs::path src = fs::path(paths.source) / "stages";
    std::string error;
    for (int n = 0; n < kStageCount; ++n) {
        std::string num = std::to_string(n);
        if (!convertMap(src / ("stage" + num + ".map"), game / ("stage" + num + ".txt"), error) ||
            !convertSchedule(src / ("stage" + num + ".sched"), game / ("stagee" + num + ".txt"), error)) {
            std::fprintf(stderr, "datagen: %s\n", error.c_str());
            return 1;
        }
    }
    {
        std::ofstream out(game / "blocktable.txt", std::ios::binary);
        int count = static_cast<int>(std::strlen(kBlockChars));
        out << count << "\n";
        // The picture kind is the character's position in kBlockChars, so reordering that string
        // changes the table.
        for (int k = 0; k < count; ++k) out << kBlockChars[k] << " " << k << "\n";
    }
    {
        // The data marker: the save format version plus the build's constant.
        uint32_t value = static_cast<uint32_t>(kSaveFormatVersion) + static_cast<uint32_t>(TORVANE_MARKER_CONSTANT);
        // Lowest byte first, built with shifts so the file does not depend on the machine's byte
        // order: 0x01020304 is stored as 04 03 02 01.
        unsigned char bytes[4] = {static_cast<unsigned char>(value), static_cast<unsigned char>(value >> 8),
                                  static_cast<unsigned char>(value >> 16), static_cast<unsigned char>(value >> 24)};
        std::ofstream out(fs::path(paths.output) / "velto.vlt", std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes), 4);
    }
    return checkStages(paths.output) ? 0 : 1;
}
