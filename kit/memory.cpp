// KitAlloc / KitFree: zeroed heap blocks for the game's lists and records.
#include <cstdlib>

#include "kit/kit.h"

void* KitAlloc(size_t size) { return std::calloc(1, size ? size : 1); }

void KitFree(void* pointer) { std::free(pointer); }
