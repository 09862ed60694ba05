// torvane-monkey: a soak of the real game. The game starts as it always does
// (start-up checks, logo splash) on the headless kit and runs the main
// loop's screens — title menu, information pages, games, the pause menu,
// score table, replay screen, demonstration, options page, music room —
// through the main loop's own dispatch (openTitleChoice), driven by seeded
// random keys and joypad for a given number of frames. Choosing quit in the
// title menu is counted and the title shown again. Each game's seed comes
// from --seed, not from the clock, so a seeded run repeats exactly.
// Then every entry of the score table on disk must have its replay, and
// every replay must play back to the end of its game with the listed score.
//
//   torvane-monkey --game DIR --work DIR [--frames N] [--seed S] [--draw] [--every-screen] [--no-pause]
//
// DIR holds data/res.am (or data/res/); the work directory gets a fresh
// data/sd/ and a link to the data set. Prints a report; the exit status is
// non-zero when a check failed (with --every-screen also when a screen was
// never reached or nothing was saved).
#include <sys/stat.h>
#include <unistd.h>

#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "gameplay/play_loop.h"
#include "kit/kit_headless.h"
#include "records/replay.h"
#include "records/scores.h"
#include "shell/score_screens.h"
#include "shell/startup.h"
#include "shell/title_menu.h"
#include "spine/frame_service.h"
#include "spine/guarded_int.h"
#include "tools/monkey/monkey_input.h"

namespace fs = std::filesystem;

namespace {
struct FileMark {
    ino_t inode = 0;
    int64_t mtime = 0;
};

struct Soak {
    uint64_t limit = 1000000;
    uint64_t frames = 0;
    bool finished = false;
    uint64_t screens[9] = {};  // by title result
    uint64_t pausedFrames = 0;
    uint64_t tableSaves = 0, configSaves = 0;
    FileMark table, config;
    long rssAt100k = 0, peakAt100k = 0;
} soak;

// VmRSS and VmHWM of this process, in kB.
void memoryNow(long* rss, long* peak) {
    *rss = *peak = 0;
    FILE* f = std::fopen("/proc/self/status", "r");
    if (!f) return;
    char line[256];
    while (std::fgets(line, sizeof line, f)) {
        if (!std::strncmp(line, "VmRSS:", 6)) *rss = std::atol(line + 6);
        if (!std::strncmp(line, "VmHWM:", 6)) *peak = std::atol(line + 6);
    }
    std::fclose(f);
}

// True when the file was replaced since the last look (a save renames a new
// file into place, so its inode changes).
bool changed(const char* path, FileMark& mark) {
    struct stat info;
    if (stat(path, &info) != 0) return false;
    const int64_t mtime = static_cast<int64_t>(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec;
    if (info.st_ino == mark.inode && mtime == mark.mtime) return false;
    mark.inode = info.st_ino;
    mark.mtime = mtime;
    return true;
}

void onFrame(uint32_t, void*) {
    ++soak.frames;
    if (frameState.paused) ++soak.pausedFrames;
    if (changed(kScoreTablePath, soak.table)) ++soak.tableSaves;
    if (changed("data/sd/cfg.am", soak.config)) ++soak.configSaves;
    if (soak.frames == 100000) {
        memoryNow(&soak.rssAt100k, &soak.peakAt100k);
        std::fprintf(stderr, "100000 frames: rss %ld kB, peak %ld kB\n", soak.rssAt100k, soak.peakAt100k);
    }
    if (soak.frames >= soak.limit) {
        soak.finished = true;
        HeadlessReleaseAllKeys();
        HeadlessSetPadState(0);
        frameState.returnToTitle = true;  // every screen unwinds to the loop below
        return;
    }
    if (soak.frames % 100000 == 0) std::fprintf(stderr, "%" PRIu64 " frames\n", soak.frames);
    monkeyStep(frameState.paused);
}

// The process must not end inside the soak: the pause menu's quit item or a
// closed window would end it through shutdownGame.
void endedEarly() {
    if (!soak.finished) {
        std::fprintf(stderr, "torvane-monkey: the game ended by itself at frame %" PRIu64 "\n", soak.frames);
        std::fflush(stderr);
        _exit(3);
    }
}

// The seed of each recorded game: the n-th game of a run with seed S gets
// a seed mixed from S and n.
uint32_t runSeed = 1;
uint32_t gamesSeeded = 0;
uint32_t nextGameSeed() {
    uint32_t x = runSeed * 0x9E3779B9u + ++gamesSeeded * 0x85EBCA6Bu;
    x ^= x >> 16;
    x *= 0x7FEB352Du;
    x ^= x >> 15;
    x *= 0x846CA68Bu;
    x ^= x >> 16;
    return x;
}

// The main loop, on the game's own dispatch, with quit counted instead of
// obeyed.
void runScreens() {
    initGame(1.0f);
    showLogoSplash();
    while (!soak.finished) {
        frameState.returnToTitle = false;
        const int32_t result = runTitleMenu();
        if (result >= 0 && result < 9) ++soak.screens[result];
        if (result != Quit) openTitleChoice(result);
    }
    frameState.returnToTitle = false;
}

struct ReplayCheck {
    int listed = 0, present = 0, played = 0, scoreMatches = 0;
};

uint64_t replayFrames;
void countReplayFrame(uint32_t, void*) {
    if (++replayFrames >= 2000000) frameState.returnToTitle = true;
}

// Every listed entry: its replay exists and plays back to a game's end.
ReplayCheck checkReplays() {
    ReplayCheck check;
    HeadlessSetFrameHook(countReplayFrame, nullptr);
    HeadlessReleaseAllKeys();
    HeadlessSetPadState(0);
    loadScoreTable();
    for (int p = 0; p < 5; ++p) {
        ScoreEntry& entry = scores.scoreTable[p];
        if (!entry.dateText[0]) continue;
        ++check.listed;
        char path[64];
        if (!replayPathFor(entry.dateText, path) || !fs::exists(path)) {
            std::printf("entry %d (%s): replay missing\n", p + 1, entry.dateText);
            continue;
        }
        ++check.present;
        const int32_t listedScore = guardedGet(entry.score);
        replayFrames = 0;
        if (!startPlayback(path, entry.recordCount, false)) {
            std::printf("entry %d (%s): replay does not load\n", p + 1, entry.dateText);
            continue;
        }
        const int32_t seedOfReplay = gameRecord.replaySeed;  // as read from the file
        const GameOutcome played = runGame();
        endPlayback();
        const bool ended = !frameState.returnToTitle;
        frameState.returnToTitle = false;
        if (ended) ++check.played;
        if (played.score == listedScore) ++check.scoreMatches;
        std::printf("entry %d: score %d, game seed %d, replay %" PRIu64 " frames, played back to score %d%s\n", p + 1,
                    listedScore, seedOfReplay, replayFrames, played.score, ended ? "" : " (did not end)");
        // The table as read from disk again for the next entry (playback
        // changes nothing, but the check should not rely on that).
        loadScoreTable();
    }
    HeadlessSetFrameHook(nullptr, nullptr);
    return check;
}

int usage() {
    std::fprintf(
        stderr,
        "usage: torvane-monkey --game DIR --work DIR [--frames N] [--seed S] [--draw] [--every-screen] [--no-pause]\n");
    return 2;
}
}  // namespace

int main(int argc, char** argv) {
    std::string game, work;
    uint32_t seed = 1;
    monkeySeed(seed);
    bool draw = false;
    bool everyScreen = false;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--game" && i + 1 < argc) game = argv[++i];
        else if (a == "--work" && i + 1 < argc) work = argv[++i];
        else if (a == "--frames" && i + 1 < argc) soak.limit = std::strtoull(argv[++i], nullptr, 10);
        else if (a == "--seed" && i + 1 < argc) seed = static_cast<uint32_t>(std::strtoul(argv[++i], nullptr, 10));
        else if (a == "--draw") draw = true;
        else if (a == "--every-screen") everyScreen = true;
        else if (a == "--no-pause") monkeyUsePauseMenu(false);
        else return usage();
    }
    if (game.empty() || work.empty() || soak.limit == 0) return usage();
    monkeySeed(seed);
    runSeed = seed;
    setRecordingSeedSource(nextGameSeed);
    const fs::path gameDir = fs::absolute(game);
    std::error_code error;
    fs::remove_all(work, error);
    fs::create_directories(fs::path(work) / "data/sd", error);
    for (const char* name : {"res.am", "res"}) {
        if (fs::exists(gameDir / "data" / name))
            fs::create_symlink(gameDir / "data" / name, fs::path(work) / "data" / name, error);
    }
    if (chdir(work.c_str()) != 0) {
        std::fprintf(stderr, "torvane-monkey: cannot enter %s\n", work.c_str());
        return 2;
    }

    std::atexit(endedEarly);
    HeadlessSetSkipDrawing(!draw);
    HeadlessSetFrameHook(onFrame, nullptr);
    runScreens();
    long rss = 0, peak = 0;
    memoryNow(&rss, &peak);
    const ReplayCheck check = checkReplays();

    std::printf("frames %" PRIu64 " (seed %u, drawing %s)\n", soak.frames, seed, draw ? "on" : "off");
    std::printf("screens: games %" PRIu64 ", replay screen %" PRIu64 ", options page %" PRIu64 ", music room %" PRIu64
                ", demonstrations %" PRIu64 ", quit chosen %" PRIu64 ", title left early %" PRIu64 "\n",
                soak.screens[StartGame], soak.screens[Replays], soak.screens[Configuration], soak.screens[MusicRoom],
                soak.screens[Demo], soak.screens[Quit], soak.screens[Abort]);
    std::printf("pause menus opened %" PRIu64 " (%" PRIu64 " frames paused)\n", monkeyPauseMenus(), soak.pausedFrames);
    std::printf("saves: score table %" PRIu64 ", configuration %" PRIu64 "\n", soak.tableSaves, soak.configSaves);
    std::printf("memory: at 100000 frames rss %ld kB (peak %ld kB); at the end rss %ld kB (peak %ld kB)\n",
                soak.rssAt100k, soak.peakAt100k, rss, peak);
    std::printf("games recorded %u, table scores", gamesSeeded);
    for (ScoreEntry& entry : scores.scoreTable) std::printf(" %d", guardedGet(entry.score));
    std::printf("\n");
    std::printf("table: %d entries listed, %d replays present, %d played back to the end, %d to the listed score\n",
                check.listed, check.present, check.played, check.scoreMatches);
    int status = 0;
    if (check.present != check.listed || check.played != check.present || check.scoreMatches != check.played)
        status = 1;
    if (everyScreen) {
        const uint64_t seen[] = {soak.screens[StartGame], soak.screens[Replays], soak.screens[Configuration],
                                 soak.screens[MusicRoom], soak.screens[Demo], monkeyPauseMenus(), soak.tableSaves,
                                 static_cast<uint64_t>(check.listed)};
        for (uint64_t n : seen)
            if (n == 0) status = 1;
        if (status) std::printf("not every screen was visited, or nothing was saved\n");
    }
    std::printf("%s\n", status ? "SOAK FAILED" : "soak passed");
    std::fflush(stdout);
    soak.finished = true;
    endProgramWith(status, nullptr);  // the game's own end
}
