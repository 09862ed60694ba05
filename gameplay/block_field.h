// The block field: the stage's grid of 96-pixel cells (walls, push panels,
// point items), its queries, and the drawing of the visible blocks.
#pragma once

#include <cstdint>

#include "gameplay/play_state.h"

struct BlockField {
    int32_t width;
    int32_t height;
    uint8_t* cells;  // width * height bytes, row-major; null when empty
    int32_t reserved;
};

// Cell index of a world coordinate: trunc(trunc(v) / 96).
int32_t cellIndex(float v);
uint8_t blockAt(int32_t col, int32_t row);
bool isSolidBlock(int32_t col, int32_t row);
bool touchBlock(int32_t col, int32_t row, bool byPlayer);
void clearBlock(int32_t col, int32_t row);
void drawBlocks();

// Moves a box of half extents halfW x halfH by its velocity, one axis at a
// time, stopping it against solid blocks (the velocity on that axis becomes 0).
void moveWithBlocks(float& x, float& y, float& vx, float& vy, float halfW, float halfH);
