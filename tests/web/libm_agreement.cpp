// Prints fingerprints of the C library's sin, cos and atan2 as play uses them
// (a float widened to double, the result stored back into a float), so the
// desktop build (glibc) and the browser build (Emscripten's musl) can be
// compared: the same lines in both builds mean the same results.
//
//   libm_agreement sincos FIRST_BITS LAST_BITS CHUNK   every float in between
//   libm_agreement atan2 COUNT CHUNK                   pairs as play makes them
//
// Each line is `start hash` for one chunk of inputs; a mismatching chunk can
// be narrowed down by running again over it with a smaller chunk.
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {
uint32_t bitsOf(float f) {
    uint32_t u;
    std::memcpy(&u, &f, 4);
    return u;
}
float floatOf(uint32_t u) {
    float f;
    std::memcpy(&f, &u, 4);
    return f;
}

struct Hash {
    uint64_t h = 1469598103934665603ull;
    void add(float f) {
        uint32_t u = bitsOf(f);
        for (int i = 0; i < 4; ++i) h = (h ^ ((u >> (8 * i)) & 0xFF)) * 1099511628211ull;
    }
};

int sincos(uint32_t first, uint32_t last, uint32_t chunk) {
    Hash hash;
    uint32_t start = first;
    for (uint32_t u = first;; ++u) {
        double x = floatOf(u);
        hash.add(static_cast<float>(std::sin(x)));
        hash.add(static_cast<float>(std::cos(x)));
        if (u == last || (u - first + 1) % chunk == 0) {
            std::printf("%08" PRIx32 " %016" PRIx64 "\n", start, hash.h);
            hash = Hash();
            start = u + 1;
        }
        if (u == last) break;
    }
    return 0;
}

// Differences of float positions as play makes them: positions on the
// 96-pixel block grid and its sub-pixel steps, whole pixels, and the axes.
int atan2Pairs(uint64_t count, uint64_t chunk) {
    uint64_t state = 88172645463325252ull;
    auto next = [&state]() {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        return state;
    };
    Hash hash;
    uint64_t start = 0;
    for (uint64_t i = 0; i < count; ++i) {
        uint64_t r = next();
        float dx, dy;
        switch (i % 4) {
            case 0:  // any position difference up to a few screens
                dx = static_cast<float>(static_cast<int64_t>(r & 0xFFFFF) - 0x80000) / 256.0f;
                dy = static_cast<float>(static_cast<int64_t>((r >> 20) & 0xFFFFF) - 0x80000) / 256.0f;
                break;
            case 1:  // whole pixels
                dx = static_cast<float>(static_cast<int32_t>(r & 0x7FF) - 1024);
                dy = static_cast<float>(static_cast<int32_t>((r >> 11) & 0x7FF) - 1024);
                break;
            case 2:  // random float bits in a sensible range
                dx = floatOf(static_cast<uint32_t>(r) & 0x447FFFFFu) * ((r >> 40) & 1 ? -1.0f : 1.0f);
                dy = floatOf(static_cast<uint32_t>(r >> 32) & 0x447FFFFFu) * ((r >> 41) & 1 ? -1.0f : 1.0f);
                break;
            default:  // positions minus positions with fractions of 0.001
                dx = (static_cast<float>(r % 2000) + 0.001f * static_cast<float>((r >> 16) % 1000)) -
                     static_cast<float>((r >> 32) % 2000);
                dy = (static_cast<float>((r >> 8) % 2000) - 0.999f) - static_cast<float>((r >> 40) % 2000);
                break;
        }
        hash.add(static_cast<float>(std::atan2(static_cast<double>(dy), static_cast<double>(dx))));
        if ((i + 1) % chunk == 0 || i + 1 == count) {
            std::printf("%" PRIu64 " %016" PRIx64 "\n", start, hash.h);
            hash = Hash();
            start = i + 1;
        }
    }
    return 0;
}
}  // namespace

int main(int argc, char** argv) {
    if (argc == 5 && !std::strcmp(argv[1], "sincos"))
        return sincos(static_cast<uint32_t>(std::strtoul(argv[2], nullptr, 0)),
                      static_cast<uint32_t>(std::strtoul(argv[3], nullptr, 0)),
                      static_cast<uint32_t>(std::strtoul(argv[4], nullptr, 0)));
    if (argc == 4 && !std::strcmp(argv[1], "atan2"))
        return atan2Pairs(std::strtoull(argv[2], nullptr, 0), std::strtoull(argv[3], nullptr, 0));
    std::fprintf(stderr, "usage: libm_agreement sincos FIRST LAST CHUNK | atan2 COUNT CHUNK\n");
    return 2;
}
