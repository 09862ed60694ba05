// The kit's random numbers: MT19937 with the seeding routine of the original
// 1998 reference code (Knuth's multiplier 69069, seed 4357 when never seeded).
// Save files mask their bytes with this sequence, so it must never change.
#include "kit/kit.h"
#include "kit/kit_internal.h"

namespace {
constexpr int kN = 624;
constexpr int kM = 397;
uint32_t state[kN];
int nextWord = kN + 1;  // kN + 1: never seeded

void seedState(uint32_t seed) {
    state[0] = seed;
    for (int i = 1; i < kN; ++i) state[i] = 69069u * state[i - 1];
    nextWord = kN;
}

void twist() {
    constexpr uint32_t kMatrix = 0x9908B0DFu;
    for (int k = 0; k < kN; ++k) {
        uint32_t y = (state[k] & 0x80000000u) | (state[(k + 1) % kN] & 0x7FFFFFFFu);
        state[k] = state[(k + kM) % kN] ^ (y >> 1) ^ ((y & 1u) ? kMatrix : 0u);
    }
    nextWord = 0;
}
}  // namespace

uint32_t kitRandomNext32() {
    if (nextWord > kN) seedState(4357u);
    if (nextWord >= kN) twist();
    uint32_t y = state[nextWord++];
    y ^= y >> 11;
    y ^= (y << 7) & 0x9D2C5680u;
    y ^= (y << 15) & 0xEFC60000u;
    y ^= y >> 18;
    return y;
}

void kitRandomLoadState(const uint32_t words[624]) {
    for (int i = 0; i < kN; ++i) state[i] = words[i];
    nextWord = kN;
}

int32_t SeedRandom(int32_t seed) {
    seedState(static_cast<uint32_t>(seed));
    return 0;
}

int32_t RandomUpTo(int32_t n) {
    uint64_t out = kitRandomNext32();
    if (n < 0) return 0;
    return static_cast<int32_t>((out * (static_cast<uint64_t>(n) + 1u)) >> 32);
}
