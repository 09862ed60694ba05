// torvane-tool's shareable replay commands: share (make a .tvr from one of
// the table's replays by playing it once), verify (play it back against its
// checks and claimed result) and link (the browser build's address that
// opens it).
//
// verify prints one line and exits 0 `verified frames=F score=S stage=N
// outcome=O`, 1 `not verified: REASON`, or 2 when the file is not a replay
// (`torvane-tool: FILE: not a replay: REASON` on standard error).
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

#include "actors/motion.h"
#include "build_config.h"
#include "kit/kit.h"
#include "kit/kit_headless.h"
#include "records/protected_file.h"
#include "records/replay.h"
#include "records/scores.h"
#include "records/share_file.h"
#include "shell/shared_replays.h"
#include "spine/input.h"
#include "tools/torvane-tool/tool_commands.h"

namespace {
int usage(const char* text) {
    std::fprintf(stderr, "usage: torvane-tool %s\n", text);
    return 2;
}

// The whole file, refused unread when it is larger than any replay.
// Returns 0, or 2 with the reason.
int readShareFile(const char* path, std::vector<uint8_t>& bytes, std::string& reason) {
    FILE* in = std::fopen(path, "rb");
    if (!in) return reason = "cannot be opened", 2;
    struct stat info;
    if (fstat(fileno(in), &info) != 0 || !S_ISREG(info.st_mode)) {
        std::fclose(in);
        return reason = "not a regular file", 2;
    }
    if (static_cast<unsigned long long>(info.st_size) > kShareMaxFileBytes) {
        std::fclose(in);
        return reason = "too large for a replay (" + std::to_string(info.st_size) + " bytes, at most " +
                        std::to_string(kShareMaxFileBytes) + ")",
               2;
    }
    // One byte more than its size, to see whether it grew since (the reader
    // then calls it damaged); never more than the bound and a byte.
    bytes.resize(static_cast<size_t>(info.st_size) + 1);
    const size_t got = std::fread(bytes.data(), 1, bytes.size(), in);
    std::fclose(in);
    bytes.resize(got);
    return 0;
}

// The shareable file at path, decoded; 0, or 2 after printing why not.
int loadShareFile(const char* path, SharedReplay& replay) {
    std::vector<uint8_t> bytes;
    std::string reason;
    if (readShareFile(path, bytes, reason) != 0 || !decodeSharedReplay(bytes.data(), bytes.size(), replay, reason)) {
        std::fprintf(stderr, "torvane-tool: %s: not a replay: %s\n", path, reason.c_str());
        return 2;
    }
    return 0;
}

std::string fileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The date of the entry of the score table beside the file (its folder's
// sd.am) whose replay holds the same bytes: a table replay copied or
// renamed next to its table keeps the date of its game.
bool tableDate(const char* path, char date[20]) {
    const char* slash = std::strrchr(path, '/');
    const std::string folder = slash ? std::string(path, static_cast<size_t>(slash - path) + 1) : std::string();
    uint8_t payload[kScoreTableBytes] = {};
    if (access((folder + "sd.am").c_str(), R_OK) != 0 ||
        !tryReadProtectedFile((folder + "sd.am").c_str(), payload, kScoreTableBytes))
        return false;
    ScoreEntry table[5];
    decodeScoreTable(payload, table);
    const std::string bytes = fileBytes(path);
    for (const ScoreEntry& entry : table) {
        if (!entry.dateText[0]) continue;
        if (fileBytes(folder + "r" + entry.dateText + ".am") == bytes) {
            std::memcpy(date, entry.dateText, 20);
            return true;
        }
    }
    return false;
}

// The date a table replay was made: from its name r<date>.am, else from the
// score table beside it, and only for a file the table does not list (the
// last practice game's), its modification time.
void replayDate(const char* path, char date[20]) {
    const char* base = std::strrchr(path, '/');
    base = base ? base + 1 : path;
    if (base[0] == 'r' && std::strlen(base) == 23 && !std::strcmp(base + 20, ".am")) {
        char text[20];
        std::memcpy(text, base + 1, 19);
        text[19] = 0;
        if (isValidDateText(text)) {
            std::memcpy(date, text, 20);
            return;
        }
    }
    if (tableDate(path, date)) return;
    struct stat info;
    std::time_t when = stat(path, &info) == 0 ? info.st_mtime : std::time(nullptr);
    std::tm local{};
    localtime_r(&when, &local);
    formatDateText(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec,
                   date);
}

// The table replay's seed and records, read with the count its size gives.
bool readTableReplay(const char* path, int32_t& seed, std::vector<ReplayRecord>& records) {
    struct stat info;
    if (stat(path, &info) != 0 || !S_ISREG(info.st_mode)) return false;
    const long long payload = static_cast<long long>(info.st_size) - kProtectedOverhead;
    if (payload < 4 || (payload - 4) % 8 != 0 || payload > 64LL * 1024 * 1024) return false;
    std::vector<uint8_t> bytes(static_cast<size_t>(payload));
    if (!tryReadProtectedFile(path, bytes.data(), static_cast<int32_t>(payload))) return false;
    auto le = [&](size_t at) {
        return uint32_t(bytes[at]) | uint32_t(bytes[at + 1]) << 8 | uint32_t(bytes[at + 2]) << 16 |
               uint32_t(bytes[at + 3]) << 24;
    };
    seed = static_cast<int32_t>(le(0));
    records.resize(static_cast<size_t>((payload - 4) / 8));
    for (size_t k = 0; k < records.size(); ++k)
        records[k] = ReplayRecord{le(4 + 8 * k), static_cast<int32_t>(le(8 + 8 * k))};
    return true;
}
}  // namespace

bool enterHeadlessGame(const std::string& dataDir) {
    if (chdir(dataDir.c_str()) != 0) {
        std::fprintf(stderr, "torvane-tool: %s: cannot enter the game directory\n", dataDir.c_str());
        return false;
    }
    buildSineTable();
    HeadlessSetSkipDrawing(true);
    HeadlessSetMeasureOnly(true);
    SetUseResourceArchives(1);
    if (InitKit() != 0) {
        std::fprintf(stderr, "torvane-tool: the headless kit did not start\n");
        return false;
    }
    SetArchiveExtension("am");
    SetArchiveKey(TORVANE_ARCHIVE_KEY);
    return true;
}

namespace {
// A whole number in [low, high] and nothing else.
bool parseSmall(const char* text, int low, int high, int32_t& out) {
    char* end = nullptr;
    const long v = std::strtol(text, &end, 10);
    if (!text[0] || *end || v < low || v > high) return false;
    out = static_cast<int32_t>(v);
    return true;
}
}  // namespace

bool parseDataOption(int argc, char** argv, int first, std::string& dataDir, std::string* name,
                     SharedReplay* marks) {
    for (int i = first; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--data") && i + 1 < argc) {
            dataDir = argv[++i];
        } else if (name && !std::strcmp(argv[i], "--name") && i + 1 < argc) {
            *name = argv[++i];
        } else if (marks && !std::strcmp(argv[i], "--start") && i + 1 < argc) {
            if (!parseSmall(argv[++i], 0, kShareStageCount - 1, marks->startStage)) return false;
        } else if (marks && !std::strcmp(argv[i], "--speed") && i + 1 < argc) {
            if (!parseSmall(argv[++i], 60, 100, marks->gameSpeed) || marks->gameSpeed % 10 != 0) return false;
        } else {
            return false;
        }
    }
    return true;
}

int toolShare(int argc, char** argv) {
    const char* text = "share REPLAY.am OUT.tvr [--name TEXT] [--start STAGE] [--speed PERCENT] [--data DIR]";
    std::string dataDir, name;
    SharedReplay replay;
    if (argc < 2 || argv[0][0] == '-' || argv[1][0] == '-' ||
        !parseDataOption(argc, argv, 2, dataDir, &name, &replay))
        return usage(text);
    if (dataDir.empty()) dataDir = defaultGameDirectory();
    replay.name = cleanPlayerName(name);
    replayDate(argv[0], replay.date);
    int32_t seed = 0;
    std::vector<ReplayRecord> records;
    if (!readTableReplay(argv[0], seed, records)) {
        std::fprintf(stderr, "torvane-tool: %s: not a replay file of the table (missing, or a check failed)\n",
                     argv[0]);
        return 2;
    }
    // The output is named from where the tool was started.
    char* here = getcwd(nullptr, 0);
    const std::string out = argv[1][0] == '/' || !here ? std::string(argv[1]) : std::string(here) + "/" + argv[1];
    std::free(here);
    if (!enterHeadlessGame(dataDir)) return 1;
    std::string reason;
    const bool made = shareRecordedGame(seed, records.data(), static_cast<int32_t>(records.size()), replay, reason);
    ShutdownKit();
    std::vector<uint8_t> bytes;
    if (!made || !encodeSharedReplay(replay, bytes, reason)) {
        std::fprintf(stderr, "torvane-tool: %s: cannot be shared: %s\n", argv[0], reason.c_str());
        return 1;
    }
    FILE* file = std::fopen(out.c_str(), "wb");
    if (!file || std::fwrite(bytes.data(), 1, bytes.size(), file) != bytes.size() || std::fclose(file) != 0) {
        std::fprintf(stderr, "torvane-tool: %s: cannot write the file\n", out.c_str());
        return 1;
    }
    std::printf("shared frames=%u score=%d stage=%d outcome=%s%s into %s (%zu bytes)\n", replay.frames, replay.score,
                replay.stage, shareOutcomeName(replay.outcome), shareMarks(replay).c_str(), argv[1], bytes.size());
    return 0;
}

int toolVerify(int argc, char** argv) {
    const char* text = "verify FILE [--data DIR]";
    std::string dataDir;
    if (argc < 1 || argv[0][0] == '-' || !parseDataOption(argc, argv, 1, dataDir, nullptr, nullptr)) return usage(text);
    SharedReplay replay;
    if (loadShareFile(argv[0], replay) != 0) return 2;
    if (dataDir.empty()) dataDir = defaultGameDirectory();
    if (!enterHeadlessGame(dataDir)) return 1;
    const VerifyReport report = verifySharedReplay(replay);
    ShutdownKit();
    std::printf("%s\n", report.line.c_str());
    return report.status == Verified ? 0 : 1;
}

int toolLink(int argc, char** argv) {
    const char* text = "link FILE [--base URL]";
    std::string base = "http://127.0.0.1:8000/";
    if (argc == 3 && !std::strcmp(argv[1], "--base")) {
        base = argv[2];
    } else if (argc != 1) {
        return usage(text);
    }
    if (argv[0][0] == '-') return usage(text);
    const size_t fragment = base.find('#');
    if (fragment != std::string::npos) base.resize(fragment);
    std::vector<uint8_t> bytes;
    std::string reason;
    SharedReplay replay;
    if (readShareFile(argv[0], bytes, reason) != 0 || !decodeSharedReplay(bytes.data(), bytes.size(), replay, reason)) {
        std::fprintf(stderr, "torvane-tool: %s: not a replay: %s\n", argv[0], reason.c_str());
        return 2;
    }
    std::printf("%s#r=%s\n", base.c_str(), encodeBase64Url(bytes.data(), bytes.size()).c_str());
    return 0;
}

bool isShareFile(const char* path) {
    FILE* in = std::fopen(path, "rb");
    if (!in) return false;
    char mark[4] = {};
    const bool is = std::fread(mark, 1, 4, in) == 4 && !std::memcmp(mark, "TVRP", 4);
    std::fclose(in);
    return is;
}

int loadShareFileForReplay(const char* path, SharedReplay& replay) { return loadShareFile(path, replay); }
