// Placeholder until the player is built.
#include "actors/player.h"

int32_t playerPose, poseTimer;
GuardedInt poseCountdown;
void updatePlayer() {}
void drawPlayer() {}
bool bumpPlayer(float&, float&, float, float, float, float, bool) { return false; }
