// Reading one archive file: header, table block, lookups and member data.
#include "resources/archive_reader.h"

#include <sys/stat.h>

#include <cstring>
#include <new>
#include <set>
#include <vector>

#include "resources/archive_codec.h"

namespace {
// Bounds the recursion of walkDirectory: the set of seen records ends cycles, and this limit ends
// a long chain of different directories. The root is depth 0.
constexpr int kMaxTreeDepth = 64;

// Subtracts instead of adding, so a huge length cannot wrap past the check. With tableSize 100,
// start 98 and length 4 fail because 4 > 2, while start 100 with length 0 passes. r->header must
// be filled in first.
bool rangeInTable(const ArchiveReader* r, uint64_t start, uint64_t length) {
    return start <= r->header.tableSize && length <= r->header.tableSize - start;
}

// Sets r->key before reading because readArchiveBytes unscrambles with it. After a match that key
// stays in place for the table and member reads.
bool loadHeader(ArchiveReader* r, const ArchiveKey& key, ArchiveHeader* header) {
    uint8_t bytes[kArchiveHeaderSize];
    r->key = key;
    if (!readArchiveBytes(r, 0, bytes, sizeof bytes)) return false;
    *header = parseArchiveHeader(bytes);
    return header->magic == kArchiveMagic;
}

// Splits a member path at "/" and at "\" bytes that are not the second
// byte of a Shift-JIS character.
std::vector<std::string> splitMemberPath(const char* path) {
    // Starting with one part, n separators give n + 1 parts: "" gives one empty part, and "a//b"
    // gives "a", "" and "b".
    std::vector<std::string> parts(1);
    for (const char* p = path; *p; ++p) {
        uint8_t b = static_cast<uint8_t>(*p);
        if (b == '/' || b == '\\') {
            parts.emplace_back();
        } else if (isShiftJisLead(b) && p[1]) {
            // The second byte of a double-byte character can be 0x5C, the code of "\", as in 0x83
            // 0x5C, so the pair is copied whole. The p[1] test keeps a lone lead byte at the end
            // from carrying p past the terminator.
            parts.back() += *p++;
            parts.back() += *p;
        } else {
            parts.back() += *p;
        }
    }
    return parts;
}

// Both sides are upper-cased forms, so the case of ASCII letters does not matter. Word count and
// sum are compared first, which rejects many names without reading their text.
bool nameMatches(const ArchiveReader* r, uint32_t nameOffset, const SearchForm& form) {
    if (!rangeInTable(r, nameOffset, 4)) return false;
    const uint8_t* record = r->table + nameOffset;
    if (readU16(record) != form.wordCount || readU16(record + 2) != form.checkSum) return false;
    if (!rangeInTable(r, uint64_t{nameOffset} + 4, uint64_t{form.wordCount} * 4)) return false;
    return std::memcmp(record + 4, form.padded.data(), form.padded.size()) == 0;
}

// Scans entries in table order and takes the first match of the wanted kind. A record or entry
// outside the table ends the search as not found, and *found is written only on success.
bool searchDirectory(const ArchiveReader* r, uint32_t directoryOffset, const std::string& name, bool wantDirectory,
                     ArchiveEntry* found) {
    ArchiveDirectoryRecord dir;
    if (!archiveDirectoryAt(r, directoryOffset, &dir)) return false;
    SearchForm form = makeSearchForm(name.data(), name.size());
    for (uint64_t k = 0; k < dir.entryCount; ++k) {
        // firstEntry is a byte offset into the file table, not an index. In 64 bits, entry
        // 100,000,000 at stride 44 comes to 4,400,000,000, which the next line refuses instead of
        // letting it wrap to a plausible offset.
        uint64_t offset = dir.firstEntry + k * r->entryStride;
        if (offset > 0xFFFFFFFFu) return false;
        ArchiveEntry entry;
        if (!archiveEntryAt(r, static_cast<uint32_t>(offset), &entry)) return false;
        if (entry.isDirectory() != wantDirectory) continue;
        if (nameMatches(r, entry.nameOffset, form)) {
            *found = entry;
            return true;
        }
    }
    return false;
}

struct TreeWalk {
    const ArchiveReader* reader;
    void (*visit)(void*, const std::string&, const ArchiveEntry&);
    void* context;
    // Record offsets already entered; a directory reached through two entries has its contents
    // walked once.
    std::set<uint32_t> seen;
};

void walkDirectory(TreeWalk* walk, uint32_t directoryOffset, const std::string& prefix, int depth) {
    if (depth > kMaxTreeDepth || !walk->seen.insert(directoryOffset).second) return;
    const ArchiveReader* r = walk->reader;
    ArchiveDirectoryRecord dir;
    if (!archiveDirectoryAt(r, directoryOffset, &dir)) return;
    for (uint64_t k = 0; k < dir.entryCount; ++k) {
        uint64_t offset = dir.firstEntry + k * r->entryStride;
        ArchiveEntry entry;
        // An entryCount that is too large runs off the table here. That ends this directory only;
        // the calling level goes on with its next entry.
        if (offset > 0xFFFFFFFFu || !archiveEntryAt(r, static_cast<uint32_t>(offset), &entry)) return;
        std::string path = prefix + archiveEntryName(r, entry);
        walk->visit(walk->context, path, entry);
        if (entry.isDirectory()) walkDirectory(walk, entry.dataOffset, path + "/", depth + 1);
    }
}
}  // namespace

bool readArchiveBytes(ArchiveReader* r, uint64_t pos, void* buffer, size_t count) {
    if (pos > r->fileSize || count > r->fileSize - pos) return false;
    // Consecutive reads skip the seek. After a failure filePos is -1, which matches no valid pos,
    // so the next read seeks again.
    if (r->filePos != static_cast<int64_t>(pos)) {
        if (fseeko(r->file, static_cast<off_t>(pos), SEEK_SET) != 0) {
            r->filePos = -1;
            return false;
        }
    }
    size_t got = std::fread(buffer, 1, count, r->file);
    if (got != count) {
        r->filePos = -1;
        return false;
    }
    r->filePos = static_cast<int64_t>(pos + count);
    // The key is applied by absolute position, so a range can be read without the bytes before it,
    // as long as pos is its true file offset.
    scrambleBytes(static_cast<uint8_t*>(buffer), count, r->key, pos);
    return true;
}

bool openArchiveReader(ArchiveReader* r, FILE* file, const ArchiveKey& key) {
    struct stat info;
    if (fstat(fileno(file), &info) != 0 || !S_ISREG(info.st_mode)) {
        *r = ArchiveReader{};
        std::fclose(file);
        return false;
    }
    return openArchiveReaderOfSize(r, file, static_cast<uint64_t>(info.st_size), key);
}

// *r is overwritten, not closed, so it must not hold an open archive. The failures below go
// through closeArchiveReader, which closes the file and leaves *r empty.
bool openArchiveReaderOfSize(ArchiveReader* r, FILE* file, uint64_t fileSize, const ArchiveKey& key) {
    *r = ArchiveReader{};
    r->file = file;
    r->fileSize = fileSize;
    ArchiveHeader header;
    if (!loadHeader(r, key, &header) && !loadHeader(r, fallbackArchiveKey(), &header)) {
        closeArchiveReader(r);
        return false;
    }
    if (header.version > kArchiveNewestVersion) {
        closeArchiveReader(r);
        return false;
    }
    r->header = header;
    r->entryStride = entryStrideOf(header.version);
    // Added in 64 bits: tableOffset 0xFFFFFFF0 plus tableSize 0x20 would wrap to 0x10 in 32.
    // Checking before the allocation also limits it to the size of the file.
    uint64_t tableEnd = uint64_t{header.tableOffset} + header.tableSize;
    if (tableEnd > r->fileSize) {
        closeArchiveReader(r);
        return false;
    }
    r->table = new (std::nothrow) uint8_t[header.tableSize ? header.tableSize : 1];
    if (!r->table || !readArchiveBytes(r, header.tableOffset, r->table, header.tableSize)) {
        closeArchiveReader(r);
        return false;
    }
    return true;
}

// Also serves a half-opened reader, since a null file is skipped and delete[] ignores null. The
// reset makes a second call harmless.
void closeArchiveReader(ArchiveReader* r) {
    if (r->file) std::fclose(r->file);
    delete[] r->table;
    *r = ArchiveReader{};
}

bool archiveEntryAt(const ArchiveReader* r, uint32_t entryOffset, ArchiveEntry* e) {
    uint64_t at = uint64_t{r->header.fileTableOffset} + entryOffset;
    if (!rangeInTable(r, at, r->entryStride)) return false;
    const uint8_t* p = r->table + at;
    e->nameOffset = readU32(p);
    e->attributes = readU32(p + 4);
    e->creationTime = readU64(p + 8);
    e->accessTime = readU64(p + 16);
    e->writeTime = readU64(p + 24);
    e->dataOffset = readU32(p + 32);
    e->dataSize = readU32(p + 36);
    // Entries of versions 0 and 1 end at byte 40 and have no such field.
    e->compressedSize = r->entryStride >= kEntrySizeNew ? readU32(p + 40) : kNotCompressed;
    return true;
}

bool archiveDirectoryAt(const ArchiveReader* r, uint32_t directoryOffset, ArchiveDirectoryRecord* d) {
    uint64_t at = uint64_t{r->header.directoryTableOffset} + directoryOffset;
    if (!rangeInTable(r, at, kDirectoryRecordSize)) return false;
    const uint8_t* p = r->table + at;
    d->ownEntry = readU32(p);
    d->parent = readU32(p + 4);
    d->entryCount = readU32(p + 8);
    d->firstEntry = readU32(p + 12);
    return true;
}

// The written name follows the search form. For "logo.png", 8 bytes, the word count is 8 / 4 + 1 =
// 3, so the name starts 4 + 12 = 16 bytes into its record. Without a terminating zero it ends with
// the table.
std::string archiveEntryName(const ArchiveReader* r, const ArchiveEntry& e) {
    if (!rangeInTable(r, e.nameOffset, 4)) return std::string();
    uint64_t start = uint64_t{e.nameOffset} + 4 + uint64_t{readU16(r->table + e.nameOffset)} * 4;
    if (start >= r->header.tableSize) return std::string();
    const char* name = reinterpret_cast<const char*>(r->table + start);
    size_t room = static_cast<size_t>(r->header.tableSize - start);
    const void* zero = std::memchr(name, 0, room);
    return std::string(name, zero ? static_cast<size_t>(static_cast<const char*>(zero) - name) : room);
}

bool findArchiveMember(const ArchiveReader* r, const char* memberPath, ArchiveEntry* found) {
    std::vector<std::string> parts = splitMemberPath(memberPath);
    // A single component is searched as a file in the root, without the special meaning of "." and
    // "..".
    if (parts.size() == 1) return searchDirectory(r, 0, parts[0], false, found);
    uint32_t dir = 0;
    for (size_t i = 0; i < parts.size(); ++i) {
        bool last = i + 1 == parts.size();
        const std::string& part = parts[i];
        // "/x" splits into "" and "x", so it starts at the root; in "a//b" the empty part drops
        // "a" again.
        if (part.empty()) {
            dir = 0;
        } else if (part == ".") {
        } else if (part == "..") {
            ArchiveDirectoryRecord record;
            if (!archiveDirectoryAt(r, dir, &record) || record.parent == kNoParent) return false;
            dir = record.parent;
        } else {
            ArchiveEntry entry;
            // Directories are tried first, at the last component too; only if none matches is the
            // last one looked up as a file. A missing directory earlier in the path fails at once.
            if (searchDirectory(r, dir, part, true, &entry)) {
                dir = entry.dataOffset;
            } else {
                return last && searchDirectory(r, dir, part, false, found);
            }
        }
    }
    return false;  // every component named a directory
}

bool memberFitsInFile(const ArchiveReader* r, const ArchiveEntry& e) {
    uint64_t start = uint64_t{r->header.dataOffset} + e.dataOffset;
    uint64_t length = memberIsCompressed(r, e) ? e.compressedSize : e.dataSize;
    return start <= r->fileSize && length <= r->fileSize - start;
}

uint8_t* loadCompressedMember(ArchiveReader* r, const ArchiveEntry& e) {
    // The size test must come before the subtraction below, which would wrap for a block shorter
    // than its header.
    if (!memberFitsInFile(r, e) || e.compressedSize < kBlockHeaderSize) return nullptr;
    // A block cannot expand beyond its code stream's reach; refuse sizes no
    // valid block could produce instead of allocating them.
    if (e.dataSize > uint64_t{e.compressedSize - kBlockHeaderSize} * kMaxExpansionPerByte) return nullptr;
    uint8_t* block = new (std::nothrow) uint8_t[e.compressedSize];
    uint8_t* data = new (std::nothrow) uint8_t[e.dataSize ? e.dataSize : 1];
    bool ok = block && data &&
              readArchiveBytes(r, uint64_t{r->header.dataOffset} + e.dataOffset, block, e.compressedSize);
    if (ok) {
        size_t produced = 0;
        ok = decodeBlock(block, e.compressedSize, data, e.dataSize, &produced) == DecodeResult::Ok &&
             produced == e.dataSize;
    }
    delete[] block;
    if (!ok) {
        delete[] data;
        return nullptr;
    }
    return data;
}

void forEachArchiveEntry(const ArchiveReader* r, void (*visit)(void*, const std::string&, const ArchiveEntry&),
                        void* context) {
    TreeWalk walk{r, visit, context, {}};
    walkDirectory(&walk, 0, std::string(), 0);
}
