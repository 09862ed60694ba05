// Ground enemies: the walker, hopper, stalker and boulder. Each frame they
// steer (gravity pulls them toward a falling speed of 4), move against the
// walls, bump the player, draw themselves and leave once outside the view.
#include "actors/ground_enemies.h"

#include "actors/actor_system.h"
#include "actors/motion.h"
#include "actors/player.h"
#include "gameplay/block_field.h"
#include "gameplay/play_state.h"
#include "spine/frame_service.h"

namespace {

constexpr float kGravityStep = 0.3f;
constexpr float kFallSpeed = 4.0f;

void drawEnemyCell(int32_t cell, float x, float y, float offsetX, float offsetY) {
    drawActorCell(playRes.enemyImages[cell], x - offsetX, y - offsetY, 255);
}

}  // namespace

// Twelve-frame phases run 0, 1, 0, 3 because phase 2 falls back to 0, and each phase has a row of
// three cells that changes every 4 frames. Frame 30 is in phase 2, so it gives 7 % 3 + 0 = cell 1;
// frame 40 gives 10 % 3 + 9 = cell 10.
int32_t walkerCell(uint32_t frame) {
    uint32_t phase = (frame / 12) % 4;
    if (phase == 2) phase = 0;
    return static_cast<int32_t>((frame / 4) % 3 + 3 * phase);
}

bool walker(void* record) {
    GroundEnemyRecord& r = *static_cast<GroundEnemyRecord*>(record);
    // Steering back to -1 by small steps lets a bumped walker slide away before it resumes its
    // walk to the left.
    approach(r.vx, -1.0f, 0.3f);
    approach(r.vy, kFallSpeed, kGravityStep);
    moveWithBlocks(r.x, r.y, r.vx, r.vy, 33.0f, 37.0f);
    // The bump rewrites vx and vy after the move, so the knock shows in the next frame's movement.
    bumpPlayer(r.vx, r.vy, r.x, r.y, 33.0f, 1.5f, false);
    drawEnemyCell(walkerCell(frameState.frameCounter), r.x, r.y, 48.0f, 54.0f);
    return outsideActiveArea(r.x, r.y);
}

bool hopper(void* record) {
    GroundEnemyRecord& r = *static_cast<GroundEnemyRecord*>(record);
    approach(r.vx, 0.0f, 0.3f);
    approach(r.vy, kFallSpeed, kGravityStep);
    // The jump overrides this frame's gravity step, so the move below uses the full -5. Gravity
    // then takes off 0.3 a frame, and the hopper rises for about 17 frames.
    if (r.variant >= 2) {
        float across = r.x - play.playerX;
        float below = r.y - play.playerY;  // how far the player is above it
        if (across < 0) across = -across;
        if (across <= 48.0f && below >= 0.0f && below <= 134.4) {
            r.variant = 0;  // one jump only
            r.vy = -5.0f;
        }
    }
    moveWithBlocks(r.x, r.y, r.vx, r.vy, 32.0f, 36.0f);
    bumpPlayer(r.vx, r.vy, r.x, r.y, 32.0f, 1.5f, false);
    drawEnemyCell(enemyCellOfSet(4), r.x, r.y, 48.0f, 56.0f);
    return outsideActiveArea(r.x, r.y);
}

bool stalker(void* record) {
    StalkerRecord& r = *static_cast<StalkerRecord*>(record);
    int32_t age = static_cast<int32_t>(frameState.playFrameCounter - r.spawnFrame);
    // Age 0 is skipped so the launch direction holds for the first 15 frames.
    if (age != 0 && age % 15 == 0) {
        float speed = r.tvx < 0 ? -r.tvx : r.tvx;
        r.tvx = play.playerX > r.x ? speed : -speed;
    }
    // A full turn from -2 to 2 takes 14 steps of 0.3, just within the 15 frames between two
    // decisions.
    approach(r.vx, r.tvx, 0.3f);
    approach(r.vy, kFallSpeed, kGravityStep);
    moveWithBlocks(r.x, r.y, r.vx, r.vy, 44.0f, 21.0f);
    bumpPlayer(r.vx, r.vy, r.x, r.y, 24.0f, 1.5f, false);
    drawEnemyCell(enemyCellOfSet(3), r.x, r.y, 50.0f, 70.0f);
    return outsideActiveArea(r.x, r.y);
}

bool boulder(void* record) {
    GroundEnemyRecord& r = *static_cast<GroundEnemyRecord*>(record);
    approach(r.vx, 0.0f, 0.3f);
    approach(r.vy, kFallSpeed, kGravityStep);
    moveWithBlocks(r.x, r.y, r.vx, r.vy, 40.0f, 45.0f);
    bumpPlayer(r.vx, r.vy, r.x, r.y, 40.0f, 4.0f, false);
    drawEnemyCell(enemyCellOfSet(2), r.x, r.y, 45.0f, 51.0f);
    return outsideActiveArea(r.x, r.y);
}
