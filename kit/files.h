// The kit's files: the program's directory, the memory the kit hands out,
// and (from resources/streams.h, which defines them) the resource streams and
// archive settings. Part of kit/kit.h.
#pragma once

#include <cstddef>
#include <cstdint>

#include "resources/streams.h"

// Makes the directory that holds the running executable the current
// directory, so that the relative "data/..." paths work wherever the game is
// started from. Called by the entry point before anything else.
int32_t EnterProgramDirectory();

// The directory that holds the running executable, into out (a
// NUL-terminated absolute path); -1 when it cannot be found or does not fit.
int32_t GetProgramDirectory(char* out, size_t size);

// Memory for the game's lists and records: KitAlloc gives a zeroed block of
// size bytes (a size of 0 gets one byte), nullptr when none can be had;
// KitFree gives it back (nullptr is ignored).
void* KitAlloc(size_t size);
void KitFree(void* pointer);
