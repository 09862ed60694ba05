// Guarded integer cells: an integer kept masked in memory, the mask changing
// on every access (the score, the stage, lives, the boss's life). The masks
// come from the kit's random byte stream, never from the game's generator,
// so guarding changes nothing a replay depends on.
#pragma once

#include <cstdint>

struct GuardedInt {
    uint32_t masked;
    uint32_t key;
};
int32_t guardedGet(GuardedInt& cell);
void guardedSet(GuardedInt& cell, int32_t value);
