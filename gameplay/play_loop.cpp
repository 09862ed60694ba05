// One game from the opening scene to its end (playGame, endGame, runGame),
// and the play frame its loop runs, in its fixed order.
#include "gameplay/play_loop.h"

#include "actors/actor_system.h"
#include "actors/motion.h"
#include "actors/player.h"
#include "gameplay/backgrounds.h"
#include "gameplay/block_field.h"
#include "gameplay/hud.h"
#include "gameplay/play_resources.h"
#include "gameplay/play_state.h"
#include "gameplay/preparation.h"
#include "gameplay/stage_files.h"
#include "gameplay/stage_loader.h"
#include "gameplay/state_checks.h"
#include "gameplay/view.h"
#include "kit/kit.h"
#include "records/reached_stages.h"
#include "records/replay.h"
#include "records/scores.h"
#include "spine/audio.h"
#include "spine/frame_service.h"
#include "spine/guarded_int.h"
#include "spine/input.h"
#include "spine/presentation.h"
#include "spine/record_list.h"
#include "story/novel.h"
#include "story/staff_roll.h"

int32_t respawnStage(int32_t lostIn) {
    switch (lostIn) {
        case 0: return 1;
        case 1: return 2;
        case 3: return 1;
        default: return 4;
    }
}

bool respawnShowsBanner(int32_t lostIn) { return lostIn == 0 || lostIn == 1 || lostIn == 3; }


namespace {
void (*betweenPlayFrames)() = nullptr;
bool (*playEndLook)() = nullptr;

// A stage reached in a real game (played live, not practice) is kept for
// practice; the file is written only the first time a stage is reached.
void noteStageReached() {
    if (!input.recording || play.practiceStage >= 0 || gameRecord.takeOverFrame != 0) return;
    markStageReached(lastLoadedStage());
}

// The loss sequence once the wipe has run: a life, then respawn or game over.
// False when the game is over.
bool finishLoss() {
    int32_t left = guardedGet(play.lives) - 1;
    guardedSet(play.lives, left);
    if (left < 0) return false;
    int32_t lostIn = guardedGet(play.stageNumber);
    loadStage(respawnStage(lostIn));
    if (respawnShowsBanner(lostIn)) showBanner(1);
    startTransition(TransitionFadeIn, 32, 255, 255, 255);
    return true;
}
}  // namespace

bool runPlayFrame() {
    runFrameServiceSteps();
    stepCamera();
    drawBackgrounds();
    drawBlocks();
    if (world.stageSchedule) {
        dispatchStageEvents(*world.stageSchedule);
        prepareUpcomingEvents(*world.stageSchedule);
    }
    if (play.hitCooldown > 0) play.hitCooldown -= 1;
    if (world.actorList) updateActors(*world.actorList);
    if (play.clearActorsRequest) {
        if (world.actorList) clearList(*world.actorList);
        play.clearActorsRequest = false;
    }
    drawFlash();
    if (!play.playerDown) {
        updatePlayer();
        drawPlayer();
    } else if (!isTransitionRunning()) {
        if (!finishLoss()) return false;
    }
    drawBanner();
    drawHud();
    view.scrollX = view.scrollX + play.scrollDriftX;
    view.scrollY = view.scrollY + play.scrollDriftY;
    if (play.gameCleared) {
        drawColourBox(255, 255, 255, 0, 0, 640, 480, flashOpacity(255), 1);
        return false;
    }
    return true;
}

void setBetweenPlayFrames(void (*hook)()) { betweenPlayFrames = hook; }
void setPlayEndLook(bool (*look)()) { playEndLook = look; }

GameOutcome playGame() {
    const bool practice = play.practiceStage >= 0 && play.practiceStage < kStageCount;
    loadPlayResources();
    loadStage(practice ? play.practiceStage : 0);
    beginGameRecord();
    // Recorded or played back, the game draws from the replay's seed.
    play.gameRandomState = static_cast<uint32_t>(gameRecord.replaySeed);
    beginStateChecks(frameState.playFrameCounter);
    if (!practice) {
        playMusic("data/res/game/bgmnov.ogg");
        NoteFrameEvent("screen opening scene");
        runNovelScene();
    }
    NoteFrameEvent("screen play");
    startTransition(TransitionWipeFrom, 32, 0, 0, 0);
    if (!practice || play.practiceStage == 0) showBanner(0);
    noteStageReached();
    while (!frameState.returnToTitle && !frameState.stopPlayback) {
        if (betweenPlayFrames) {
            betweenPlayFrames();
            if (frameState.returnToTitle || frameState.stopPlayback) break;
        }
        const bool going = runPlayFrame();
        afterPlayFrame(going);
        if (!going) {
            if (playEndLook && playEndLook()) continue;
            break;
        }
        noteStageReached();
    }
    if (IsSoundPlaying(playRes.playSounds[SoundLift]) == 1) HaltSound(playRes.playSounds[SoundLift]);
    // What play reached, before the staff roll: the roll's length follows the
    // closing track and the player may cut it short, so it counts for nothing.
    const GameOutcome outcome = {guardedGet(score), guardedGet(play.stageNumber), play.gameCleared,
                                 frameState.playFrameCounter - play.firstPlayFrame};
    if (play.gameCleared) {
        NoteFrameEvent("screen staff roll");
        runStaffRoll();
    }
    return outcome;
}

void endGame() {
    if (input.recording) discardRecording();
    releasePlayResources();
}

GameOutcome runGame() {
    const GameOutcome outcome = playGame();
    endGame();
    return outcome;
}
