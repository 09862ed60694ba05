// The program's directory in the browser build: the page puts the game's
// files under /game in the in-memory file system (the data/res/ tree as its
// files arrive, and data/sd kept in IndexedDB), so the game finds them as a
// portable copy does.
#include <cstring>

#include "kit/kit.h"

int32_t GetProgramDirectory(char* out, size_t size) {
    static const char kDirectory[] = "/game";
    if (!out || size < sizeof kDirectory) return -1;
    std::memcpy(out, kDirectory, sizeof kDirectory);
    return 0;
}
