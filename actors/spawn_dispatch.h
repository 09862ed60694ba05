// The stage schedule's dispatcher: one-letter spawn codes become actors
// (enemies, bosses and stage events), placed by the rules of their code.
#pragma once

#include <cstdint>

void dispatchSpawnCode(char code, int32_t paramCount, const int32_t* params);
