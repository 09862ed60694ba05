// The archive's compression: hand-written code streams decode as the format
// says, damaged streams stop without touching memory outside the buffers,
// and the encoder's blocks decode back to their input.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "resources/archive_codec.h"
#include "resources/archive_format.h"

namespace {
struct Decoded {
    DecodeResult result;
    std::string bytes;
};

// Decodes into a buffer of `capacity` bytes followed by guard bytes that
// must stay untouched.
Decoded decode(uint8_t escape, const std::string& stream, size_t capacity) {
    std::vector<uint8_t> in(stream.begin(), stream.end());
    std::vector<uint8_t> out(capacity + 16, 0xA5);
    size_t produced = 12345;
    DecodeResult r = decodeStream(escape, in.data(), in.size(), out.data(), capacity, &produced);
    for (size_t i = capacity; i < out.size(); ++i) EXPECT_EQ(out[i], 0xA5) << "guard byte " << i;
    EXPECT_LE(produced, capacity);
    return {r, std::string(reinterpret_cast<char*>(out.data()), produced)};
}

std::string bytes(std::initializer_list<int> list) {
    std::string s;
    for (int b : list) s.push_back(static_cast<char>(b));
    return s;
}

TEST(ArchiveDecoder, HandWrittenCodes) {
    struct Case {
        const char* what;
        uint8_t escape;
        std::string stream;
        std::string expected;
    };
    const Case cases[] = {
        // distance 1 length 10: control (10-4)<<3 | selector 0 = 48
        {"distance 1 length 10", 0xFF, "A" + bytes({0xFF, 48, 0}), std::string(11, 'A')},
        {"escaped literal", 0x41, bytes({0x41, 0x41}) + "B", "AB"},
        // control 0x30 is at or above the escape 0x10, so it is stored as 0x31
        {"control above escape", 0x10, "xyz" + bytes({0x10, 0x31, 2}), "xyzxyzxyzxyzx"},
        {"control below escape", 0xF0, "xyz" + bytes({0xF0, 0x30, 2}), "xyzxyzxyzxyzx"},
        // control (3 << 3) = 24 is at or above the escape 0, so it is stored as 25
        {"overlap distance 2", 0x00, "ab" + bytes({0x00, 25, 1}), "ababababa"},
        // two-byte distance: 300 back (stored 299 = 0x012B)
        {"selector 1", 0xFE, std::string(300, 'q') + bytes({0xFE, 0x01, 0x2B, 0x01}), std::string(304, 'q')},
        // length extension: low bits 5, extension byte 2 -> 5 | 64 = 69, +4 = 73
        {"length extension", 0xFE, "z" + bytes({0xFE, (5 << 3) | 4, 2, 0}), std::string(74, 'z')},
        {"longest match", 0xFE, "k" + bytes({0xFE, (31 << 3) | 4, 255, 0}), std::string(8196, 'k')},
    };
    for (const Case& c : cases) {
        Decoded d = decode(c.escape, c.stream, c.expected.size());
        EXPECT_EQ(d.result, DecodeResult::Ok) << c.what;
        EXPECT_EQ(d.bytes, c.expected) << c.what;
    }
}

TEST(ArchiveDecoder, ThreeByteDistance) {
    std::string prefix(70000, '\0');
    for (size_t i = 0; i < prefix.size(); ++i) prefix[i] = static_cast<char>('a' + i % 7);
    prefix[0] = 'X';
    prefix[1] = 'Y';
    prefix[2] = 'Z';
    prefix[3] = 'W';
    // back to offset 0: distance 70000, stored 69999 = 0x01116F, selector 2
    std::string stream = prefix + bytes({0xFF, 2, 0x6F, 0x11, 0x01});
    Decoded d = decode(0xFF, stream, 70004);
    EXPECT_EQ(d.result, DecodeResult::Ok);
    EXPECT_EQ(d.bytes.substr(70000), "XYZW");
}

TEST(ArchiveDecoder, DamagedStreamsStopSafely) {
    struct Case {
        const char* what;
        std::string stream;
        size_t capacity;
        DecodeResult result;
        size_t produced;
    };
    const uint8_t E = 0xFF;
    const Case cases[] = {
        {"literal beyond the output", "abcdef", 4, DecodeResult::OutputFull, 0},
        {"escaped literal beyond the output", "abcd" + bytes({E, E}), 4, DecodeResult::OutputFull, 4},
        {"match beyond the output", "A" + bytes({E, 48, 0}), 8, DecodeResult::OutputFull, 1},
        {"ends after the escape", "ab" + bytes({E}), 10, DecodeResult::TruncatedCode, 2},
        {"ends before the length byte", "ab" + bytes({E, 4}), 10, DecodeResult::TruncatedCode, 2},
        {"ends inside the distance", "ab" + bytes({E, 1, 0}), 10, DecodeResult::TruncatedCode, 2},
        {"selector 3", "ab" + bytes({E, 3, 0, 0, 0}), 10, DecodeResult::BadSelector, 2},
        {"distance before the start", "ab" + bytes({E, 0, 2}), 10, DecodeResult::BadDistance, 2},
        {"match with no output yet", bytes({E, 0, 0}), 10, DecodeResult::BadDistance, 0},
        {"empty output, one literal", "a", 0, DecodeResult::OutputFull, 0},
    };
    for (const Case& c : cases) {
        Decoded d = decode(E, c.stream, c.capacity);
        EXPECT_EQ(d.result, c.result) << c.what;
        EXPECT_EQ(d.bytes.size(), c.produced) << c.what;
    }
}

TEST(ArchiveDecoder, BlockHeaderIsChecked) {
    size_t produced = 99;
    uint8_t out[16];
    uint8_t shortBlock[5] = {};
    EXPECT_EQ(decodeBlock(shortBlock, sizeof shortBlock, out, sizeof out, &produced), DecodeResult::BadHeader);
    // A block size field below the header size.
    uint8_t small[9] = {1, 0, 0, 0, 8, 0, 0, 0, 0xFF};
    EXPECT_EQ(decodeBlock(small, sizeof small, out, sizeof out, &produced), DecodeResult::BadHeader);
    // A block size field larger than the bytes at hand: decoding stops at
    // the bytes at hand (here inside a code).
    uint8_t claimsMore[12] = {3, 0, 0, 0, 200, 0, 0, 0, 0xFF, 'a', 0xFF, 48};
    EXPECT_EQ(decodeBlock(claimsMore, sizeof claimsMore, out, sizeof out, &produced), DecodeResult::TruncatedCode);
    EXPECT_EQ(produced, 1u);
    // A block size field smaller than the bytes at hand: the rest is ignored.
    uint8_t claimsLess[12] = {1, 0, 0, 0, 10, 0, 0, 0, 0xFF, 'a', 0xFF, 0xFF};
    EXPECT_EQ(decodeBlock(claimsLess, sizeof claimsLess, out, sizeof out, &produced), DecodeResult::Ok);
    EXPECT_EQ(produced, 1u);
}

std::string roundTrip(const std::string& input, uint8_t* escapeOut = nullptr) {
    std::vector<uint8_t> block(maxEncodedBlockSize(input.size()));
    size_t size = encodeBlock(reinterpret_cast<const uint8_t*>(input.data()), input.size(), block.data());
    EXPECT_LE(size, block.size());
    EXPECT_EQ(readU32(block.data()), input.size());
    EXPECT_EQ(readU32(block.data() + 4), size);
    if (escapeOut) *escapeOut = block[8];
    std::string out(input.size(), '\0');
    size_t produced = 0;
    EXPECT_EQ(decodeBlock(block.data(), size, reinterpret_cast<uint8_t*>(out.data()), out.size(), &produced),
              DecodeResult::Ok);
    out.resize(produced);
    return out;
}

TEST(ArchiveEncoder, RoundTripsAssortedInputs) {
    uint32_t seed = 12345;
    auto next = [&seed]() { return seed = seed * 1103515245u + 12345u; };
    std::string random(200000, '\0');
    for (char& c : random) c = static_cast<char>(next() >> 24);
    std::string allBytes;
    for (int r = 0; r < 50; ++r)
        for (int b = 0; b < 256; ++b) allBytes.push_back(static_cast<char>(b));
    std::string text;
    for (int i = 0; i < 5000; ++i) text += "stage " + std::to_string(i % 37) + ", enemy " + std::to_string(i * 7 % 101) + "\n";
    std::string mixed = random.substr(0, 5000) + text + random.substr(0, 5000) + std::string(30000, '\0') + allBytes;
    const std::string inputs[] = {std::string(), "x", "abc", "abcd", std::string(100000, 'r'), random, allBytes,
                                  text, mixed};
    for (const std::string& input : inputs) EXPECT_EQ(roundTrip(input), input) << "size " << input.size();
}

TEST(ArchiveEncoder, EscapeIsTheLeastFrequentByte) {
    std::string input;
    for (int b = 0; b < 256; ++b) input += std::string(b == 0x37 ? 1 : 3, static_cast<char>(b));
    uint8_t escape = 0;
    EXPECT_EQ(roundTrip(input, &escape), input);
    EXPECT_EQ(escape, 0x37);
}

TEST(ArchiveEncoder, CompressesRepetitiveData) {
    std::string text;
    for (int i = 0; i < 2000; ++i) text += "the quick brown fox jumps over the lazy dog " + std::to_string(i % 10) + "\n";
    std::vector<uint8_t> block(maxEncodedBlockSize(text.size()));
    size_t size = encodeBlock(reinterpret_cast<const uint8_t*>(text.data()), text.size(), block.data());
    EXPECT_LT(size, text.size() / 20);
}

TEST(ArchiveNames, SearchFormKeepsShiftJisTrailBytes) {
    // 0x83 0x61 is one double-byte character: its second byte 'a' stays.
    const char name[] = "\x83" "ab.txt";
    SearchForm form = makeSearchForm(name, std::strlen(name));
    EXPECT_EQ(form.padded, std::string("\x83" "aB.TXT\0\0", 8));
    EXPECT_EQ(form.wordCount, 2);
    unsigned sum = 0x83 + 'a' + 'B' + '.' + 'T' + 'X' + 'T';
    EXPECT_EQ(form.checkSum, sum);
    // Length a multiple of four still gets a whole word of padding.
    SearchForm four = makeSearchForm("abcd", 4);
    EXPECT_EQ(four.wordCount, 2);
    EXPECT_EQ(four.padded, std::string("ABCD\0\0\0\0", 8));
}

TEST(ArchiveKeys, WorkingKeyFollowsTheDocumentedTransformation) {
    // Hand-computed from the per-position operations in docs/archive-format.md.
    const uint8_t fromFive[12] = {0x9E, 0x26, 0xE9, 0x32, 0x39, 0x85, 0x46, 0x82, 0x23, 0x59, 0x57, 0x4C};
    const uint8_t noKey[12] = {0xAB, 0xF6, 0xF8, 0x3B, 0x3D, 0xB9, 0xA6, 0xCC, 0x0B, 0x5B, 0x06, 0x26};
    EXPECT_EQ(0, std::memcmp(makeArchiveKey("abcde").bytes, fromFive, 12));
    EXPECT_EQ(0, std::memcmp(makeArchiveKey(nullptr).bytes, noKey, 12));
    EXPECT_EQ(0, std::memcmp(makeArchiveKey("").bytes, noKey, 12));
    // 5 characters repeat as 1-5, 1-5, 1-2; 13 count as their first 12.
    EXPECT_EQ(0, std::memcmp(makeArchiveKey("abcde").bytes, makeArchiveKey("abcdeabcdeab").bytes, 12));
    EXPECT_EQ(0, std::memcmp(makeArchiveKey("abcdefghijklm").bytes, makeArchiveKey("abcdefghijkl").bytes, 12));
    EXPECT_NE(0, std::memcmp(makeArchiveKey("abcdefghijkl").bytes, makeArchiveKey("abcdefghijk").bytes, 12));
}

TEST(ArchiveKeys, ScramblingUsesTheAbsolutePosition) {
    ArchiveKey key = makeArchiveKey("abcde");
    std::string data(100, '\0');
    std::string whole = data;
    scrambleBytes(reinterpret_cast<uint8_t*>(whole.data()), whole.size(), key, 7);
    for (size_t i = 0; i < whole.size(); ++i)
        ASSERT_EQ(static_cast<uint8_t>(whole[i]), key.bytes[(7 + i) % 12]) << i;
    // Scrambling in pieces gives the same bytes as in one go.
    std::string pieces = data;
    scrambleBytes(reinterpret_cast<uint8_t*>(pieces.data()), 13, key, 7);
    scrambleBytes(reinterpret_cast<uint8_t*>(pieces.data()) + 13, 87, key, 20);
    EXPECT_EQ(pieces, whole);
}
}  // namespace
