// The stage schedule's dispatcher: a table of the one-letter codes, each
// with its actor's behaviour, its placement rule (the right or left edge of
// the view on a tile row, or above or below it on a tile column) and its
// foot offset, so that a ground enemy's feet stand just above the floor;
// enemy spawns play the spawn sound.
#include "actors/spawn_dispatch.h"

#include "actors/actor_system.h"
#include "actors/bosses.h"
#include "actors/flying_enemies.h"
#include "actors/ground_enemies.h"
#include "actors/motion.h"
#include "actors/stage_events.h"
#include "gameplay/play_resources.h"
#include "gameplay/play_state.h"
#include "gameplay/view.h"
#include "spine/frame_service.h"
#include "spine/guarded_int.h"
#include "spine/record_list.h"

namespace {

struct Place {
    float x, y;
};

// p1 is a tile row for the edges and a tile column from above or below;
// k is the kind's foot offset.
Place rightEdge(int32_t p1, float k) {
    return {view.scrollX + 320 + 64, static_cast<float>(p1) * 96 + 96 - k - 0.001f};
}
Place leftEdge(int32_t p1, float k) {
    return {view.scrollX - 320 - 64, static_cast<float>(p1) * 96 + 96 - k - 0.001f};
}
Place fromAbove(int32_t p1, float k) {
    return {static_cast<float>(p1) * 96 + 48, view.scrollY - 240 - k - 0.001f};
}
Place fromBelow(int32_t p1, float k) {
    return {static_cast<float>(p1) * 96 + 48, view.scrollY + 240 + 96 - k - 0.001f};
}

constexpr float kBossX = 912.0f;
constexpr float kBossY = 442.999f;

// Where a code's actor enters, from its first parameter p0 (the second, p1,
// is the tile row or column).
enum PlacementRule {
    Unplaced,           // bosses and stage events
    RightEdgeAlways,
    AboveIfOne,         // p0 1: from above, else the right edge
    AboveOrBelow,       // p0 1: from above, 3: from below, else the right edge
    RightIfZero,        // p0 0: the right edge, else the left edge
};

Place placeBy(PlacementRule rule, int32_t p0, int32_t p1, float k) {
    switch (rule) {
        case AboveIfOne: return p0 == 1 ? fromAbove(p1, k) : rightEdge(p1, k);
        case AboveOrBelow: return p0 == 1 ? fromAbove(p1, k) : p0 == 3 ? fromBelow(p1, k) : rightEdge(p1, k);
        case RightIfZero: return p0 == 0 ? rightEdge(p1, k) : leftEdge(p1, k);
        case RightEdgeAlways: return rightEdge(p1, k);
        case Unplaced: break;
    }
    return {0, 0};
}

// A dart or rebounder launched at speed 4 along angle a.
LauncherRecord launcher(int32_t variant, Place at, float a) {
    float vx = 4 * cosDegF(a);
    float vy = 4 * sinDegF(a);
    return {variant, 0, at.x, at.y, vx, vy, vx, vy};
}

void spawnBoss(ActorBehaviour behaviour, int32_t state) {
    BossRecord boss{state, -1, kBossX, kBossY, 0, 0, 0, state == JumperStand ? 4.0f : 0.0f};
    spawnActor(*world.actorList, behaviour, boss);
    guardedSet(play.bossLife, 1000);
    play.bossLifeShown = 0;
}

// Makes the actor's record and spawns it with the code's behaviour.
using SpawnMaker = void (*)(RecordList& list, ActorBehaviour behaviour, Place at, int32_t p0, int32_t p1);

struct SpawnCode {
    char code;
    ActorBehaviour behaviour;
    PlacementRule placement;
    float footOffset;  // how far above its place the actor's feet stand
    bool enemy;        // plays the spawn sound
    SpawnMaker make;
};

uint32_t playFrame() { return frameState.playFrameCounter; }

const SpawnCode kSpawnCodes[] = {
    {'B', walker, AboveIfOne, 37, true,
     [](RecordList& l, ActorBehaviour b, Place at, int32_t p0, int32_t) {
         spawnActor(l, b, GroundEnemyRecord{p0, at.x, at.y, -1, 0});
     }},
    {'C', hopper, AboveOrBelow, 36, true,
     [](RecordList& l, ActorBehaviour b, Place at, int32_t p0, int32_t) {
         spawnActor(l, b, GroundEnemyRecord{p0, at.x, at.y, 0, 0});
     }},
    {'D', floater, AboveIfOne, 36, true,
     [](RecordList& l, ActorBehaviour b, Place at, int32_t p0, int32_t) {
         spawnActor(l, b, FlyerRecord{p0, at.x, at.y, -2, 0});
     }},
    {'F', glider, RightIfZero, 25, true,
     [](RecordList& l, ActorBehaviour b, Place at, int32_t p0, int32_t) {
         spawnActor(l, b, FlyerRecord{p0, at.x, at.y, p0 < 2 ? -2.0f : 2.0f, 0});
     }},
    {'G', buoy, RightEdgeAlways, 37, true,
     [](RecordList& l, ActorBehaviour b, Place at, int32_t p0, int32_t) {
         spawnActor(l, b, FlyerRecord{p0, at.x, at.y, 0, 0});
     }},
    {'H', gunner, RightEdgeAlways, 37, true,
     [](RecordList& l, ActorBehaviour b, Place at, int32_t p0, int32_t) {
         spawnActor(l, b, AgedFlyerRecord{p0, playFrame(), at.x, at.y, -2, 0});
     }},
    {'K', rebounder, RightEdgeAlways, 37, true,
     [](RecordList& l, ActorBehaviour b, Place at, int32_t p0, int32_t) {
         spawnActor(l, b, launcher(p0, at, atan2Deg(view.scrollX - at.x, view.scrollY - at.y)));
     }},
    {'L', sniper, RightEdgeAlways, 37, true,
     [](RecordList& l, ActorBehaviour b, Place at, int32_t p0, int32_t) {
         spawnActor(l, b, AgedFlyerRecord{p0, playFrame(), at.x, at.y, -2, 0});
     }},
    {'M', stalker, RightEdgeAlways, 37, true,
     [](RecordList& l, ActorBehaviour b, Place at, int32_t p0, int32_t) {
         spawnActor(l, b, StalkerRecord{p0, playFrame(), at.x, at.y, -2, 0, -2});
     }},
    {'O', bobber, RightEdgeAlways, 37, true,
     [](RecordList& l, ActorBehaviour b, Place at, int32_t p0, int32_t) {
         spawnActor(l, b, AgedFlyerRecord{p0, playFrame(), at.x, at.y, 0, 0});
     }},
    {'S', boulder, RightEdgeAlways, 37, true,
     [](RecordList& l, ActorBehaviour b, Place at, int32_t p0, int32_t) {
         spawnActor(l, b, GroundEnemyRecord{p0, at.x, at.y, 0, 0});
     }},
    {'T', dart, RightEdgeAlways, 37, true,
     [](RecordList& l, ActorBehaviour b, Place at, int32_t p0, int32_t) {
         spawnActor(l, b, launcher(p0, at, atan2Deg(play.playerX - at.x, play.playerY - at.y)));
     }},
    {'U', homer, RightEdgeAlways, 37, true,
     [](RecordList& l, ActorBehaviour b, Place at, int32_t p0, int32_t) {
         spawnActor(l, b, FlyerRecord{p0, at.x, at.y, 0, 0});
     }},
    {'W', magnet, RightEdgeAlways, 37, true,
     [](RecordList& l, ActorBehaviour b, Place at, int32_t p0, int32_t) {
         spawnActor(l, b, FlyerRecord{p0, at.x, at.y, 0, 0});
     }},
    {'X', bossJumper, Unplaced, 0, false,
     [](RecordList&, ActorBehaviour b, Place, int32_t, int32_t) { spawnBoss(b, JumperStand); }},
    {'Y', bossPhantom, Unplaced, 0, false,
     [](RecordList&, ActorBehaviour b, Place, int32_t, int32_t) { spawnBoss(b, PhantomSummon); }},
    {'b', backgroundEvent, Unplaced, 0, false,
     [](RecordList& l, ActorBehaviour b, Place, int32_t p0, int32_t) {
         spawnActor(l, b, BackgroundEventRecord{p0});
     }},
    {'e', transitionEvent, Unplaced, 0, false,
     [](RecordList& l, ActorBehaviour b, Place, int32_t p0, int32_t) {
         spawnActor(l, b, TransitionEventRecord{p0, playFrame()});
     }},
    {'m', musicEvent, Unplaced, 0, false,
     [](RecordList& l, ActorBehaviour b, Place, int32_t p0, int32_t) { spawnActor(l, b, MusicEventRecord{p0}); }},
    {'s', driftEvent, Unplaced, 0, false,
     [](RecordList& l, ActorBehaviour b, Place, int32_t p0, int32_t p1) {
         spawnActor(l, b, DriftEventRecord{static_cast<float>(p0) / 10, static_cast<float>(p1) / 10});
     }},
    {'t', bannerEvent, Unplaced, 0, false,
     [](RecordList& l, ActorBehaviour b, Place, int32_t p0, int32_t) { spawnActor(l, b, BannerEventRecord{p0}); }},
};

}  // namespace

void dispatchSpawnCode(char code, int32_t paramCount, const int32_t* params) {
    if (!world.actorList) return;  // no game is running
    const int32_t p0 = paramCount > 0 ? params[0] : 0;
    const int32_t p1 = paramCount > 1 ? params[1] : 0;
    for (const SpawnCode& entry : kSpawnCodes) {
        if (entry.code != code) continue;
        const Place at = placeBy(entry.placement, p0, p1, entry.footOffset);
        entry.make(*world.actorList, entry.behaviour, at, p0, p1);
        if (entry.enemy) playSoundEffect(SoundSpawn);
        return;
    }
    // an unknown code spawns nothing
}
