// Flying enemies and their shots: ten kinds that fly through walls without
// gravity, and the enemy shot the gunner and the sniper fire.
#pragma once

#include <cstdint>

// floater, glider, buoy, homer and magnet.
struct FlyerRecord {
    int32_t variant;
    float x, y;
    float vx, vy;
};
static_assert(sizeof(FlyerRecord) == 5 * 4);

// gunner, sniper and bobber: they count their age from spawnFrame.
struct AgedFlyerRecord {
    int32_t variant;
    uint32_t spawnFrame;
    float x, y;
    float vx, vy;
};
static_assert(sizeof(AgedFlyerRecord) == 6 * 4);

// dart and rebounder: they fly along the launch vector (tvx, tvy).
struct LauncherRecord {
    int32_t variant;
    int32_t spare;
    float x, y;
    float vx, vy;
    float tvx, tvy;
};
static_assert(sizeof(LauncherRecord) == 8 * 4);

struct EnemyShotRecord {
    int32_t variant;  // 0 slow shot, 1 fast shot
    float x, y;
    float vx, vy;
};
static_assert(sizeof(EnemyShotRecord) == 5 * 4);

bool floater(void* record);
bool glider(void* record);
bool buoy(void* record);
bool homer(void* record);
bool magnet(void* record);
bool gunner(void* record);
bool sniper(void* record);
bool bobber(void* record);
bool dart(void* record);
bool rebounder(void* record);
bool enemyShot(void* record);

// Spawns an enemy shot at rest at (x, y) and plays the shot sound.
void spawnShot(int32_t variant, float x, float y);

// The pull a magnet at (dx, dy) from the player gives its velocity per frame
// (0 or less: out of reach).
float magnetPull(float dx, float dy);
