// torvane-tool's save-file and replay commands: decode and encode protected
// files, print the score table, and play a replay headless to its end.
//
// replay prints `frames=F score=S stage=N outcome=O`. F counts the frames of
// the played-back game outside the pause menu, from the first frame of the
// opening scene to the last frame of play (a staff roll after a clear does
// not count: its length follows the closing track, and a player may cut it
// short): a recording's replayFrame when its play ended. S and N are the
// score and stage then; O is gameover, cleared, or unfinished when the frame
// limit stopped the playback (F is then the limit).
#include <cerrno>
#include <cstdarg>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

#include "actors/motion.h"
#include "build_config.h"
#include "gameplay/play_loop.h"
#include "kit/kit.h"
#include "kit/kit_headless.h"
#include "records/protected_file.h"
#include "records/replay.h"
#include "records/share_file.h"
#include "records/scores.h"
#include "shell/game_places.h"
#include "spine/frame_service.h"
#include "spine/guarded_int.h"
#include "spine/input.h"
#include "tools/torvane-tool/tool_commands.h"

namespace {
constexpr long kMaxPayload = 64L * 1024 * 1024;

bool parseCount(const char* text, long max, long& out) {
    errno = 0;
    char* end = nullptr;
    long v = std::strtol(text, &end, 10);
    if (errno || end == text || *end || v < 0 || v > max) return false;
    out = v;
    return true;
}

// A wrong command line: the command's usage on standard error, status 2.
int usage(const char* text) {
    std::fprintf(stderr, "usage: torvane-tool %s\n", text);
    return 2;
}

// The records a replay file holds, from its size: the container adds 76
// bytes to a payload of a 4-byte seed and 8 bytes a record. -1 when the size
// fits no replay.
long recordsFromSize(const char* path) {
    struct stat info;
    if (stat(path, &info) != 0 || !S_ISREG(info.st_mode)) return -1;
    long long payload = static_cast<long long>(info.st_size) - kProtectedOverhead - 4;
    if (payload < 0 || payload % 8 != 0 || payload / 8 > INT32_MAX) return -1;
    return static_cast<long>(payload / 8);
}

[[gnu::format(printf, 1, 2)]] int fail(const char* format, ...) {
    std::fprintf(stderr, "torvane-tool: ");
    va_list args;
    va_start(args, format);
    std::vfprintf(stderr, format, args);
    va_end(args);
    std::fprintf(stderr, "\n");
    return 1;
}

// ---- replay: the headless play-through ----------------------------------
struct ReplayRun {
    uint64_t frames;     // play frames counted so far
    uint64_t maxFrames;  // stop after this many
    bool stopped;        // the limit ended the game
};

// Counts the frames of the played-back game outside the pause menu (the
// frames on which a recording captures input) and stops at the limit.
void countReplayFrame(uint32_t, void* user) {
    auto* run = static_cast<ReplayRun*>(user);
    if (!input.playbackActive || frameState.paused) return;
    run->frames += 1;
    if (run->frames >= run->maxFrames && !run->stopped) {
        run->stopped = true;
        frameState.stopPlayback = true;
    }
}
}  // namespace

// The game directory a replay plays in when --data does not name one: the
// current directory when it holds the game's data, else the place the game
// itself would read.
std::string defaultGameDirectory() {
    if (folderHoldsGameData(".")) return ".";
    PlaceInputs in;
    char programDir[4096];
    if (GetProgramDirectory(programDir, sizeof programDir) == 0) in.programDir = programDir;
    in.installedFromBin = TORVANE_DATA_FROM_BIN;
    in.installedDir = TORVANE_INSTALLED_DATA_DIR;
    in.holdsGameData = folderHoldsGameData;
    std::string dir = chooseGamePlaces(in).resourceDir;
    return dir.empty() ? "." : dir;
}

int toolSaveDecode(int argc, char** argv) {
    long n = 0;
    if (argc != 2 || !parseCount(argv[1], kMaxPayload, n)) {
        return usage("save-decode FILE N   (N: the payload size in bytes)");
    }
    std::vector<uint8_t> payload(static_cast<size_t>(n) + 1);
    if (!tryReadProtectedFile(argv[0], payload.data(), static_cast<int32_t>(n))) {
        std::fprintf(stderr,
                     "torvane-tool: %s: not a valid protected file for a %ld-byte payload "
                     "(missing, too short, or a check failed)\n",
                     argv[0], n);
        return 1;
    }
    if (std::fwrite(payload.data(), 1, static_cast<size_t>(n), stdout) != static_cast<size_t>(n)) {
        return fail("cannot write the payload to standard output");
    }
    return 0;
}

int toolSaveEncode(int argc, char** argv) {
    if (argc != 1) return usage("save-encode FILE < payload");
    std::vector<uint8_t> payload;
    uint8_t chunk[4096];
    size_t got;
    while ((got = std::fread(chunk, 1, sizeof chunk, stdin)) > 0) {
        payload.insert(payload.end(), chunk, chunk + got);
        if (payload.size() > static_cast<size_t>(kMaxPayload)) {
            return fail("payload on standard input is too large");
        }
    }
    if (!saveProtectedFile(argv[0], payload.data(), static_cast<int32_t>(payload.size()))) {
        return fail("%s: cannot write the file", argv[0]);
    }
    return 0;
}

int toolScores(int argc, char** argv) {
    if (argc > 1) return usage("scores [DIR]");
    std::string path = argc == 1 ? std::string(argv[0]) + "/" : std::string();
    path += kScoreTablePath;
    ScoreEntry table[5];
    uint8_t payload[kScoreTableBytes] = {};
    if (access(path.c_str(), F_OK) != 0) {
        std::printf("no score table at %s: the table is empty\n", path.c_str());
    } else if (!tryReadProtectedFile(path.c_str(), payload, kScoreTableBytes)) {
        return fail("%s: the score table is damaged (a check failed)", path.c_str());
    }
    decodeScoreTable(payload, table);
    std::printf("%-5s %9s  %-19s  %s\n", "place", "score", "date", "records");
    for (int p = 0; p < 5; ++p) {
        ScoreEntry& e = table[p];
        std::printf("%-5d %9d  %-19s  %d\n", p + 1, guardedGet(e.score), e.dateText[0] ? e.dateText : "-",
                    e.recordCount);
    }
    return 0;
}

int toolReplay(int argc, char** argv) {
    const char* text = "replay FILE [RECORDS] [--data DIR] [--max-frames N]";
    if (argc < 1 || argv[0][0] == '-') return usage(text);
    // The count may be given (as the score table holds it); by default the
    // file's size gives it.
    long records = -1;
    int first = 1;
    if (argc > 1 && argv[1][0] != '-') {
        if (!parseCount(argv[1], INT32_MAX, records)) return usage(text);
        first = 2;
    }
    std::string dataDir;
    long maxFrames = 1000000;
    for (int i = first; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--data") && i + 1 < argc) {
            dataDir = argv[++i];
        } else if (!std::strcmp(argv[i], "--max-frames") && i + 1 < argc) {
            if (!parseCount(argv[++i], LONG_MAX, maxFrames) || maxFrames < 1) return usage(text);
        } else {
            return usage(text);
        }
    }
    // A shareable replay (.tvr) carries its records; the count is not asked.
    SharedReplay shared;
    const bool isShared = isShareFile(argv[0]);
    if (isShared) {
        if (loadShareFileForReplay(argv[0], shared) != 0) return 2;
        records = static_cast<long>(shared.records.size());
    }
    if (records < 0) {
        records = recordsFromSize(argv[0]);
        if (records < 0)
            return fail("%s: no replay file of that size (missing, or not 80 bytes plus 8 a record)", argv[0]);
    }
    if (dataDir.empty()) dataDir = defaultGameDirectory();
    char recordText[24];
    std::snprintf(recordText, sizeof recordText, "%ld", records);
    // The replay file is named from where the tool was started.
    char* replayFile = realpath(argv[0], nullptr);
    if (!replayFile) return fail("%s: no such replay file", argv[0]);
    if (chdir(dataDir.c_str()) != 0) {
        std::free(replayFile);
        return fail("%s: cannot enter the game directory", dataDir.c_str());
    }

    buildSineTable();
    HeadlessSetSkipDrawing(true);
    HeadlessSetMeasureOnly(true);
    SetUseResourceArchives(1);
    if (InitKit() != 0) {
        std::free(replayFile);
        return fail("the headless kit did not start");
    }
    SetArchiveExtension("am");
    SetArchiveKey(TORVANE_ARCHIVE_KEY);

    const bool loaded = isShared || startPlayback(replayFile, static_cast<int32_t>(records), false);
    if (isShared)
        startPlaybackOf(shared.seed, reinterpret_cast<const ReplayRecord*>(shared.records.data()),
                        static_cast<int32_t>(shared.records.size()), false);
    std::free(replayFile);
    if (!loaded) {
        ShutdownKit();
        return fail("%s: not a replay of %s records (missing, too short, or a check failed)", argv[0],
                    recordText);
    }
    ReplayRun run{0, static_cast<uint64_t>(maxFrames), false};
    HeadlessSetFrameHook(countReplayFrame, &run);
    // A practice game's replay starts at its stage, as it was played.
    play.practiceStage = isShared ? shared.startStage : -1;
    const GameOutcome played = runGame();
    play.practiceStage = -1;
    HeadlessSetFrameHook(nullptr, nullptr);
    endPlayback();
    ShutdownKit();

    const char* outcome = run.stopped ? "unfinished" : played.cleared ? "cleared" : "gameover";
    const uint64_t frames = run.stopped ? run.frames : played.frames;
    std::printf("frames=%llu score=%d stage=%d outcome=%s\n", static_cast<unsigned long long>(frames),
                played.score, played.stage, outcome);
    return 0;
}
