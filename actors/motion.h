// Numeric helpers shared by the player, the actors and the HUD: the degree
// sine table, float trigonometry in degrees, a fast vector length, the
// approach rule and the game's own random generator. Every intermediate
// result the game stores is a 32-bit float, so that replays recompute the
// same play.
#pragma once

#include <cstdint>

#include "gameplay/play_state.h"

// The degree sine table: built once at start-up (buildSineTable) and never
// changed after, so it is no part of the play state.
extern float sineTable[360];

void buildSineTable();
float fastTan(float x, int32_t& quadrant);
float sinDeg(int32_t degrees);
float cosDeg(int32_t degrees);
float sinDegF(float degrees);
float cosDegF(float degrees);
float atan2Deg(float dx, float dy);  // [0, 360)
float hypotApprox(float a, float b);
bool approach(float& value, float target, float step);
int32_t gameRandom(uint32_t hi, uint32_t lo);  // in [lo, hi]
