// The resource archive format: layout constants, the working key built from
// a key string, scrambling by absolute file position, and the upper-cased
// search form of names. Shared by the reader, the writer and the tools.
// docs/archive-format.md describes every byte of the format.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

constexpr uint16_t kArchiveMagic = 0x5844;  // the bytes 'D' 'X'
constexpr uint16_t kArchiveNewestVersion = 3;
constexpr uint32_t kArchiveHeaderSize = 24;
constexpr uint32_t kDirectoryRecordSize = 16;
constexpr uint32_t kEntrySizeOld = 40;  // versions 0 and 1
constexpr uint32_t kEntrySizeNew = 44;  // versions 2 and 3
constexpr uint32_t kNotCompressed = 0xFFFFFFFFu;
constexpr uint32_t kNoParent = 0xFFFFFFFFu;
constexpr uint32_t kAttributeDirectory = 0x10;
constexpr uint32_t kAttributeFile = 0x20;
constexpr int kKeyLength = 12;
constexpr size_t kMaxKeyString = 12;
// Longest full path, candidate archive path and member path, in bytes.
constexpr size_t kMaxPathBytes = 255;

struct ArchiveKey {
    uint8_t bytes[kKeyLength];
};

// The working key of a key string (nullptr or "" = no key string: the
// default pattern). Strings longer than 12 bytes count by their first 12.
ArchiveKey makeArchiveKey(const char* keyString);
// The key tried when a header does not unscramble to the magic.
ArchiveKey fallbackArchiveKey();

// XORs bytes that sit at absolute file offset filePos onward with the key.
// Scrambling and unscrambling are the same operation.
void scrambleBytes(uint8_t* bytes, size_t count, const ArchiveKey& key, uint64_t filePos);

// True when byte b starts a Shift-JIS double-byte character.
inline bool isShiftJisLead(uint8_t b) { return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC); }

// Upper-cases ASCII a-z, copying Shift-JIS double-byte characters unchanged.
std::string upperCaseName(const char* text, size_t length);

// The stored search form of a name: W words of upper-cased bytes padded with
// zeros (W = length / 4 + 1) and the 16-bit sum of the unpadded bytes.
struct SearchForm {
    uint16_t wordCount = 0;
    uint16_t checkSum = 0;
    std::string padded;  // wordCount * 4 bytes
};
SearchForm makeSearchForm(const char* name, size_t length);

struct ArchiveHeader {
    uint16_t magic = 0;
    uint16_t version = 0;
    uint32_t tableSize = 0;
    uint32_t dataOffset = 0;
    uint32_t tableOffset = 0;
    uint32_t fileTableOffset = 0;
    uint32_t directoryTableOffset = 0;
};

struct ArchiveEntry {
    uint32_t nameOffset = 0;
    uint32_t attributes = 0;
    uint64_t creationTime = 0, accessTime = 0, writeTime = 0;
    uint32_t dataOffset = 0;  // directories: offset of their DirectoryRecord
    uint32_t dataSize = 0;
    uint32_t compressedSize = kNotCompressed;
    bool isDirectory() const { return (attributes & kAttributeDirectory) != 0; }
};

struct ArchiveDirectoryRecord {
    uint32_t ownEntry = 0;  // written by the packer, never read
    uint32_t parent = kNoParent;
    uint32_t entryCount = 0;
    uint32_t firstEntry = 0;
};

inline uint32_t entryStrideOf(uint16_t version) { return version >= 2 ? kEntrySizeNew : kEntrySizeOld; }

inline uint16_t readU16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
inline uint32_t readU32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
           (static_cast<uint32_t>(p[3]) << 24);
}
inline uint64_t readU64(const uint8_t* p) { return readU32(p) | (static_cast<uint64_t>(readU32(p + 4)) << 32); }
inline void writeU16(uint8_t* p, uint16_t v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}
inline void writeU32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

ArchiveHeader parseArchiveHeader(const uint8_t* bytes);  // 24 unscrambled bytes
void storeArchiveHeader(const ArchiveHeader& header, uint8_t* bytes);
