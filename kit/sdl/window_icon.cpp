// The window icon, drawn as pixel art here so the program needs no icon file:
// a floating wind spirit on a teal diamond, 16x16 cells doubled to 32x32.
#include <cstdint>

#include "kit/sdl/sdl_front.h"

namespace {
const char* const kIconRows[16] = {
    ".......oo.......",
    "......otto......",
    ".....otttto.....",
    "....otwwwwto....",
    "...otwwwwwwto...",
    "..ottwkwwkwtto..",
    ".otttwkwwkwttto.",
    "otttttwwwwttttto",
    "otttttwyywttttto",
    ".otttwwwwwwttto.",
    "..ottwwttwwtto..",
    "...ottwttwtto...",
    "....otttttto....",
    ".....otttto.....",
    "......otto......",
    ".......oo.......",
};

uint32_t colourOf(char c) {
    switch (c) {
        case 'o': return 0xFF10303Au;
        case 't': return 0xFF2AA39Bu;
        case 'w': return 0xFFF4F1E6u;
        case 'k': return 0xFF1A1A24u;
        case 'y': return 0xFFF2B53Cu;
        default: return 0x00000000u;
    }
}
}  // namespace

void buildWindowIcon(uint32_t pixels[32 * 32]) {
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x) pixels[y * 32 + x] = colourOf(kIconRows[y / 2][x / 2]);
}
