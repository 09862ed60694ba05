// The play state of the running game (the player, the drift, the stage,
// lives, the boss bar, the flash, the clear) and the handles of its play
// resources.
#pragma once

#include <cstdint>

#include "spine/guarded_int.h"

struct BlockField;
struct BlockImageTable;
struct RecordList;
struct StageSchedule;

// ---- Play state ----------------------------------------------------------
// Everything one game changes as it plays (besides the view, the objects of
// `world` and the frame and input state of the spine).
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
    // frameState.playFrameCounter when the game began (its frames count from there).
    uint32_t firstPlayFrame;
    // A stage was loaded and the state check of its start is still to come
    // (gameplay/state_checks.cpp; the end of the play frame takes it).
    bool stageStartToCheck;

    // The game's own random generator (actors/motion.h, gameRandom).
    uint32_t gameRandomState;
    // The player's pose cycle (actors/player.cpp): a PlayerPose, the frames
    // in it, and the frames left before the idle pose turns.
    int32_t playerPose;
    int32_t poseTimer;
    GuardedInt poseCountdown;
    // The caption banner shown (-1: none) and its age in frames (gameplay/hud.cpp).
    int32_t bannerIndex = -1;
    int32_t bannerTimer = -1;
    // The stage a practice game starts from, or -1 for a whole game (set by
    // whoever starts the game, before playGame).
    int32_t practiceStage = -1;
    // The stage the last loadStage loaded (-1 before any).
    int32_t stageLoadedLast = -1;
    // Phantoms that have spawned satellites, by the address of their record
    // in world.actorList, and the slot the next one takes (actors/bosses.cpp).
    uintptr_t phantomSlots[16];
    int32_t nextPhantomSlot;
};
extern PlayState play;

// ---- The play field's objects --------------------------------------------
// What loadPlayResources allocates for one game and releasePlayResources
// frees: the actors, the block field as play changes it, the block picture
// table and the stage's spawn schedule (null outside a game).
struct PlayWorld {
    RecordList* actorList;
    BlockField* blockField;
    BlockImageTable* blockImageTable;
    StageSchedule* stageSchedule;
};
extern PlayWorld world;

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
