// Placeholder until the visual effects are built.
#include "actors/effects.h"

void spawnDebrisBurst(float, float, float, float) {}
void spawnExplosion(float, float) {}
void spawnScorePopup(int32_t, float, float) {}
void spawnSparkle(float, float) {}
