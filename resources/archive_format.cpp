// The archive key, scrambling by file position, name search forms and the
// header layout.
#include "resources/archive_format.h"

#include <cstring>

namespace {
// The pattern that stands in for the key string when none is set.
const uint8_t defaultPattern[kKeyLength] = {'T', 'o', 'r', 'v', 'a', 'n', 'e', '-', 'a', 'm', '0', '1'};
// The key string whose working key is tried after a wrong magic.
const char fallbackKeyString[] = "Fallback-key";

// Meant for n from 1 to 7. The cast drops the bits shifted above the byte: 0x81 by 4 is 0x810 |
// 0x08, cut to 0x18.
uint8_t rotateLeft(uint8_t b, int n) { return static_cast<uint8_t>((b << n) | (b >> (8 - n))); }

uint8_t reverseBits(uint8_t b) {
    uint8_t r = 0;
    // Bit i moves to bit 7 - i, so 0x13 becomes 0xC8.
    for (int i = 0; i < 8; ++i) r = static_cast<uint8_t>(r | (((b >> i) & 1) << (7 - i)));
    return r;
}

// Each of the 12 key positions has its own fixed operation.
uint8_t transformKeyByte(int position, uint8_t b) {
    switch (position) {
        case 0: return static_cast<uint8_t>(~b);
        case 1: return rotateLeft(b, 4);
        case 2: return static_cast<uint8_t>(b ^ 0x8A);
        case 3: return rotateLeft(b, 7);
        case 4: return static_cast<uint8_t>(b ^ 0x5C);
        case 5: return rotateLeft(b, 2);
        case 6: return reverseBits(b);
        case 7: return static_cast<uint8_t>(b ^ 0xE1);
        case 8: return rotateLeft(b, 3);
        case 9: return rotateLeft(b, 6);
        case 10: return static_cast<uint8_t>(b ^ 0x36);
        default: return rotateLeft(b, 5);
    }
}
}  // namespace

// Builds the working key in two steps: the string is repeated to fill all key positions, then each
// byte goes through its position's operation. "abc" fills them as "abcabcabcabc". A null or empty
// string selects the default pattern.
ArchiveKey makeArchiveKey(const char* keyString) {
    uint8_t source[kKeyLength];
    size_t length = keyString ? std::strlen(keyString) : 0;
    if (length > kMaxKeyString) length = kMaxKeyString;
    for (int i = 0; i < kKeyLength; ++i) {
        // The length test also guards the modulo against a zero divisor.
        source[i] = length ? static_cast<uint8_t>(keyString[i % length]) : defaultPattern[i];
    }
    ArchiveKey key;
    for (int i = 0; i < kKeyLength; ++i) key.bytes[i] = transformKeyByte(i, source[i]);
    return key;
}

ArchiveKey fallbackArchiveKey() { return makeArchiveKey(fallbackKeyString); }

// XOR undoes itself, so the same call scrambles and unscrambles. The key phase comes from the file
// position, so a range may be handled in pieces as long as each piece passes its own position.
void scrambleBytes(uint8_t* bytes, size_t count, const ArchiveKey& key, uint64_t filePos) {
    // 24 bytes of key starting at the right phase: three whole 8-byte words.
    uint8_t pattern[24];
    unsigned phase = static_cast<unsigned>(filePos % kKeyLength);
    // Two full key cycles fit in 24 bytes, so the pattern repeats without a seam. At position 30
    // the phase is 6, and the pattern starts with key byte 6.
    for (int i = 0; i < 24; ++i) pattern[i] = key.bytes[(phase + i) % kKeyLength];
    uint64_t words[3];
    std::memcpy(words, pattern, sizeof words);
    size_t i = 0;
    for (; i + 24 <= count; i += 24) {
        for (int w = 0; w < 3; ++w) {
            uint64_t v;
            std::memcpy(&v, bytes + i + 8 * w, 8);
            v ^= words[w];
            std::memcpy(bytes + i + 8 * w, &v, 8);
        }
    }
    // i is a multiple of 24 on entry, so the tail starts at the pattern's beginning.
    for (; i < count; ++i) bytes[i] ^= pattern[i % 24];
}

std::string upperCaseName(const char* text, size_t length) {
    std::string out(text, length);
    for (size_t i = 0; i < length; ++i) {
        uint8_t b = static_cast<uint8_t>(out[i]);
        // A Shift-JIS trail byte can have the value of an ASCII lowercase letter, and changing it
        // would make another character. A lead byte at the very end has no trail to skip and stays
        // unchanged.
        if (isShiftJisLead(b) && i + 1 < length) {
            ++i;  // the trail byte stays as it is
        } else if (b >= 'a' && b <= 'z') {
            out[i] = static_cast<char>(b - 'a' + 'A');
        }
    }
    return out;
}

SearchForm makeSearchForm(const char* name, size_t length) {
    SearchForm form;
    std::string upper = upperCaseName(name, length);
    // The extra word guarantees at least one zero byte after the name: lengths 4 and 5 both give 2
    // words, 8 bytes.
    form.wordCount = static_cast<uint16_t>(length / 4 + 1);
    uint32_t sum = 0;
    // Summed over the upper-case form as unsigned bytes, so names differing only in ASCII case
    // agree; "abcd" gives 65 + 66 + 67 + 68 = 266. The stored sum keeps the low 16 bits.
    for (unsigned char c : upper) sum += c;
    form.checkSum = static_cast<uint16_t>(sum);
    form.padded = upper;
    form.padded.resize(static_cast<size_t>(form.wordCount) * 4, '\0');
    return form;
}

// Needs 24 readable bytes and checks no value; judging the magic and offsets is left to the
// caller.
ArchiveHeader parseArchiveHeader(const uint8_t* b) {
    ArchiveHeader h;
    h.magic = readU16(b);
    h.version = readU16(b + 2);
    h.tableSize = readU32(b + 4);
    h.dataOffset = readU32(b + 8);
    h.tableOffset = readU32(b + 12);
    h.fileTableOffset = readU32(b + 16);
    h.directoryTableOffset = readU32(b + 20);
    return h;
}

// Must keep the same offsets as parseArchiveHeader; it fills 24 bytes.
void storeArchiveHeader(const ArchiveHeader& h, uint8_t* b) {
    writeU16(b, h.magic);
    writeU16(b + 2, h.version);
    writeU32(b + 4, h.tableSize);
    writeU32(b + 8, h.dataOffset);
    writeU32(b + 12, h.tableOffset);
    writeU32(b + 16, h.fileTableOffset);
    writeU32(b + 20, h.directoryTableOffset);
}
