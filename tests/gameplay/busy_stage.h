// A busy fixture stage for the determinism test and the play-frame benchmark:
// walls, items and panels, scroll drift, and test-only actor kinds (walkers
// on the blocks, sine flyers, explosions) spawned by the stage schedule.
#pragma once

#include <cstdint>

// Writes stages 0 to 4 (the same busy stage) and the block table.
void writeBusyStages();
// The schedule dispatcher for the test kinds: 'W' walker (p1 row), 'F' flyer
// (p1 row), 'P' explosion above the view centre, 's' drift (p0 / 10, p1 / 10).
void busyDispatch(char code, int32_t paramCount, const int32_t* params);
// The buttons of frame f of the scripted input (left, right, lift).
void busyButtons(uint32_t frame, bool& left, bool& right, bool& lift);
