// Decoder of the archive's compressed blocks. Every read and write is checked
// against its buffer: a bad or cut stream stops decoding with a reason.
#include <cstring>

#include "resources/archive_codec.h"
#include "resources/archive_format.h"

namespace {
// Copies a match whose source overlaps its destination (distance < length):
// the last `distance` bytes repeat.
void copyOverlapping(uint8_t* dst, size_t distance, size_t length) {
    const uint8_t* src = dst - distance;
    // With distance 1 the match is a single byte repeated, so a fill replaces the copy.
    if (distance == 1) {
        std::memset(dst, *src, length);
        return;
    }
    // Steps of 8 need a source at least 8 bytes behind, so that each read sees finished output.
    // The tail goes byte by byte because decodeStream sends such distances here only when fewer
    // than 8 spare bytes follow the match.
    if (distance >= 8) {
        size_t i = 0;
        for (; i + 8 <= length; i += 8) std::memcpy(dst + i, src + i, 8);
        for (; i < length; ++i) dst[i] = src[i];
        return;
    }
    // At distances 2 to 7 a byte may depend on one written just before it: after "ab", distance 2
    // and length 5 give "ababa".
    for (size_t i = 0; i < length; ++i) dst[i] = src[i];
}
}  // namespace

DecodeResult decodeStream(uint8_t escape, const uint8_t* input, size_t size, uint8_t* out, size_t capacity,
                          size_t* produced) {
    const uint8_t* ip = input;
    const uint8_t* const end = input + size;
    const uint64_t escapes = 0x0101010101010101ull * escape;
    size_t op = 0;
    DecodeResult result = DecodeResult::Ok;
    while (ip < end) {
        // Literals up to the next escape byte: a few words at a time while
        // both buffers have room for a whole word (bytes copied past the
        // escape are overwritten later), then a library search.
        bool atEscape = false;
        for (int words = 0; words < 4 && end - ip >= 8 && capacity - op >= 8; ++words) {
            uint64_t word;
            std::memcpy(&word, ip, 8);
            std::memcpy(out + op, &word, 8);
            uint64_t t = word ^ escapes;
            // The XOR made escape bytes zero, and this sets the top bit of zero bytes. A borrow
            // can also flag a byte above the first zero, but the lowest flag is exact and is the
            // one used.
            uint64_t found = (t - 0x0101010101010101ull) & ~t & 0x8080808080808080ull;
            if (found) {
                // Counting from the low end relies on little-endian words: an escape in byte 3
                // sets bit 31, and 31 / 8 gives the 3 literals before it.
                size_t n = static_cast<size_t>(__builtin_ctzll(found)) / 8;
                ip += n;
                op += n;
                atEscape = true;
                break;
            }
            ip += 8;
            op += 8;
        }
        if (!atEscape) {
            const uint8_t* mark =
                static_cast<const uint8_t*>(std::memchr(ip, escape, static_cast<size_t>(end - ip)));
            size_t run = static_cast<size_t>((mark ? mark : end) - ip);
            if (run > capacity - op) {
                result = DecodeResult::OutputFull;
                break;
            }
            if (run) std::memcpy(out + op, ip, run);
            op += run;
            ip += run;
            // Ending in literals is a normal end of the stream, so the result stays Ok.
            if (!mark) break;
        }

        if (end - ip < 2) {
            result = DecodeResult::TruncatedCode;
            break;
        }
        uint32_t c = ip[1];
        // A doubled escape stands for the literal byte itself; no control byte ever has this
        // value.
        if (c == escape) {
            if (op == capacity) {
                result = DecodeResult::OutputFull;
                break;
            }
            out[op++] = escape;
            ip += 2;
            continue;
        }
        // Undoes the encoder's step over the escape value: with escape 0, a stored 6 means control
        // 5.
        if (c > escape) --c;
        const uint8_t* code = ip + 2;
        // The top five bits are the low part of the length, and bit 2 announces a byte with the
        // next eight. Control 5 followed by 3 gives 3 << 5 = 96, plus kMinMatch = 100.
        size_t length = c >> 3;
        if (c & 4) {
            if (code >= end) {
                result = DecodeResult::TruncatedCode;
                break;
            }
            length |= static_cast<size_t>(*code++) << 5;
        }
        length += kMinMatch;
        uint32_t selector = c & 3;
        if (selector == 3) {
            result = DecodeResult::BadSelector;
            break;
        }
        size_t distanceBytes = selector + 1;
        if (static_cast<size_t>(end - code) < distanceBytes) {
            result = DecodeResult::TruncatedCode;
            break;
        }
        size_t distance = code[0];
        if (distanceBytes > 1) distance |= static_cast<size_t>(code[1]) << 8;
        if (distanceBytes > 2) distance |= static_cast<size_t>(code[2]) << 16;
        distance += 1;
        code += distanceBytes;
        // Checked before any copy, since the source would start before out[0]; with op at 0 every
        // match fails here.
        if (distance > op) {
            result = DecodeResult::BadDistance;
            break;
        }
        if (length > capacity - op) {
            result = DecodeResult::OutputFull;
            break;
        }
        uint8_t* dst = out + op;
        // Distance 8 keeps each word's source finished, and 8 spare bytes keep the overrun inside
        // the buffer.
        if (distance >= 8 && capacity - op - length >= 8) {
            // Whole words; the last may run up to 7 bytes past the match.
            const uint8_t* src = dst - distance;
            for (size_t i = 0; i < length; i += 8) std::memcpy(dst + i, src + i, 8);
        } else if (distance >= length) {
            std::memcpy(dst, dst - distance, length);
        } else {
            copyOverlapping(dst, distance, length);
        }
        op += length;
        ip = code;
    }
    *produced = op;
    return result;
}

DecodeResult decodeBlock(const uint8_t* block, size_t blockBytes, uint8_t* out, size_t capacity, size_t* produced) {
    *produced = 0;
    if (blockBytes < kBlockHeaderSize) return DecodeResult::BadHeader;
    uint32_t blockSize = readU32(block + 4);
    if (blockSize < kBlockHeaderSize) return DecodeResult::BadHeader;
    // A cut block still decodes as far as it goes: a field of 5000 with 4000 bytes present leaves
    // a stream of 3991.
    size_t streamEnd = blockSize < blockBytes ? blockSize : blockBytes;
    return decodeStream(block[8], block + kBlockHeaderSize, streamEnd - kBlockHeaderSize, out, capacity, produced);
}
