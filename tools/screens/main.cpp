// torvane-screens [OUTDIR]: plays the game's real screens headless and writes
// a picture of each as a PNG into OUTDIR (default "screens"). Run it from a
// game directory that holds data/res.am or data/res. The title menu, the
// information page, the prologue, every stage, both bosses, the pause menu,
// the staff roll, the music room, the options page and the joypad
// configuration screen are reached the way a player reaches them, with keys
// scripted per presented frame; only the jump to a later stage (loadStage
// from the frame hook once the prologue is over) and the staff roll (called
// directly) take a short cut.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "gameplay/block_field.h"
#include "gameplay/play_loop.h"
#include "gameplay/play_state.h"
#include "gameplay/stage_files.h"
#include "gameplay/stage_loader.h"
#include "gameplay/view.h"
#include "kit/kit.h"
#include "kit/kit_headless.h"
#include "records/scores.h"
#include "shell/configuration.h"
#include "shell/options_screen.h"
#include "shell/startup.h"
#include "shell/title_menu.h"
#include "spine/audio.h"
#include "spine/frame_service.h"
#include "spine/guarded_int.h"
#include "story/music_room.h"
#include "story/staff_roll.h"

namespace {

std::string outDir = "screens";
int written = 0;

void shoot(const std::string& name, const std::string& what) {
    std::string path = outDir + "/" + name + ".png";
    if (HeadlessWritePng(path.c_str()) == 0) {
        written += 1;
        std::printf("%s: %s\n", path.c_str(), what.c_str());
    } else {
        std::printf("%s: could not be written\n", path.c_str());
    }
    std::fflush(stdout);
}

// The running script: called once per presented frame with the number of
// frames presented since it was installed (1 for the first); it sets the keys
// that frame's input capture reads.
std::function<void(uint32_t)> script;
uint32_t scriptBase;

void frameHook(uint32_t presented, void*) {
    HeadlessReleaseAllKeys();
    if (script) script(presented - scriptBase);
}

void runScripted(std::function<void(uint32_t)> s, const std::function<void()>& screen) {
    script = std::move(s);
    scriptBase = HeadlessPresentedFrames();
    screen();
    script = nullptr;
    HeadlessReleaseAllKeys();
    frameState.returnToTitle = false;
    frameState.stopPlayback = false;
}

// Keeps the drifter near the middle of the view, and away from walls ahead,
// the way a cautious player would.
void steerTowardView() {
    float wantX = std::clamp((view.scrollX - play.playerX) * 0.05f, -3.0f, 3.0f) + play.scrollDriftX;
    float wantY = std::clamp((view.scrollY + 20 - play.playerY) * 0.05f, -3.0f, 3.0f) + play.scrollDriftY;
    int32_t col = static_cast<int32_t>(std::floor(play.playerX / 96)),
            row = static_cast<int32_t>(std::floor(play.playerY / 96));
    if (wantX > 0 && isSolidBlock(col + 1, row)) wantY = -2.5f;  // a wall ahead: rise over it
    if (wantX < 0 && isSolidBlock(col - 1, row)) wantY = -2.5f;
    if (play.playerVelX < wantX - 0.2f) HeadlessSetKey(KEY_RIGHT, true);
    else if (play.playerVelX > wantX + 0.2f) HeadlessSetKey(KEY_LEFT, true);
    if (play.playerVelY > wantY) HeadlessSetKey(KEY_Z, true);
}

// Puts a drifter that strays far from the middle of the view back into the
// free cell nearest to it, so that a long run reaches the later parts of a
// stage for its picture.
void holdInsideView() {
    if (std::fabs(play.playerX - view.scrollX) < 200 && std::fabs(play.playerY - view.scrollY) < 150) return;
    int32_t c0 = static_cast<int32_t>(std::floor(view.scrollX / 96)),
            r0 = static_cast<int32_t>(std::floor(view.scrollY / 96));
    for (int32_t d = 0; d < 3; ++d)
        for (int32_t dr = -d; dr <= d; ++dr)
            for (int32_t dc = -d; dc <= d; ++dc) {
                if (isSolidBlock(c0 + dc, r0 + dr)) continue;
                play.playerX = (c0 + dc) * 96 + 48.0f;
                play.playerY = (r0 + dr) * 96 + 48.0f;
                play.playerVelX = play.playerVelY = 0;
                return;
            }
}

// The prologue is over once the stage schedule has been dispatched.
bool playing() { return world.stageSchedule && world.stageSchedule->scheduleFrame > 0; }

void title() {
    // The prompt shows after the fade-in; Z opens the menu box, which is
    // fully open some 27 frames later; a second Z starts a game.
    runScripted(
        [](uint32_t f) {
            if (f == 25) shoot("01_title_prompt", "title picture with the blinking prompt");
            if (f == 50) HeadlessSetKey(KEY_Z, true);
            if (f == 58) shoot("02_title_opening", "title menu box opening");
            if (f == 90) shoot("02_title_menu", "title menu open, cursor on the first item");
            if (f == 94) HeadlessSetKey(KEY_Z, true);
        },
        [] {
            int32_t result = runTitleMenu();
            std::printf("title menu returned %d\n", result);
        });
    runScripted(
        [](uint32_t f) {
            if (f == 20) shoot("03_info_howto", "first information page (controls)");
            if (f == 22) HeadlessSetKey(KEY_Z, true);
            if (f == 40) shoot("04_info_purpose", "second information page (aim)");
            if (f == 42) HeadlessSetKey(KEY_Z, true);
        },
        showInfoPages);
}

// One game: the prologue (Z every 45 frames), then stage n in play.
// `shots` says what to capture and when, counted in frames since play began;
// the run ends by the pause menu's return to the title when `viaPause`.
struct StageShots {
    int32_t stage;
    std::vector<int32_t> shotFrames;  // stage in play, ascending
    int32_t bossShotWait;  // frames after the boss appeared, -1 no boss shot
    bool prologue;         // capture the prologue on the way
    bool viaPause;         // leave through the pause menu (and capture it)
    bool hold = false;     // keep the drifter inside the view (holdInsideView)
};

void playStage(const StageShots& s) {
    struct State {
        int32_t playFrame = -1;  // frames presented since play began
        int32_t bossFrame = -1;
        int32_t endFrame = -1;
        bool lostReported = false;
    };
    auto state = std::make_shared<State>();
    runScripted(
        [s, state](uint32_t f) {
            State& st = *state;
            if (st.playFrame < 0) {
                if (playing()) {
                    st.playFrame = 0;
                    if (s.stage != 0) loadStage(s.stage);
                    std::printf("stage %d: play began at presented frame %u\n", s.stage, f);
                } else {
                    if (f % 45 == 0) HeadlessSetKey(KEY_Z, true);
                    if (s.prologue && f == 80) shoot("05_prologue", "prologue: picture and a message line");
                    if (s.prologue && f == 170) shoot("06_prologue_later", "prologue: a later picture and line");
                    if (f > 3000) frameState.returnToTitle = true;  // a prologue that never ends
                    return;
                }
            }
            int32_t p = st.playFrame++;
            if (!frameState.paused) steerTowardView();
            if (!frameState.paused && s.hold && !play.playerDown) holdInsideView();
            if (play.playerDown && !st.lostReported) {
                st.lostReported = true;
                std::printf("stage %d: the drifter was lost at play frame %d\n", s.stage, p);
            }
            if (st.bossFrame < 0 && guardedGet(play.bossLife) == 1000) {
                st.bossFrame = p;
                std::printf("stage %d: boss appeared at play frame %d\n", s.stage, p);
            }
            char name[64];
            for (int32_t shot : s.shotFrames) {
                if (p != shot) continue;
                std::snprintf(name, sizeof name, "1%d_stage%d_f%04d", s.stage, s.stage, shot);
                shoot(name, "stage " + std::to_string(s.stage) + " in play (stage number now " +
                                std::to_string(guardedGet(play.stageNumber)) + ", score " +
                                std::to_string(guardedGet(score)) + ")");
                if (s.bossShotWait < 0 && shot == s.shotFrames.back()) st.endFrame = p + 1;
            }
            if (s.bossShotWait >= 0 && st.bossFrame >= 0 && p == st.bossFrame + s.bossShotWait) {
                std::snprintf(name, sizeof name, "2%d_boss_stage%d", s.stage, s.stage);
                shoot(name, "boss of stage " + std::to_string(s.stage) + ", " + std::to_string(s.bossShotWait) +
                                " frames after it appeared (boss life " + std::to_string(guardedGet(play.bossLife)) +
                                ")");
                st.endFrame = p + 1;
            }
            if (p > s.shotFrames.back() + 3000) st.endFrame = p;  // no boss came
            if (st.endFrame >= 0 && p >= st.endFrame) {
                if (!s.viaPause) {
                    frameState.returnToTitle = true;
                    return;
                }
                // Escape opens the pause menu; capture it open, then choose
                // "return to title".
                int32_t q = p - st.endFrame;
                if (q == 0) HeadlessSetKey(KEY_ESCAPE, true);
                if (q == 12) shoot("30_pause_menu", "pause menu over stage " + std::to_string(s.stage));
                if (q == 14) HeadlessSetKey(KEY_DOWN, true);
                if (q == 18) HeadlessSetKey(KEY_Z, true);
                if (q > 60) frameState.returnToTitle = true;
            }
        },
        runGame);
}

void staffRoll() {
    stopMusic();
    // 66 fade-in frames, the hold (60 in roll.txt), then the scroll.
    runScripted(
        [](uint32_t f) {
            if (f == 66 + 60 + 450) shoot("40_staff_roll", "staff roll, early in the scroll");
            if (f == 66 + 60 + 1300) shoot("41_staff_roll_later", "staff roll, later in the scroll");
            if (f > 66 + 60 + 1300) frameState.returnToTitle = true;
        },
        runStaffRoll);
}

void musicRoom() {
    runScripted(
        [](uint32_t f) {
            if (f == 25) HeadlessSetKey(KEY_DOWN, true);
            if (f == 60) shoot("50_music_room", "music room, second track selected");
            if (f == 62) HeadlessSetKey(KEY_X, true);
            if (f > 120) frameState.returnToTitle = true;
        },
        runMusicRoom);
}

void optionsPage() {
    // Down to the effects volume, two steps down, then the window scale.
    runScripted(
        [](uint32_t f) {
            if (f == 20) HeadlessSetKey(KEY_DOWN, true);
            if (f == 24 || f == 28) HeadlessSetKey(KEY_LEFT, true);
            if (f == 40) shoot("60_options", "options page, effects volume lowered");
            if (f == 42) HeadlessSetKey(KEY_X, true);
            if (f > 120) frameState.returnToTitle = true;
        },
        runOptionsScreen);
}

void padConfiguration() {
    runScripted(
        [](uint32_t f) {
            if (f == 20) shoot("70_pad_configuration", "joypad configuration screen");
            if (f > 30) frameState.returnToTitle = true;
        },
        runConfigurationScreen);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc > 1) outDir = argv[1];
    if (argc > 2 || outDir.rfind("-", 0) == 0) {
        std::fprintf(stderr, "usage: torvane-screens [OUTDIR]  (run from a game directory)\n");
        return 2;
    }
    std::filesystem::create_directories(outDir);
    std::filesystem::create_directories("data/sd");
    HeadlessSetFrameHook(frameHook, nullptr);
    std::printf("starting the game; a missing or mismatched data marker ends it here\n");
    std::fflush(stdout);
    initGame(1.0f);

    title();
    playStage({0, {200, 500, 720, 1000}, -1, true, false});
    playStage({1, {103, 345, 700}, -1, false, true});
    playStage({2, {103, 480, 720, 2103, 2400}, -1, false, false, true});
    playStage({3, {60}, 120, false, false});
    playStage({4, {60}, 150, false, false});
    staffRoll();
    musicRoom();
    optionsPage();
    padConfiguration();

    std::printf("%d pictures written to %s\n", written, outDir.c_str());
    std::fflush(stdout);
    shutdownGame();
}
