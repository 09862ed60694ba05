// The stage schedule's dispatcher: each one-letter code becomes an actor,
// placed at the right or left edge of the view (on a tile row) or above or
// below it (on a tile column) so that a ground enemy's feet stand just above
// the floor; enemy spawns play the spawn sound.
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

// A dart or rebounder launched at speed 4 along angle a.
LauncherRecord launcher(int32_t variant, Place at, float a) {
    float vx = 4 * cosDegF(a);
    float vy = 4 * sinDegF(a);
    return {variant, 0, at.x, at.y, vx, vy, vx, vy};
}

void spawnBoss(ActorBehaviour behaviour, int32_t state) {
    BossRecord boss{state, -1, kBossX, kBossY, 0, 0, 0, state == 0 ? 4.0f : 0.0f};
    spawnActor(*actorList, behaviour, boss);
    guardedSet(play.bossLife, 1000);
    play.bossLifeShown = 0;
}

}  // namespace

void dispatchSpawnCode(char code, int32_t paramCount, const int32_t* params) {
    if (!actorList) return;  // no game is running
    const int32_t p0 = paramCount > 0 ? params[0] : 0;
    const int32_t p1 = paramCount > 1 ? params[1] : 0;
    RecordList& list = *actorList;
    bool enemy = true;
    switch (code) {
        case 'B': {
            Place at = p0 == 1 ? fromAbove(p1, 37) : rightEdge(p1, 37);
            spawnActor(list, walker, GroundEnemyRecord{p0, at.x, at.y, -1, 0});
            break;
        }
        case 'C': {
            Place at = p0 == 1 ? fromAbove(p1, 36) : p0 == 3 ? fromBelow(p1, 36) : rightEdge(p1, 36);
            spawnActor(list, hopper, GroundEnemyRecord{p0, at.x, at.y, 0, 0});
            break;
        }
        case 'D': {
            Place at = p0 == 1 ? fromAbove(p1, 36) : rightEdge(p1, 36);
            spawnActor(list, floater, FlyerRecord{p0, at.x, at.y, -2, 0});
            break;
        }
        case 'F': {
            Place at = p0 == 0 ? rightEdge(p1, 25) : leftEdge(p1, 25);
            spawnActor(list, glider, FlyerRecord{p0, at.x, at.y, p0 < 2 ? -2.0f : 2.0f, 0});
            break;
        }
        case 'G': {
            Place at = rightEdge(p1, 37);
            spawnActor(list, buoy, FlyerRecord{p0, at.x, at.y, 0, 0});
            break;
        }
        case 'H': {
            Place at = rightEdge(p1, 37);
            spawnActor(list, gunner, AgedFlyerRecord{p0, frameState.playFrameCounter, at.x, at.y, -2, 0});
            break;
        }
        case 'K': {
            Place at = rightEdge(p1, 37);
            spawnActor(list, rebounder, launcher(p0, at, atan2Deg(view.scrollX - at.x, view.scrollY - at.y)));
            break;
        }
        case 'L': {
            Place at = rightEdge(p1, 37);
            spawnActor(list, sniper, AgedFlyerRecord{p0, frameState.playFrameCounter, at.x, at.y, -2, 0});
            break;
        }
        case 'M': {
            Place at = rightEdge(p1, 37);
            spawnActor(list, stalker, StalkerRecord{p0, frameState.playFrameCounter, at.x, at.y, -2, 0, -2});
            break;
        }
        case 'O': {
            Place at = rightEdge(p1, 37);
            spawnActor(list, bobber, AgedFlyerRecord{p0, frameState.playFrameCounter, at.x, at.y, 0, 0});
            break;
        }
        case 'S': {
            Place at = rightEdge(p1, 37);
            spawnActor(list, boulder, GroundEnemyRecord{p0, at.x, at.y, 0, 0});
            break;
        }
        case 'T': {
            Place at = rightEdge(p1, 37);
            spawnActor(list, dart, launcher(p0, at, atan2Deg(play.playerX - at.x, play.playerY - at.y)));
            break;
        }
        case 'U': {
            Place at = rightEdge(p1, 37);
            spawnActor(list, homer, FlyerRecord{p0, at.x, at.y, 0, 0});
            break;
        }
        case 'W': {
            Place at = rightEdge(p1, 37);
            spawnActor(list, magnet, FlyerRecord{p0, at.x, at.y, 0, 0});
            break;
        }
        case 'X':
            spawnBoss(bossJumper, 0);
            enemy = false;
            break;
        case 'Y':
            spawnBoss(bossPhantom, -1);
            enemy = false;
            break;
        case 'b':
            spawnActor(list, backgroundEvent, BackgroundEventRecord{p0});
            enemy = false;
            break;
        case 'e':
            spawnActor(list, transitionEvent, TransitionEventRecord{p0, frameState.playFrameCounter});
            enemy = false;
            break;
        case 'm':
            spawnActor(list, musicEvent, MusicEventRecord{p0});
            enemy = false;
            break;
        case 's':
            spawnActor(list, driftEvent,
                       DriftEventRecord{static_cast<float>(p0) / 10, static_cast<float>(p1) / 10});
            enemy = false;
            break;
        case 't':
            spawnActor(list, bannerEvent, BannerEventRecord{p0});
            enemy = false;
            break;
        default:
            return;  // an unknown code spawns nothing
    }
    if (enemy) playSoundEffect(SoundSpawn);
}
