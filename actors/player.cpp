// The player character: buttons, friction, movement against walls, panels
// and items through the corner probes, leaving the view, the pose cycle, and
// the bump rule every actor meets it by.
#include "actors/player.h"

#include <cmath>

#include "actors/effects.h"
#include "actors/motion.h"
#include "gameplay/block_field.h"
#include "gameplay/play_resources.h"
#include "gameplay/play_state.h"
#include "gameplay/view.h"
#include "kit/kit.h"
#include "records/scores.h"
#include "spine/frame_service.h"
#include "spine/guarded_int.h"
#include "spine/input.h"

int32_t playerPose;
int32_t poseTimer;
GuardedInt poseCountdown;

namespace {
constexpr float kHalf = 20.0f;

bool pressed(int32_t button) { return buttonState[button] != 0; }

void startPoseCycle() {
    if (guardedGet(poseCountdown) == -1) guardedSet(poseCountdown, 0);
}

// A probe of the cell under (x, y) with the player's touch; true on a wall.
bool probe(float x, float y) { return touchBlock(cellIndex(x), cellIndex(y), true); }

void moveHorizontally() {
    float v = playerVelX;
    playerX = playerX + v;
    if (v < 0.0f) {
        float left = playerX - kHalf;
        if (probe(left, playerY - kHalf) || probe(left, playerY + kHalf)) {
            playerX = static_cast<float>(cellIndex(left) * 96.0 + 96.0 + 20.0 + 0.001);
            playerVelX = 0.0f;
            return;
        }
    }
    if (playerVelX > 0.0f) {  // read again: a panel under a left probe may have set it
        float right = playerX + kHalf;
        if (probe(right, playerY - kHalf) || probe(right, playerY + kHalf)) {
            playerX = static_cast<float>(cellIndex(right) * 96.0 - 20.0 - 0.001);
            playerVelX = 0.0f;
        }
    }
}

void moveVertically() {
    float v = playerVelY;
    playerY = playerY + v;
    if (v < 0.0f) {
        float top = playerY - kHalf;
        if (probe(playerX - kHalf, top) || probe(playerX + kHalf, top)) {
            playerY = static_cast<float>(cellIndex(top) * 96.0 + 96.0 + 20.0 + 0.001);
            playerVelY = 0.0f;
            return;
        }
    }
    if (playerVelY > 0.0f) {
        float bottom = playerY + kHalf;
        if (probe(playerX - kHalf, bottom) || probe(playerX + kHalf, bottom)) {
            playerY = static_cast<float>(cellIndex(bottom) * 96.0 - 20.0 - 0.001);
            playerVelY = 0.0f;
        }
    }
}
}  // namespace

void updatePlayer() {
    if (pressed(ButtonLeft)) {
        if (playerVelX > -4.0f) playerVelX = static_cast<float>(playerVelX - 0.3);
        startPoseCycle();
    }
    if (pressed(ButtonRight)) {
        if (playerVelX < 4.0f) playerVelX = static_cast<float>(playerVelX + 0.3);
        startPoseCycle();
    }
    int32_t lift = playSounds[SoundLift];
    if (pressed(ButtonFirst)) {
        if (playerVelY > -4.0f) playerVelY = static_cast<float>(playerVelY - 0.3);
        if (IsSoundPlaying(lift) != 1) StartSound(lift, PlayLooping, 1);
    } else {
        if (playerVelY < 4.0f) playerVelY = static_cast<float>(playerVelY + 0.3);
        if (IsSoundPlaying(lift) == 1) HaltSound(lift);
    }
    approach(playerVelX, 0.0f, 0.1f);
    approach(playerVelY, 0.0f, 0.1f);
    moveHorizontally();
    moveVertically();

    float dx = playerX - scrollX;
    float dy = playerY - scrollY;
    if (std::fabs(dx) > 352.0f || std::fabs(dy) > 304.0f) {
        playerDown = true;
        startTransition(TransitionWipeTo, 32, 0, 0, 0);
        playSoundEffect(SoundLost);
    }
}

void drawPlayer() {
    int32_t cell = 0;
    switch (playerPose) {
        case PoseWaiting: {
            cell = static_cast<int32_t>((frameCounter / 4) % 3);
            int32_t c = guardedGet(poseCountdown);
            if (c == 0) {
                playerPose = PoseTurning;
                poseTimer = 0;
            } else if (c > 0) {
                guardedSet(poseCountdown, c - 1);
            }
            break;
        }
        case PoseTurning: {
            int32_t b = poseTimer;
            poseTimer = b + 1;
            cell = b / 4 + 3;
            if ((b + 1) / 4 == 3) playerPose = PoseReady;
            break;
        }
        case PoseReady:
            cell = static_cast<int32_t>((frameCounter / 4) % 3) + 6;
            break;
        default: {  // PoseHit
            int32_t b = poseTimer;
            poseTimer = b + 1;
            cell = b / 4 + 9;
            if ((b + 1) / 4 == 4) {
                guardedSet(poseCountdown, 160);
                playerPose = PoseWaiting;
                poseTimer = 0;
            }
            break;
        }
    }
    SetBrightness(255, 255, 255);
    SetBlend(blendMode, 255);
    int32_t handle = cell >= 0 && cell < 13 ? playerCells[cell] : -1;
    DrawImageAt(worldToScreenX(playerX - 32.0f), worldToScreenY(playerY - 100.0f), handle, 1);
}

bool bumpPlayer(float& vx, float& vy, float x, float y, float radius, float mass, bool boss) {
    if (hitCooldown != 0 || playerDown) return false;
    float dx = x - playerX;
    float dy = y - playerY;
    float reach = radius + 20.0f;
    double ddx = dx, ddy = dy, dr = reach;
    if (ddx * ddx + ddy * ddy > dr * dr) return false;

    float pvx = playerVelX, pvy = playerVelY, avx = vx, avy = vy;
    float u = static_cast<float>(4.0 / (1.0 + 1.0 / static_cast<double>(mass)));
    float w = static_cast<float>(3.0 / (static_cast<double>(mass) + 1.0));
    playerVelX = static_cast<float>(pvx + static_cast<double>(u) * (static_cast<double>(avx) - pvx));
    playerVelY = static_cast<float>(pvy + static_cast<double>(u) * (static_cast<double>(avy) - pvy));
    vx = static_cast<float>(avx + static_cast<double>(w) * (static_cast<double>(pvx) - avx));
    vy = static_cast<float>(avy + static_cast<double>(w) * (static_cast<double>(pvy) - avy));

    float speed = hypotApprox(-vx, -vy);
    if (speed >= 5.0f) {
        spawnDebrisBurst(x, y, atan2Deg(-vx, -vy), speed);
        if (boss) {
            int32_t life = guardedGet(bossLife) - 125;
            guardedSet(bossLife, life < 0 ? 0 : life);
        } else if (guardedGet(bossLife) <= 0) {
            addScore(10);
            spawnScorePopup(10, x, y);
        }
        playSoundEffect(SoundHardBump);
    } else {
        playSoundEffect(SoundBump);
    }
    if (playerPose == PoseReady) {
        playerPose = PoseHit;
        poseTimer = 0;
    }
    hitCooldown = 2;
    return true;
}
