// Ground enemies: the walker, hopper, stalker and boulder. They fall under
// gravity, are held by walls and push the player by the bump rule.
#pragma once

#include <cstdint>

// walker, hopper and boulder.
struct GroundEnemyRecord {
    int32_t variant;
    float x, y;
    float vx, vy;
};
static_assert(sizeof(GroundEnemyRecord) == 5 * 4);

struct StalkerRecord {
    int32_t variant;
    uint32_t spawnFrame;
    float x, y;
    float vx, vy;
    float tvx;
};
static_assert(sizeof(StalkerRecord) == 7 * 4);

bool walker(void* record);
bool hopper(void* record);
bool stalker(void* record);
bool boulder(void* record);

// The walker's cell for a frame count: a four-phase walk over 48 frames.
int32_t walkerCell(uint32_t frame);
