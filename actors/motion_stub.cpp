// Placeholder until the math helpers are built.
#include "actors/motion.h"

// Gives the helpers fixed answers, so callers link but nothing moves, turns or scores.
float sineTable[360];
uint32_t gameRandomState;
void buildSineTable() {}
float fastTan(float, int32_t& q) { q = 0; return 0; }
float sinDeg(int32_t) { return 0; }
float cosDeg(int32_t) { return 0; }
float sinDegF(float) { return 0; }
float cosDegF(float) { return 0; }
float atan2Deg(float, float) { return 0; }
float hypotApprox(float, float) { return 0; }
// Reports arrival although the value stays where it was.
bool approach(float&, float, float) { return true; }
// The low bound is a valid result for any proper range.
int32_t gameRandom(uint32_t, uint32_t lo) { return static_cast<int32_t>(lo); }
// Here masked holds the plain value, so this and guardedSet must agree.
int32_t guardedGet(GuardedInt& c) { return static_cast<int32_t>(c.masked); }
void guardedSet(GuardedInt& c, int32_t v) { c.masked = static_cast<uint32_t>(v); }
void addScore(uint32_t) {}
void moveWithBlocks(float&, float&, float&, float&, float, float) {}
