// Placeholder until the block field is built.
#include "gameplay/block_field.h"

BlockField* blockField;
int32_t cellIndex(float v) { return static_cast<int32_t>(v) / 96; }
uint8_t blockAt(int32_t, int32_t) { return '.'; }
bool isSolidBlock(int32_t, int32_t) { return false; }
bool touchBlock(int32_t, int32_t, bool) { return false; }
void clearBlock(int32_t, int32_t) {}
void drawBlocks() {}
