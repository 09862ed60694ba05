// Stage events. Four act once and end in their first frame; the transition
// raises a white flash and then loads the next stage (from inside the actor
// pass, which ends with it) or marks the game as cleared.
#include "actors/stage_events.h"

#include <cstdio>

#include "gameplay/backgrounds.h"
#include "gameplay/hud.h"
#include "gameplay/play_state.h"
#include "gameplay/preparation.h"
#include "gameplay/stage_loader.h"
#include "spine/audio.h"
#include "spine/fade_steps.h"
#include "spine/frame_service.h"
#include "story/staff_roll.h"

bool driftEvent(void* record) {
    const DriftEventRecord& r = *static_cast<const DriftEventRecord*>(record);
    play.scrollDriftX = r.driftX;
    play.scrollDriftY = r.driftY;
    return true;
}

bool backgroundEvent(void* record) {
    setBackground(static_cast<const BackgroundEventRecord*>(record)->number);
    return true;
}

bool musicEvent(void* record) {
    char path[64];
    std::snprintf(path, sizeof path, "data/res/game/bgm%d.ogg",
                  static_cast<int>(static_cast<const MusicEventRecord*>(record)->track));
    playMusic(path);
    return true;
}

bool bannerEvent(void* record) {
    showBanner(static_cast<const BannerEventRecord*>(record)->banner);
    return true;
}

int32_t stageAfterTransition(int32_t kind) {
    constexpr int32_t kNext[5] = {3, 2, 4, 1, -1};
    return kind >= 0 && kind <= 4 ? kNext[kind] : -1;
}

bool transitionEvent(void* record) {
    const TransitionEventRecord& r = *static_cast<const TransitionEventRecord*>(record);
    // Copies: loadStage frees this record while the event runs.
    const int32_t kind = r.kind;
    const uint32_t age = frameState.playFrameCounter - r.spawnFrame;
    if (kind < 0 || kind > 4) return false;
    // While the flash rises, what comes after it is decoded in the background.
    if (age <= 1) {
        if (kind == 4) prepareStaffRoll();
        else prepareStageOpening(stageAfterTransition(kind));
    }

    const bool boss = kind >= 3;
    const uint32_t length = boss ? 60 : 30;
    if (age < length) play.flashLevel = static_cast<int32_t>(age * (boss ? kFadeStepOver60 : kFadeStepOver30));
    // The first frame whose age has reached the length acts, so nothing can
    // step over the exact frame and leave the stage unchanged.
    if (age < length) return false;

    switch (kind) {
        case 0:
            play.clearActorsRequest = true;
            play.flashLevel = 0;
            loadStage(stageAfterTransition(kind));
            startWhiteFadeIn(33);
            break;
        case 1:
            play.flashLevel = 0;
            play.clearActorsRequest = true;
            loadStage(stageAfterTransition(kind));
            showBanner(2);
            startTransition(TransitionWipeFrom, 33, 255, 255, 255);
            break;
        case 2:
            play.clearActorsRequest = true;
            play.flashLevel = 0;
            loadStage(stageAfterTransition(kind));
            startWhiteFadeIn(33);
            break;
        case 3:
            play.flashLevel = 0;
            play.clearActorsRequest = true;
            loadStage(stageAfterTransition(kind));
            showBanner(2);
            startWhiteFadeIn(33);
            break;
        case 4:
            play.flashLevel = 0;
            play.gameCleared = true;
            break;
    }
    return false;
}
