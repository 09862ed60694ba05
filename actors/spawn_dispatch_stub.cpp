// Placeholder until the spawn dispatcher is built.
#include "actors/spawn_dispatch.h"

void dispatchSpawnCode(char, int32_t, const int32_t*) {}
