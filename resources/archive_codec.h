// The archive's own compression: an LZ77 byte stream with an escape byte.
// A compressed block is a 9-byte header (decompressed size, block size,
// escape byte) followed by the code stream.
#pragma once

#include <cstddef>
#include <cstdint>

constexpr uint32_t kBlockHeaderSize = 9;
constexpr uint32_t kMinMatch = 4;
constexpr uint32_t kMaxMatch = 8191 + 4;
constexpr uint32_t kMaxDistance = 1u << 24;
// Most output one stream byte can produce (a 4-byte code giving 8195 bytes).
constexpr uint64_t kMaxExpansionPerByte = (kMaxMatch + 3) / 4;

enum class DecodeResult {
    Ok,             // the whole stream was decoded
    OutputFull,     // a literal or match would write past the output's end
    TruncatedCode,  // the stream ends inside a code
    BadSelector,    // distance selector 3
    BadDistance,    // a distance reaching before the start of the output
    BadHeader,      // block shorter than its header, or block size field out of range
};

// Decodes a code stream with escape byte `escape` into out[0..capacity).
// Stops at the first fault; *produced is the number of bytes written so far.
// Never reads past input[size) nor writes past out[capacity).
DecodeResult decodeStream(uint8_t escape, const uint8_t* input, size_t size, uint8_t* out, size_t capacity,
                          size_t* produced);

// Decodes a whole block (header included). The stream is the block-size
// field's count of bytes, cut to `blockBytes` when the field claims more.
DecodeResult decodeBlock(const uint8_t* block, size_t blockBytes, uint8_t* out, size_t capacity,
                         size_t* produced);

// Largest block encodeBlock can write for `size` input bytes.
size_t maxEncodedBlockSize(size_t size);

// Writes a block for input[0..size) into out (room for maxEncodedBlockSize)
// and returns its size. The escape byte is the input's least frequent byte.
size_t encodeBlock(const uint8_t* input, size_t size, uint8_t* out);
