// The play state of the running game (the player, the drift, the stage,
// lives, the boss bar, the flash, the clear) and the handles of its play
// resources.
#pragma once

#include <cstdint>

#include "spine/guarded_int.h"

// ---- Play state ----------------------------------------------------------
extern float playerX, playerY;
extern float playerVelX, playerVelY;
extern float scrollDriftX, scrollDriftY;
extern GuardedInt stageNumber;
extern GuardedInt lives;
extern GuardedInt bossLife;  // -1: no boss bar
extern float bossLifeShown;
extern int32_t scoreShown;
extern int32_t flashLevel;
extern bool clearActorsRequest;
extern bool playerDown;
extern bool gameCleared;
extern int32_t hitCooldown;

// ---- Play resources ------------------------------------------------------
extern int32_t charaSheet;
extern int32_t playerCells[13];
extern int32_t livesIconCells[3];
extern int32_t blockSheet;
extern int32_t blockCells[51];
extern int32_t enemySheet;
extern int32_t enemyImages[30];
extern int32_t effectSheet;
extern int32_t scoreDigitCells[10];  // HUD digits 44x50
extern int32_t popupDigitCells[10];  // popup digits 15x20
extern int32_t sparkleCell;          // 30x30
extern int32_t tipSheet;
extern int32_t bannerStrips[13];

extern int32_t playSounds[10];  // a PlaySound each
