// The play state of the running game (the player, the drift, the stage,
// lives, the boss bar, the flash, the clear) and the handles of its play
// resources.
#pragma once

#include <cstdint>

#include "spine/guarded_int.h"

// ---- Play state ----------------------------------------------------------
// Everything one game changes as it plays.
struct PlayState {
    float playerX, playerY;
    float playerVelX, playerVelY;
    float scrollDriftX, scrollDriftY;
    GuardedInt stageNumber;
    GuardedInt lives;
    GuardedInt bossLife;  // -1: no boss bar
    float bossLifeShown = -1.0f;
    int32_t scoreShown;
    int32_t flashLevel;
    bool clearActorsRequest;
    bool playerDown;
    bool gameCleared;
    int32_t hitCooldown;
};
extern PlayState play;

// ---- Play resources ------------------------------------------------------
// The handles of the pictures and sounds one game loads; -1 is "no handle".
struct PlayResources {
    int32_t charaSheet = -1;
    int32_t playerCells[13] = {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1};
    int32_t livesIconCells[3] = {-1, -1, -1};
    int32_t blockSheet = -1;
    int32_t blockCells[51] = {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1,
                              -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1,
                              -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1};
    int32_t enemySheet = -1;
    int32_t enemyImages[30] = {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1,
                               -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1};
    int32_t effectSheet = -1;
    int32_t scoreDigitCells[10] = {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1};  // HUD digits 44x50
    int32_t popupDigitCells[10] = {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1};  // popup digits 15x20
    int32_t sparkleCell = -1;  // 30x30
    int32_t tipSheet = -1;
    int32_t bannerStrips[13] = {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1};
    int32_t playSounds[10] = {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1};  // a PlaySound each
};
extern PlayResources playRes;
