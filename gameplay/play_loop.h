// One game from the opening scene to its end: the play state, the play
// resources (pictures, cells and sound effects), and the play loop.
#pragma once

#include <cstdint>

#include "actors/motion.h"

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

// Sound effects "data/res/game/se00.ogg" .. "se09.ogg".
enum PlaySound : int32_t {
    SoundSpawn = 0,
    SoundActor = 1,
    SoundBump = 2,
    SoundHardBump = 3,
    SoundItemSmall = 4,
    SoundItemBig = 5,
    SoundLift = 6,
    SoundBanner = 7,
    SoundLost = 8,
    SoundActorBig = 9,
};
extern int32_t playSounds[10];
void playSoundEffect(int32_t which);  // StartSound(handle, 1, 1)

void runGame();
void loadPlayResources();
void releasePlayResources();

// One play frame of runGame's loop (frame service steps inline, drawing,
// schedule, actors, player or loss sequence, HUD, scroll). False when the
// game has ended in this frame (game over or cleared); the loop also ends
// on returnToTitle or stopPlayback.
bool runPlayFrame();
// The stage a survived loss continues in, and whether banner 1 is shown.
int32_t respawnStage(int32_t lostIn);
bool respawnShowsBanner(int32_t lostIn);
