// The staff roll after a cleared game.
#pragma once

#include <cstdint>

void runStaffRoll();
// Starts decoding the roll's pictures in the background (PrepareImageFile).
void prepareStaffRoll();

// How far the credits have risen on scroll frame j: the whole distance
// 20 * scrollExtent + 500 divided by scrollFrames (in double precision),
// times j, rounded to float. scrollFrames must not be 0.
float staffRollScrollOffset(int32_t scrollExtent, int32_t scrollFrames, int32_t j);
