// Reading one archive file: its header and table block, member lookup by
// path, directory walking, and member data (in place or decompressed).
// Every table access is checked against the table block, so a damaged or
// hostile archive yields "not found" or a failed member, never a bad read.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "resources/archive_format.h"

struct ArchiveReader {
    FILE* file = nullptr;
    uint64_t fileSize = 0;
    int64_t filePos = -1;  // where the file stands; -1 unknown
    ArchiveHeader header;
    uint8_t* table = nullptr;  // the unscrambled table block
    ArchiveKey key;
    uint32_t entryStride = kEntrySizeNew;
};

// Takes the open file (the reader closes it). Tries the working key `key`,
// then the fallback key. False (file closed) when it is not an archive.
bool openArchiveReader(ArchiveReader* reader, FILE* file, const ArchiveKey& key);
// The same for a file whose size is known (a memory stream, which has no
// descriptor to ask).
bool openArchiveReaderOfSize(ArchiveReader* reader, FILE* file, uint64_t fileSize, const ArchiveKey& key);
void closeArchiveReader(ArchiveReader* reader);

// Reads count bytes at absolute file offset pos and unscrambles them.
bool readArchiveBytes(ArchiveReader* reader, uint64_t pos, void* buffer, size_t count);

bool archiveEntryAt(const ArchiveReader* reader, uint32_t entryOffset, ArchiveEntry* entry);
bool archiveDirectoryAt(const ArchiveReader* reader, uint32_t directoryOffset, ArchiveDirectoryRecord* record);
// The entry's name in its written case ("" when its record is damaged).
std::string archiveEntryName(const ArchiveReader* reader, const ArchiveEntry& entry);

// Looks up a member path relative to the archive's root ("\" or "/"
// separators; "." and ".." walk; an empty component goes to the root).
// Finds files only.
bool findArchiveMember(const ArchiveReader* reader, const char* memberPath, ArchiveEntry* entry);

// True when the member's bytes lie inside the archive file.
bool memberFitsInFile(const ArchiveReader* reader, const ArchiveEntry& entry);
inline bool memberIsCompressed(const ArchiveReader* reader, const ArchiveEntry& entry) {
    return reader->header.version >= 2 && entry.compressedSize != kNotCompressed;
}
// Decompresses a compressed member into a new[] buffer of entry.dataSize
// bytes (nullptr on any fault: unreadable, damaged block, short output).
uint8_t* loadCompressedMember(ArchiveReader* reader, const ArchiveEntry& entry);

// Calls visit for every entry of the tree, a directory before its contents,
// with its path ("/" separators, written case). Cycles and over-deep trees
// are cut off.
void forEachArchiveEntry(const ArchiveReader* reader,
                        void (*visit)(void* context, const std::string& path, const ArchiveEntry& entry),
                        void* context);
