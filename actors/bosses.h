// The two bosses: the jumper (code 'X') and the phantom (code 'Y') with its
// three satellites. Their choices draw from gameRandom so replays repeat them.
#pragma once

#include <cstdint>

// The jumper's fifteen states, in BossRecord::state.
enum JumperState : int32_t {
    JumperStand = 0,
    JumperCrouchToRun = 1,     // before running at the player
    JumperRun = 2,             // at the player
    JumperWindUp = 3,          // before a leap
    JumperRise = 4,
    JumperRiseStraight = 5,
    JumperTurn = 6,            // at the top
    JumperHover = 7,           // over the player
    JumperDive = 8,
    JumperRecover = 9,
    JumperHarass = 10,
    JumperCrouchToRunOff = 11,
    JumperRunOff = 12,
    JumperRunOn = 13,          // its run kept going (tvx kept)
    JumperSwerve = 14,
};

// The phantom's nine states, in BossRecord::state.
enum PhantomState : int32_t {
    PhantomSummon = -1,        // its first frame: the satellites
    PhantomFloat = 0,
    PhantomVanish = 1,         // then reappears elsewhere
    PhantomAppearBeside = 2,   // beside the player
    PhantomCharge = 3,
    PhantomDash = 4,           // along the aim of PhantomAppearAndAim
    PhantomRetreat = 5,
    PhantomPress = 6,
    PhantomAppearAndAim = 7,
};

struct BossRecord {
    int32_t state;  // a JumperState or a PhantomState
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
// is no longer in world.actorList.
const BossRecord* phantomOfHandle(int32_t handle);
