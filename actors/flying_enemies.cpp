// Flying enemies and their shots. Each frame a flyer steers its velocity
// toward a target, moves freely (walls do not stop it), bumps the player,
// draws itself and leaves once outside the view.
#include "actors/flying_enemies.h"

#include "actors/actor_system.h"
#include "actors/motion.h"
#include "actors/player.h"
#include "gameplay/play_resources.h"
#include "gameplay/play_state.h"
#include "spine/frame_service.h"

namespace {

// Flyers keep what they need between passes in their own record: position, velocity, a variant
// that picks the pattern and, for some, the spawn frame. Steering comes first and fly applies it,
// so the bump, the picture and the leaving test share one position. The gunner and the sniper add
// shots to the same actor list through spawnShot, and the dart and the rebounder share
// launcherStep. The magnet does not bump; it changes the player's velocity instead.
void fly(float& x, float& y, float vx, float vy) {
    x = x + vx;
    y = y + vy;
}

// The offsets shift the picture only. Bumps and the leaving test use x and y themselves.
void drawEnemyCell(int32_t cell, float x, float y, float offsetX, float offsetY) {
    drawActorCell(playRes.enemyImages[cell], x - offsetX, y - offsetY, 255);
}

// Subtracts as unsigned, which survives a wrap of the counter, and then converts, so that callers
// can do signed arithmetic with the age.
int32_t ageOf(uint32_t spawnFrame) { return static_cast<int32_t>(frameState.playFrameCounter - spawnFrame); }

// +size when `to` lies beyond `from`, -size when before it, 0 when level.
float sideOf(float from, float to, float size) {
    if (to > from) return size;
    if (to < from) return -size;
    return 0.0f;
}

}  // namespace

// The shot starts at rest where the shooter is, and enemyShot brings it up to speed.
// world.actorList must exist, as it does while a behaviour runs from it.
void spawnShot(int32_t variant, float x, float y) {
    EnemyShotRecord shot{variant, x, y, 0.0f, 0.0f};
    spawnActor(*world.actorList, enemyShot, shot);
    playSoundEffect(SoundActor);
}

// Variant 0 crosses to the left at 2 and matches the player's height; the others drift after the
// player on both axes at 1.
bool floater(void* record) {
    FlyerRecord& r = *static_cast<FlyerRecord*>(record);
    if (r.variant == 0) {
        approach(r.vx, -2.0f, 0.2f);
        // When exactly level, vy is left as it is. Without this test sideOf would return 0 and the
        // floater would brake.
        if (play.playerY != r.y) approach(r.vy, sideOf(r.y, play.playerY, 2.0f), 0.2f);
    } else {
        if (play.playerX != r.x) approach(r.vx, sideOf(r.x, play.playerX, 1.0f), 0.1f);
        if (play.playerY != r.y) approach(r.vy, sideOf(r.y, play.playerY, 1.0f), 0.1f);
    }
    fly(r.x, r.y, r.vx, r.vy);
    bumpPlayer(r.vx, r.vy, r.x, r.y, 28.0f, 1.0f, false);
    drawEnemyCell(enemyCellOfSet(2), r.x, r.y, 48.0f, 54.0f);
    return outsideActiveArea(r.x, r.y);
}

bool glider(void* record) {
    FlyerRecord& r = *static_cast<FlyerRecord*>(record);
    // Variants 0 and 1 fly left, all others right; the picture set follows the same choice.
    bool leftward = r.variant < 2;
    approach(r.vx, leftward ? -2.0f : 2.0f, 0.3f);
    approach(r.vy, 0.0f, 0.3f);
    fly(r.x, r.y, r.vx, r.vy);
    bumpPlayer(r.vx, r.vy, r.x, r.y, 25.0f, 0.5f, false);
    drawEnemyCell(enemyCellOfSet(leftward ? 6 : 7), r.x, r.y, 48.0f, 48.0f);
    return outsideActiveArea(r.x, r.y);
}

// Both targets are 0, so a starting velocity dies away and the buoy comes to rest. From then on it
// leaves when the view has moved far enough from it.
bool buoy(void* record) {
    FlyerRecord& r = *static_cast<FlyerRecord*>(record);
    approach(r.vx, 0.0f, 0.3f);
    approach(r.vy, 0.0f, 0.3f);
    fly(r.x, r.y, r.vx, r.vy);
    bumpPlayer(r.vx, r.vy, r.x, r.y, 30.0f, 1.5f, false);
    drawEnemyCell(enemyCellOfSet(4), r.x, r.y, 47.0f, 53.0f);
    return outsideActiveArea(r.x, r.y);
}

bool homer(void* record) {
    FlyerRecord& r = *static_cast<FlyerRecord*>(record);
    // atan2Deg takes x before y here. The angle is split again into a target of length 4, so the
    // speed aimed for is the same in every direction.
    float d = atan2Deg(play.playerX - r.x, play.playerY - r.y);
    float tvx = 4.0f * cosDegF(d);
    float tvy = 4.0f * sinDegF(d);
    // Any variant but 0 flies the opposite way. Nothing here sets the variant back, so a homer
    // that has bumped the player does not return.
    if (r.variant != 0) {
        tvx = -tvx;
        tvy = -tvy;
    }
    approach(r.vx, tvx, 0.3f);
    approach(r.vy, tvy, 0.3f);
    fly(r.x, r.y, r.vx, r.vy);
    if (bumpPlayer(r.vx, r.vy, r.x, r.y, 30.0f, 1.0f, false)) r.variant = 1;  // flees from now on
    drawEnemyCell(enemyCellOfSet(1), r.x, r.y, 47.0f, 54.0f);
    return outsideActiveArea(r.x, r.y);
}

// Strongest at the magnet, 8 * 0.125 * 0.3 = 0.3, and weaker with the square of the distance: 200
// away gives 0.15. It reaches 0 at about 283 (a square of 80000) and is negative beyond, so the
// caller has to test the sign.
float magnetPull(float dx, float dy) {
    float sq = dx * dx + dy * dy;
    float reach = 8 - sq / 10000;
    float pull = reach * 0.125 * 0.3;
    return pull;
}

bool magnet(void* record) {
    FlyerRecord& r = *static_cast<FlyerRecord*>(record);
    approach(r.vx, 0.0f, 0.3f);
    approach(r.vy, 0.0f, 0.3f);
    fly(r.x, r.y, r.vx, r.vy);
    float dx = r.x - play.playerX;
    float dy = r.y - play.playerY;
    float pull = magnetPull(dx, dy);
    // Without this test a player out of reach would be pushed away by the negative pull.
    if (pull > 0) {
        float d = atan2Deg(dx, dy);  // from the player toward the magnet
        float pullX = pull * cosDegF(d);
        float pullY = pull * sinDegF(d);
        // Added to the player's velocity on each pass, so the pull builds up for as long as the
        // player stays in reach.
        play.playerVelX = play.playerVelX + pullX;
        play.playerVelY = play.playerVelY + pullY;
    }
    drawEnemyCell(enemyCellOfSet(2), r.x, r.y, 50.0f, 53.0f);
    return outsideActiveArea(r.x, r.y);
}

bool gunner(void* record) {
    AgedFlyerRecord& r = *static_cast<AgedFlyerRecord*>(record);
    int32_t age = ageOf(r.spawnFrame);
    // False only for a gunner of another variant than 0, younger than 150 frames, with the player
    // to its right. It then backs to the right at 2 and holds its fire, instead of flying left at
    // 4.
    bool normal = r.variant == 0 || age >= 150 || play.playerX <= r.x;
    approach(r.vx, normal ? -4.0f : 2.0f, 0.3f);
    approach(r.vy, sideOf(r.y, play.playerY, 2.0f), 0.3f);
    // Fires at ages 0, 30, 60, 90 and 120, and skips a shot when normal is false on that frame.
    // This comes before fly, so the shot starts from the position before the move.
    if (normal && r.variant == 1 && age < 150 && age % 30 == 0) spawnShot(0, r.x, r.y);
    fly(r.x, r.y, r.vx, r.vy);
    bumpPlayer(r.vx, r.vy, r.x, r.y, 25.0f, 0.5f, false);
    drawEnemyCell(enemyCellOfSet(4), r.x, r.y, 35.0f, 58.0f);
    return outsideActiveArea(r.x, r.y);
}

bool sniper(void* record) {
    AgedFlyerRecord& r = *static_cast<AgedFlyerRecord*>(record);
    int32_t age = ageOf(r.spawnFrame);
    // Variant 1 chases the player at 4 from age 90 to 239 without firing. Before and after, and
    // for other variants at all ages, it drifts left and fires a fast shot every 15 frames.
    if (r.variant == 1 && age >= 90 && age < 240) {
        int32_t a = static_cast<int32_t>(atan2Deg(play.playerX - r.x, play.playerY - r.y));
        approach(r.vx, 4 * cosDeg(a), 0.3f);
        approach(r.vy, 4 * sinDeg(a), 0.3f);
    } else {
        approach(r.vx, -2.0f, 0.3f);
        approach(r.vy, 0.0f, 0.3f);
        if (age % 15 == 0) spawnShot(1, r.x, r.y);
    }
    fly(r.x, r.y, r.vx, r.vy);
    bumpPlayer(r.vx, r.vy, r.x, r.y, 30.0f, 1.0f, false);
    drawEnemyCell(enemyCellOfSet(0), r.x, r.y, 56.0f, 51.0f);
    return outsideActiveArea(r.x, r.y);
}

bool bobber(void* record) {
    AgedFlyerRecord& r = *static_cast<AgedFlyerRecord*>(record);
    int32_t age = ageOf(r.spawnFrame);
    // Three degrees a frame is one bob in 120 frames. Variant 1 starts half a turn later, so a
    // pair spawned together moves in opposite directions.
    int32_t angle = 3 * age + (r.variant == 1 ? 180 : 0);
    approach(r.vx, 0.0f, 0.3f);
    // The target changes by at most about 0.21 a frame, so the step of 1.0 lets vy keep up with
    // the wave; the 0.3 used on x is for braking.
    approach(r.vy, 4 * sinDeg(angle), 1.0f);
    fly(r.x, r.y, r.vx, r.vy);
    bumpPlayer(r.vx, r.vy, r.x, r.y, 37.0f, 1.5f, false);
    drawEnemyCell(enemyCellOfSet(5), r.x, r.y, 50.0f, 54.0f);
    return outsideActiveArea(r.x, r.y);
}

namespace {
// The dart and the rebounder fly at their launch velocity and turn round
// when they bump the player; they differ in size and picture.
bool launcherStep(LauncherRecord& r, float radius, int32_t cellSet, float offsetX, float offsetY) {
    approach(r.vx, r.tvx, 0.3f);
    approach(r.vy, r.tvy, 0.3f);
    fly(r.x, r.y, r.vx, r.vy);
    // Only the target is reversed. The velocity eases over to it in the following passes, and
    // another bump turns the flyer round again.
    if (bumpPlayer(r.vx, r.vy, r.x, r.y, radius, 0.5f, false)) {
        r.tvx = -r.tvx;
        r.tvy = -r.tvy;
    }
    drawEnemyCell(enemyCellOfSet(cellSet), r.x, r.y, offsetX, offsetY);
    return outsideActiveArea(r.x, r.y);
}
}  // namespace

bool dart(void* record) {
    return launcherStep(*static_cast<LauncherRecord*>(record), 22.0f, 0, 38.0f, 49.0f);
}

bool rebounder(void* record) {
    return launcherStep(*static_cast<LauncherRecord*>(record), 15.0f, 6, 44.0f, 29.0f);
}

// Shots head left wherever the player is. Variant 1 aims for speed 6 in steps of 0.3, the others
// for 4 in steps of 0.1, so they also take longer to get going.
bool enemyShot(void* record) {
    EnemyShotRecord& r = *static_cast<EnemyShotRecord*>(record);
    bool fast = r.variant == 1;
    float step = fast ? 0.3f : 0.1f;
    approach(r.vx, fast ? -6.0f : -4.0f, step);
    approach(r.vy, 0.0f, step);
    fly(r.x, r.y, r.vx, r.vy);
    bool hit = fast ? bumpPlayer(r.vx, r.vy, r.x, r.y, 11.0f, 0.2f, false)
                    : bumpPlayer(r.vx, r.vy, r.x, r.y, 16.0f, 0.5f, false);
    // Returns before the draw, so the shot is not shown on the frame it hits.
    if (hit) return true;  // a shot that hits is gone at once
    if (fast) {
        drawEnemyCell(enemyCellOfSet(7), r.x, r.y, 30.0f, 51.0f);
    } else {
        drawEnemyCell(enemyCellOfSet(6), r.x, r.y, 36.0f, 51.0f);
    }
    return outsideActiveArea(r.x, r.y);
}
