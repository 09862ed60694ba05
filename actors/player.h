// The player character: controls, movement against the block field, leaving
// the view, the pose cycle, and the bump rule every actor meets it by.
#pragma once

#include <cstdint>

#include "actors/motion.h"

extern int32_t playerPose;  // 0 waiting, 1 turning, 2 ready, 3 hit
extern int32_t poseTimer;
extern GuardedInt poseCountdown;

void updatePlayer();
void drawPlayer();
bool bumpPlayer(float& vx, float& vy, float x, float y, float radius, float mass, bool boss);
