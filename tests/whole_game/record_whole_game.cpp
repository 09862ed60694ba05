// Records the whole-game replay: the real program (start-up, logo splash,
// title menu, information pages, the opening scene, all five stages, both
// guardians, the staff roll) played on the headless kit by the careful
// scripted player, recorded by the game's own recording code and saved
// through its own score table. The player pauses at moments that matter:
// while snipers and the phantom's satellites live, on the last frame of a
// stage-change flash, during both guardians' defeat flashes, and twice in
// the staff roll, the second time leaving it through the pause menu.
//
//   record_whole_game GAME_DIR OUT_DIR
//
// GAME_DIR holds data/res.am (the packed data set); its data/sd/ is
// emptied first. On success OUT_DIR gets whole_game.am (the replay) and
// whole_game.txt (its record count and the line `torvane-tool replay`
// prints for it).
//
// The scripted player is not perfect, so the recorder backtracks: every few
// hundred play frames it forks, and the child plays on; when the child loses
// the drifter, the parent (the game exactly as it stood at that frame) tries
// again with other settings of the player, and when every setting fails it
// gives up in turn, so an earlier checkpoint tries again. The replay records
// only the inputs of the line of play that got through.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

#include "actors/actor_system.h"
#include "actors/bosses.h"
#include "actors/flying_enemies.h"
#include "gameplay/hud.h"
#include "gameplay/play_state.h"
#include "gameplay/view.h"
#include "kit/kit.h"
#include "kit/kit_headless.h"
#include "records/replay.h"
#include "records/scores.h"
#include "shell/score_screens.h"
#include "shell/startup.h"
#include "spine/frame_service.h"
#include "spine/guarded_int.h"
#include "spine/input.h"
#include "spine/record_list.h"
#include "tests/support/careful_player.h"

namespace {
namespace fs = std::filesystem;

constexpr uint32_t kFrameLimit = 40000;
std::vector<std::string> recentFrames;

// Settings of the careful player to try at a checkpoint; the first keeps
// what is in use.
struct Setting {
    int32_t lookahead;
    float gain, top, lag;
};
const Setting kSettings[] = {
    {40, 0.08f, 3.5f, 1000.0f}, {58, 0.08f, 3.5f, 140.0f}, {28, 0.11f, 4.0f, 1000.0f},
    {64, 0.11f, 4.0f, 100.0f},  {16, 0.06f, 3.0f, 1000.0f}, {90, 0.08f, 3.5f, 140.0f},
    {46, 0.11f, 4.0f, 140.0f},  {22, 0.08f, 4.0f, 100.0f},
};
constexpr int32_t kSettingCount = sizeof kSettings / sizeof kSettings[0];
constexpr uint32_t kCheckpointFrames = 250;
constexpr int kLostStatus = 10;

void useSetting(int32_t i) {
    carefulLookahead = kSettings[i].lookahead;
    carefulGain = kSettings[i].gain;
    carefulTop = kSettings[i].top;
    carefulLag = kSettings[i].lag;
}

struct Recorder {
    std::string outDir;
    bool gameStarted = false;
    bool playStarted = false;
    bool pauseToTitle = false;
    int32_t pauseFrames = 0;
    int32_t pausesTaken = 0;
    int32_t sniperFrames = 0;
    int32_t satelliteFrames = 0;
    bool pausedStageFlash = false;
    bool pausedGuardianFlash = false;
    bool pausedPhantomFlash = false;
    int32_t rollFrames = 0;
    uint32_t playFrames = 0;
    std::vector<int32_t> stages;
};
Recorder rec;

bool anyActor(ActorBehaviour behaviour) {
    for (RecordNode* n = world.actorList ? world.actorList->head : nullptr; n; n = n->next) {
        if (*static_cast<ActorBehaviour*>(n->data) == behaviour) return true;
    }
    return false;
}

void requestPause(bool toTitle) {
    HeadlessSetKey(KEY_ESCAPE, true);
    rec.pauseToTitle = toTitle;
    rec.pausesTaken += 1;
}

[[noreturn]] void giveUp(const char* why) {
    std::fprintf(stderr, "record_whole_game: %s (frame %u, stage %d, score %d)\n", why, frameState.frameCounter,
                 guardedGet(play.stageNumber), guardedGet(score));
    std::_Exit(3);
}

// This line of play lost the drifter: the checkpoint before it tries again.
[[noreturn]] void lostIn(int32_t stage) {
    if (std::getenv("WHOLE_GAME_TRACE")) {
        for (const std::string& line : recentFrames) std::fprintf(stderr, "%s\n", line.c_str());
    }
    std::fprintf(stderr, "record_whole_game: lost in stage %d at (%.0f, %.0f), view (%.0f, %.0f); going back\n",
                 stage, play.playerX, play.playerY, view.scrollX, view.scrollY);
    std::_Exit(kLostStatus);
}

// A checkpoint: children play on from here with each setting in turn until
// one of them gets through (its status, 0, is passed up).
void checkpoint() {
    static int32_t depth = 0;
    depth += 1;
    for (int32_t i = 0; i < kSettingCount; ++i) {
        std::fflush(stdout);
        std::fflush(stderr);
        const pid_t child = fork();
        if (child == 0) {
            if (i > 0) useSetting(i);
            return;
        }
        int status = 0;
        waitpid(child, &status, 0);
        const int code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        if (code != kLostStatus) std::_Exit(code);  // through, or a real failure
    }
    std::fprintf(stderr, "record_whole_game: no setting gets through from checkpoint %d\n", depth);
    std::_Exit(kLostStatus);
}

// The game has been saved: keep its replay and what it must reach.
void finish() {
    if (!lastGameOutcome.cleared) giveUp("the game was not cleared");
    if (rec.stages != std::vector<int32_t>{0, 3, 1, 2, 4}) giveUp("the stages did not follow the flow");
    if (rec.pausesTaken < 7) giveUp("not every pause was taken");
    int32_t place = -1;
    for (int32_t p = 0; p < 5; ++p) {
        if (std::string(scores.scoreTable[p].dateText) == scores.currentEntry.dateText) place = p;
    }
    if (place < 0) giveUp("the game is not in the score table");
    char path[64];
    replayPathFor(scores.currentEntry.dateText, path);
    fs::create_directories(rec.outDir);
    fs::copy_file(path, fs::path(rec.outDir) / "whole_game.am", fs::copy_options::overwrite_existing);
    std::ofstream out(fs::path(rec.outDir) / "whole_game.txt");
    out << "records=" << scores.scoreTable[place].recordCount << "\n"
        << "frames=" << lastGameOutcome.frames << " score=" << lastGameOutcome.score
        << " stage=" << lastGameOutcome.stage << " outcome=cleared\n";
    std::printf("recorded: %d records, frames=%u score=%d, %d pauses\n", scores.scoreTable[place].recordCount,
                lastGameOutcome.frames, lastGameOutcome.score, rec.pausesTaken);
}

void playFrame() {
    const int32_t stage = guardedGet(play.stageNumber);
    if (play.playerDown) lostIn(stage);
    if (rec.stages.empty() || rec.stages.back() != stage) rec.stages.push_back(stage);
    if (++rec.playFrames % kCheckpointFrames == 0) checkpoint();
    carefulPlayer();
    if (std::getenv("WHOLE_GAME_TRACE")) {
        char line[200];
        std::snprintf(line, sizeof line,
                      "  p(%.1f,%.1f) v(%.2f,%.2f) view(%.0f,%.0f) keys L%d R%d Z%d btn %d%d%d enemies %zu",
                      play.playerX, play.playerY, play.playerVelX, play.playerVelY, view.scrollX, view.scrollY,
                      IsKeyDown(KEY_LEFT), IsKeyDown(KEY_RIGHT), IsKeyDown(KEY_Z), input.buttonState[1],
                      input.buttonState[2], input.buttonState[4], enemiesInPlay().size());
        recentFrames.push_back(line);
        if (recentFrames.size() > 400) recentFrames.erase(recentFrames.begin());
    }

    if (std::getenv("WHOLE_GAME_TRACE") && frameState.playFrameCounter % 50 == 0) {
        std::fprintf(stderr, "  frame %u stage %d player (%.0f, %.0f) view (%.0f, %.0f) pauses %d\n",
                     frameState.playFrameCounter, stage, play.playerX, play.playerY, view.scrollX, view.scrollY,
                     rec.pausesTaken);
    }
    if (anyActor(sniper) && ++rec.sniperFrames == 40) return requestPause(false);
    if (anyActor(phantomSatellite) && ++rec.satelliteFrames == 100) return requestPause(false);
    // The last frame of the first stage change's flash: the pause spans the
    // frame on which the next stage loads.
    if (stage == 0 && play.flashLevel == 246 && !rec.pausedStageFlash) {
        rec.pausedStageFlash = true;
        return requestPause(false);
    }
    if (stage == 3 && play.flashLevel > 120 && !rec.pausedGuardianFlash) {
        rec.pausedGuardianFlash = true;
        return requestPause(false);
    }
    if (stage == 4 && play.flashLevel > 200 && !rec.pausedPhantomFlash) {
        rec.pausedPhantomFlash = true;
        return requestPause(false);
    }
}

void scriptFrame(uint32_t presented, void*) {
    if (presented > kFrameLimit) giveUp("the game took too long");
    if (frameState.paused) {
        // Resume with Z on the first item, or go down to the title item.
        rec.pauseFrames += 1;
        HeadlessReleaseAllKeys();
        if (rec.pauseToTitle) {
            if (rec.pauseFrames == 8) HeadlessSetKey(KEY_DOWN, true);
            if (rec.pauseFrames == 14) HeadlessSetKey(KEY_Z, true);
        } else if (rec.pauseFrames == 20) {
            HeadlessSetKey(KEY_Z, true);
        }
        return;
    }
    // Z that closed the pause menu counts for the game only once let go: let
    // go of it for one frame after every pause.
    const bool justResumed = rec.pauseFrames > 0;
    rec.pauseFrames = 0;
    if (justResumed) {
        HeadlessReleaseAllKeys();
        return;
    }
    if (!input.recording) {
        if (rec.gameStarted) {
            finish();
            HeadlessCloseWindow();  // the program ends through its own shutdown
            return;
        }
        // Title, menu and information pages: a tap on Z every tenth frame.
        HeadlessReleaseAllKeys();
        if (presented % 10 == 0) HeadlessSetKey(KEY_Z, true);
        return;
    }
    rec.gameStarted = true;
    if (play.gameCleared) {
        HeadlessReleaseAllKeys();
        rec.rollFrames += 1;
        if (rec.rollFrames == 90) requestPause(false);
        if (rec.rollFrames == 400) requestPause(true);  // the roll is skipped
        return;
    }
    if (!rec.playStarted && play.bannerIndex == -1) {
        // The opening scene: a tap on Z every twelfth frame.
        HeadlessReleaseAllKeys();
        if (presented % 12 == 0) HeadlessSetKey(KEY_Z, true);
        return;
    }
    rec.playStarted = true;
    playFrame();
}

[[noreturn]] void recordOnce(const std::string& gameDir) {
    if (chdir(gameDir.c_str()) != 0) giveUp("cannot enter the game directory");
    fs::remove_all("data/sd");
    fs::create_directories("data/sd");
    HeadlessSetSkipDrawing(true);
    HeadlessSetFrameHook(scriptFrame, nullptr);
    runMainLoop();
}
}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: record_whole_game GAME_DIR OUT_DIR\n");
        return 2;
    }
    rec.outDir = fs::absolute(argv[2]).string();
    const fs::path expected = fs::path(rec.outDir) / "whole_game.txt";
    fs::remove(expected);
    const pid_t child = fork();
    if (child == 0) recordOnce(argv[1]);
    int status = 0;
    waitpid(child, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 && fs::exists(expected) ? 0 : 1;
}

