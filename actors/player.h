// The player character: controls, movement against the block field, leaving
// the view, the pose cycle, and the bump rule every actor meets it by.
#pragma once

#include <cstdint>

#include "gameplay/play_state.h"

#include "spine/guarded_int.h"

enum PlayerPose : int32_t {
    PoseWaiting = 0,  // idles until play.poseCountdown reaches 0
    PoseTurning = 1,
    PoseReady = 2,
    PoseHit = 3,      // after a bump, then waiting again
};

void updatePlayer();
void drawPlayer();
bool bumpPlayer(float& vx, float& vy, float x, float y, float radius, float mass, bool boss);
