// Encoder of the archive's compressed blocks: LZ77 over a 16 MiB window with
// hash chains and one step of lazy matching. Each match is weighed by what it
// saves over literals, since far distances cost more bytes.
#include <cstring>
#include <vector>

#include "resources/archive_codec.h"
#include "resources/archive_format.h"

namespace {
constexpr int kMaxHashBits = 17;
constexpr int kMaxChain = 48;
constexpr uint32_t kNiceLength = 1024;  // a match this long ends the search

struct Match {
    uint32_t length = 0;
    uint32_t distance = 0;
    int gain = 0;  // bytes saved over coding the same bytes as literals
};

// Reads four bytes, so p must lie at least kMinMatch before the end of the input. The product's
// top bits are kept, as they depend on all the bits of v.
uint32_t hashAt(const uint8_t* p, int bits) {
    uint32_t v;
    std::memcpy(&v, p, 4);
    return (v * 2654435761u) >> (32 - bits);
}

// Must agree with the bytes putMatch writes, or gains would be wrong. Length 4 costs 3 bytes at
// distance 256 (gain 1) but 4 at distance 257 (gain 0, so not worth coding).
int codeCost(uint32_t length, uint32_t distance) {
    uint32_t d = distance - 1;
    return 2 + (length - kMinMatch >= 32 ? 1 : 0) + (d < 0x100 ? 1 : d < 0x10000 ? 2 : 3);
}

uint32_t matchLength(const uint8_t* a, const uint8_t* b, uint32_t limit) {
    uint32_t n = 0;
    while (n + 8 <= limit) {
        uint64_t x, y;
        std::memcpy(&x, a + n, 8);
        std::memcpy(&y, b + n, 8);
        // The lowest differing bit lies in the first differing byte on a little-endian machine.
        if (x != y) return n + static_cast<uint32_t>(__builtin_ctzll(x ^ y) / 8);
        n += 8;
    }
    while (n < limit && a[n] == b[n]) ++n;
    return n;
}

// Match finder over one input: head holds the newest position for each hash, and prev links a
// position to the one before it with the same hash. Positions must be asked for in rising order,
// because insertion never goes back.
struct Encoder {
    const uint8_t* in;
    size_t size;
    uint8_t escape;
    int hashBits;
    std::vector<int32_t> head;
    std::vector<int32_t> prev;
    size_t mask;
    size_t inserted = 0;  // positions below this are in the chains

    void insertUpTo(size_t pos) {
        // The last three positions have too few bytes to hash, so they never enter the chains.
        size_t last = size >= kMinMatch ? size - kMinMatch + 1 : 0;
        if (pos > last) pos = last;
        for (; inserted < pos; ++inserted) {
            uint32_t h = hashAt(in + inserted, hashBits);
            prev[inserted & mask] = head[h];
            head[h] = static_cast<int32_t>(inserted);
        }
    }

    int literalCost(size_t pos) const { return in[pos] == escape ? 2 : 1; }

    // Walks the chain from the nearest candidate outwards and keeps the best gain, not the longest
    // match. Only positions below pos are inserted first, so a position cannot match itself.
    // Without a useful match the gain stays 0.
    Match findMatch(size_t pos) {
        Match best;
        if (pos + kMinMatch > size) return best;
        insertUpTo(pos);
        uint32_t limit = static_cast<uint32_t>(size - pos < kMaxMatch ? size - pos : kMaxMatch);
        int32_t candidate = head[hashAt(in + pos, hashBits)];
        for (int chain = 0; chain < kMaxChain && candidate >= 0; ++chain) {
            size_t distance = pos - static_cast<size_t>(candidate);
            if (distance > kMaxDistance) break;
            const uint8_t* c = in + candidate;
            // A candidate can only beat the best length if it also agrees at that index, so one
            // byte rules out most of the work. The limit test keeps the index inside the input.
            if (best.length < limit && c[best.length] == in[pos + best.length]) {
                uint32_t length = matchLength(c, in + pos, limit);
                if (length >= kMinMatch) {
                    int literals = 0;
                    // Escape bytes count double for the first 64 bytes only; later ones count as
                    // one, so a long match's gain may be understated but never overstated.
                    for (uint32_t i = 0; i < length && i < 64; ++i) literals += literalCost(pos + i);
                    if (length > 64) literals += static_cast<int>(length - 64);
                    int gain = literals - codeCost(length, static_cast<uint32_t>(distance));
                    if (gain > best.gain) {
                        best = {length, static_cast<uint32_t>(distance), gain};
                        if (length >= kNiceLength || length == limit) break;
                    }
                }
            }
            int32_t next = prev[static_cast<size_t>(candidate) & mask];
            if (next >= candidate) break;
            candidate = next;
        }
        return best;
    }
};

// Ties go to the lowest value. A byte absent from the input is ideal, as no literal then needs
// doubling.
uint8_t leastFrequentByte(const uint8_t* in, size_t size) {
    size_t counts[256] = {};
    for (size_t i = 0; i < size; ++i) ++counts[in[i]];
    int best = 0;
    for (int b = 1; b < 256; ++b)
        if (counts[b] < counts[best]) best = b;
    return static_cast<uint8_t>(best);
}

uint8_t* putLiteral(uint8_t* out, uint8_t b, uint8_t escape) {
    *out++ = b;
    if (b == escape) *out++ = escape;
    return out;
}

uint8_t* putMatch(uint8_t* out, uint32_t length, uint32_t distance, uint8_t escape) {
    uint32_t extra = length - kMinMatch;
    uint32_t d = distance - 1;
    uint32_t selector = d < 0x100 ? 0 : d < 0x10000 ? 1 : 2;
    uint32_t control = ((extra & 31) << 3) | selector;
    if (extra >= 32) control |= 4;
    // Steps over the escape value, which would read as a doubled escape. Control is at most 254
    // before this, so it still fits a byte.
    if (control >= escape) ++control;
    *out++ = escape;
    *out++ = static_cast<uint8_t>(control);
    if (extra >= 32) *out++ = static_cast<uint8_t>(extra >> 5);
    // Low byte first. Length 100 at distance 300 with escape 0 becomes 0, 6, 3, 43, 1.
    for (uint32_t i = 0; i <= selector; ++i) *out++ = static_cast<uint8_t>(d >> (8 * i));
    return out;
}
}  // namespace

// The least frequent byte occurs at most size / 256 times, which bounds the doubled literals;
// matches are written only when they save bytes.
size_t maxEncodedBlockSize(size_t size) { return kBlockHeaderSize + size + size / 256 + 16; }

size_t encodeBlock(const uint8_t* input, size_t size, uint8_t* out) {
    Encoder e;
    e.in = input;
    e.size = size;
    e.escape = leastFrequentByte(input, size);
    size_t window = 1;
    while (window < size && window < kMaxDistance) window <<= 1;
    // The window is a power of two, so the mask can replace a modulo: 5000 input bytes give a
    // window of 8192 and 13 hash bits.
    e.mask = window - 1;
    e.hashBits = 10;
    while (e.hashBits < kMaxHashBits && (size_t{1} << e.hashBits) < size) ++e.hashBits;
    e.head.assign(size_t{1} << e.hashBits, -1);
    e.prev.assign(window, -1);

    uint8_t* op = out + kBlockHeaderSize;
    size_t pos = 0;
    Match current = e.findMatch(0);
    while (pos < size) {
        // On every pass current is the match found at pos.
        if (current.gain <= 0) {
            op = putLiteral(op, input[pos], e.escape);
            ++pos;
            current = e.findMatch(pos);
            continue;
        }
        // If starting one byte later saves more, this byte goes out as a literal and the later
        // match is itself tested against its successor.
        Match next = e.findMatch(pos + 1);
        if (next.gain > current.gain) {
            op = putLiteral(op, input[pos], e.escape);
            ++pos;
            current = next;
            continue;
        }
        op = putMatch(op, current.length, current.distance, e.escape);
        pos += current.length;
        current = e.findMatch(pos);
    }
    size_t blockSize = static_cast<size_t>(op - out);
    // The header comes last because the block size is known only now. Empty input gives a block of
    // just the 9 header bytes.
    writeU32(out, static_cast<uint32_t>(size));
    writeU32(out + 4, static_cast<uint32_t>(blockSize));
    out[8] = e.escape;
    return blockSize;
}
