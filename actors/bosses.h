// The two bosses: the jumper (code 'X') and the phantom (code 'Y') with its
// three satellites. Their choices draw from gameRandom so replays repeat them.
#pragma once

#include <cstdint>

struct BossRecord {
    int32_t state;
    int32_t timer;  // -1 after a state change, so the next frame counts 0
    float x, y;
    float vx, vy;
    float tvx, tvy;
};
static_assert(sizeof(BossRecord) == 8 * 4);

struct SatelliteRecord {
    int32_t boss;  // handle of its phantom (see phantomOfHandle)
    int32_t index;  // 0..2
    uint32_t spawnFrame;
    float x, y;
    float vx, vy;
    float tvx, tvy;
};
static_assert(sizeof(SatelliteRecord) == 9 * 4);

bool bossJumper(void* record);
bool bossPhantom(void* record);
bool phantomSatellite(void* record);

// The phantom a satellite's handle names, or null once that phantom's record
// is no longer in actorList.
const BossRecord* phantomOfHandle(int32_t handle);
