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


namespace {
// The player collides as a square reaching 20 to each side of its centre. At 40 across it is
// narrower than a 96 cell, so probing the corners is enough to find a wall.
constexpr float kHalf = 20.0f;

bool pressed(int32_t button) { return input.buttonState[button] != 0; }

// A countdown of -1 means the cycle has not begun; the first left or right press sets it to 0, and
// drawPlayer then starts the turn. Other values are left alone, so steering cannot cut a running
// wait short.
void startPoseCycle() {
    if (guardedGet(play.poseCountdown) == -1) guardedSet(play.poseCountdown, 0);
}

// A probe of the cell under (x, y) with the player's touch; true on a wall.
bool probe(float x, float y) { return touchBlock(cellIndex(x), cellIndex(y), true); }

// Moves along x alone, still at the old y, so that a wall met here stops only this axis and the
// player can slide along it. If the first corner hits a wall, the second is not probed and its
// cell gets no touch.
void moveHorizontally() {
    float v = play.playerVelX;
    play.playerX = play.playerX + v;
    if (v < 0.0f) {
        float left = play.playerX - kHalf;
        if (probe(left, play.playerY - kHalf) || probe(left, play.playerY + kHalf)) {
            // Puts the left edge just past the wall's cell: a wall in column 2 gives 308.001, with
            // the edge at 288.001. Without the extra 0.001 the edge would lie exactly on the
            // boundary.
            play.playerX = static_cast<float>(cellIndex(left) * 96.0 + 96.0 + 20.0 + 0.001);
            play.playerVelX = 0.0f;
            return;
        }
    }
    if (play.playerVelX > 0.0f) {  // read again: a panel under a left probe may have set it
        float right = play.playerX + kHalf;
        if (probe(right, play.playerY - kHalf) || probe(right, play.playerY + kHalf)) {
            // For a wall in column 5 this gives 459.999, so the right edge at 479.999 stays in
            // column 4.
            play.playerX = static_cast<float>(cellIndex(right) * 96.0 - 20.0 - 0.001);
            play.playerVelX = 0.0f;
        }
    }
}

// Runs after moveHorizontally and probes with the x that it settled, by the same rules for the top
// and bottom edges.
void moveVertically() {
    float v = play.playerVelY;
    play.playerY = play.playerY + v;
    if (v < 0.0f) {
        float top = play.playerY - kHalf;
        if (probe(play.playerX - kHalf, top) || probe(play.playerX + kHalf, top)) {
            play.playerY = static_cast<float>(cellIndex(top) * 96.0 + 96.0 + 20.0 + 0.001);
            play.playerVelY = 0.0f;
            return;
        }
    }
    if (play.playerVelY > 0.0f) {
        float bottom = play.playerY + kHalf;
        if (probe(play.playerX - kHalf, bottom) || probe(play.playerX + kHalf, bottom)) {
            play.playerY = static_cast<float>(cellIndex(bottom) * 96.0 - 20.0 - 0.001);
            play.playerVelY = 0.0f;
        }
    }
}
}  // namespace

void updatePlayer() {
    if (pressed(ButtonLeft)) {
        // The limit only stops the button from adding speed. A faster speed left by a bump is not
        // cut to 4 but wears off through the friction below.
        if (play.playerVelX > -4.0f) play.playerVelX = static_cast<float>(play.playerVelX - 0.3);
        startPoseCycle();
    }
    if (pressed(ButtonRight)) {
        if (play.playerVelX < 4.0f) play.playerVelX = static_cast<float>(play.playerVelX + 0.3);
        startPoseCycle();
    }
    int32_t lift = playRes.playSounds[SoundLift];
    if (pressed(ButtonFirst)) {
        if (play.playerVelY > -4.0f) play.playerVelY = static_cast<float>(play.playerVelY - 0.3);
        // Starts the loop only when it is silent, so holding the button does not restart it each
        // frame.
        if (IsSoundPlaying(lift) != 1) StartSound(lift, PlayLooping, 1);
    } else {
        if (play.playerVelY < 4.0f) play.playerVelY = static_cast<float>(play.playerVelY + 0.3);
        if (IsSoundPlaying(lift) == 1) HaltSound(lift);
    }
    // Friction follows the buttons, so a held button gains 0.2 a frame from rest, and turning
    // against the motion brakes by 0.4.
    approach(play.playerVelX, 0.0f, 0.1f);
    approach(play.playerVelY, 0.0f, 0.1f);
    moveHorizontally();
    moveVertically();

    float dx = play.playerX - view.scrollX;
    float dy = play.playerY - view.scrollY;
    // Measured from the view's centre, this lets the player's centre go 32 past the sides and 64
    // past the top or bottom before the loss.
    if (std::fabs(dx) > 352.0f || std::fabs(dy) > 304.0f) {
        play.playerDown = true;
        startTransition(TransitionWipeTo, 32, 0, 0, 0);
        playSoundEffect(SoundLost);
    }
}

// Drawing also advances the pose cycle, so the number of calls sets its pace. Cells 0 to 2 are for
// waiting, 3 to 5 turning, 6 to 8 ready and 9 to 12 a hit.
void drawPlayer() {
    int32_t cell = 0;
    switch (play.playerPose) {
        case PoseWaiting: {
            cell = static_cast<int32_t>((frameState.frameCounter / 4) % 3);
            // A negative countdown matches neither branch and keeps the player waiting.
            int32_t c = guardedGet(play.poseCountdown);
            if (c == 0) {
                play.playerPose = PoseTurning;
                play.poseTimer = 0;
            } else if (c > 0) {
                guardedSet(play.poseCountdown, c - 1);
            }
            break;
        }
        case PoseTurning: {
            int32_t b = play.poseTimer;
            play.poseTimer = b + 1;
            cell = b / 4 + 3;
            // Timer values 0 to 11 show three cells for four frames each; the pose changes after
            // the last cell is chosen, so that cell still gets its full time.
            if ((b + 1) / 4 == 3) play.playerPose = PoseReady;
            break;
        }
        case PoseReady:
            cell = static_cast<int32_t>((frameState.frameCounter / 4) % 3) + 6;
            break;
        default: {  // PoseHit
            int32_t b = play.poseTimer;
            play.poseTimer = b + 1;
            cell = b / 4 + 9;
            if ((b + 1) / 4 == 4) {
                // After 16 frames of the hit pose, the player waits through 160 countdown steps
                // before turning again.
                guardedSet(play.poseCountdown, 160);
                play.playerPose = PoseWaiting;
                play.poseTimer = 0;
            }
            break;
        }
    }
    SetBrightness(255, 255, 255);
    SetBlend(frameState.blendMode, 255);
    int32_t handle = cell >= 0 && cell < 13 ? playRes.playerCells[cell] : -1;
    DrawImageAt(worldToScreenX(play.playerX - 32.0f), worldToScreenY(play.playerY - 100.0f), handle, 1);
}

// Tests two circles, the player's with radius 20, by squared distance; exact contact counts. On
// contact it changes both velocities, the actor's through vx and vy, and returns true.
bool bumpPlayer(float& vx, float& vy, float x, float y, float radius, float mass, bool boss) {
    if (play.hitCooldown != 0 || play.playerDown) return false;
    float dx = x - play.playerX;
    float dy = y - play.playerY;
    float reach = radius + 20.0f;
    double ddx = dx, ddy = dy, dr = reach;
    if (ddx * ddx + ddy * ddy > dr * dr) return false;

    // Both results need both old velocities, so they are copied before either is overwritten.
    float pvx = play.playerVelX, pvy = play.playerVelY, avx = vx, avy = vy;
    // Mass 1.5 gives u = 2.4 and w = 1.2; mass 4 gives 3.2 and 0.6, so heavy actors throw the
    // player harder and move less. A player at 2 meeting a walker at -1 leaves at -5.2, and the
    // walker at 2.6.
    float u = static_cast<float>(4.0 / (1.0 + 1.0 / static_cast<double>(mass)));
    float w = static_cast<float>(3.0 / (static_cast<double>(mass) + 1.0));
    play.playerVelX = static_cast<float>(pvx + static_cast<double>(u) * (static_cast<double>(avx) - pvx));
    play.playerVelY = static_cast<float>(pvy + static_cast<double>(u) * (static_cast<double>(avy) - pvy));
    vx = static_cast<float>(avx + static_cast<double>(w) * (static_cast<double>(pvx) - avx));
    vy = static_cast<float>(avy + static_cast<double>(w) * (static_cast<double>(pvy) - avy));

    // The actor's speed after the exchange decides how hard the bump was. From rest, mass 1.5
    // needs a player speed of about 4.2 to reach 5, and mass 4 about 8.3.
    float speed = hypotApprox(-vx, -vy);
    if (speed >= 5.0f) {
        spawnDebrisBurst(x, y, atan2Deg(-vx, -vy), speed);
        if (boss) {
            // Eight hard bumps use up the 1000 life a boss spawns with, and the clamp keeps it
            // from going below 0.
            int32_t life = guardedGet(play.bossLife) - 125;
            guardedSet(play.bossLife, life < 0 ? 0 : life);
        } else if (guardedGet(play.bossLife) <= 0) {
            addScore(10);
            spawnScorePopup(10, x, y);
        }
        playSoundEffect(SoundHardBump);
    } else {
        playSoundEffect(SoundBump);
    }
    // Bumps in other poses leave the cycle as it is.
    if (play.playerPose == PoseReady) {
        play.playerPose = PoseHit;
        play.poseTimer = 0;
    }
    // One cooldown serves all actors, so the first to touch the player blocks the others, and an
    // overlapping pair does not exchange speeds again at once.
    play.hitCooldown = 2;
    return true;
}
