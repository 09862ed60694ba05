// Visual effects: debris, explosions, score popups and pickup sparkles.
// They draw from the kit's random numbers only, never from gameRandom.
#pragma once

#include <cstdint>

#include "actors/actor_system.h"

void spawnDebrisBurst(float x, float y, float angle, float speed);
void spawnExplosion(float x, float y);
void spawnScorePopup(int32_t points, float x, float y);
void spawnSparkle(float x, float y);
// True for the behaviours of these effects. Their records hold the kit's
// random numbers, so two plays of one replay differ in them and in nothing
// else.
bool isVisualEffect(ActorBehaviour behaviour);
