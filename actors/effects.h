// Visual effects: debris, explosions, score popups and pickup sparkles.
// They draw from the kit's random numbers only, never from gameRandom.
#pragma once

#include <cstdint>

void spawnDebrisBurst(float x, float y, float angle, float speed);
void spawnExplosion(float x, float y);
void spawnScorePopup(int32_t points, float x, float y);
void spawnSparkle(float x, float y);
