// Fuzz target: the decompressor. The input's first two bytes give the
// output size and the third the escape byte; the rest is the code stream,
// decoded into a buffer of exactly that size. The whole input is also
// decoded as a block, and must survive an encode/decode round trip.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "resources/archive_codec.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 3) return 0;
    size_t capacity = data[0] | (static_cast<size_t>(data[1]) << 8);
    {
        std::vector<uint8_t> out(capacity);
        size_t produced = 0;
        decodeStream(data[2], data + 3, size - 3, out.data(), capacity, &produced);
        if (produced > capacity) abort();
        std::vector<uint8_t> blockOut(capacity);
        decodeBlock(data, size, blockOut.data(), capacity, &produced);
        if (produced > capacity) abort();
    }
    std::vector<uint8_t> block(maxEncodedBlockSize(size));
    size_t blockSize = encodeBlock(data, size, block.data());
    if (blockSize > block.size()) abort();
    std::vector<uint8_t> back(size);
    size_t produced = 0;
    if (decodeBlock(block.data(), blockSize, back.data(), size, &produced) != DecodeResult::Ok || produced != size ||
        (size && std::memcmp(back.data(), data, size) != 0))
        abort();
    return 0;
}
