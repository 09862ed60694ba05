// The archive writer: lays out the tree (directories breadth first, each
// directory's entries consecutive and sorted by name), writes member data
// (compressed when that makes it smaller), then the table block and header.
#include "resources/archive_writer.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <deque>
#include <memory>

#include "resources/archive_codec.h"
#include "resources/archive_format.h"
#include "resources/directory_listing.h"

namespace {
// Compression must save at least this part of a member (1/16) to be kept.
constexpr size_t kWorthCompressing = 16;
// One file or directory of the tree to pack; the parent owns its children, so the plain pointers
// in Layout stay valid while the root lives. The layout fields are filled in stages: layOut sets
// the entry and record offsets, writeMemberData the data fields, buildTableBlock the name offset.
struct PackNode {
    std::string name;
    bool isDirectory = false;
    std::string sourcePath;  // files read from disk
    // Points into the caller's PackFile, which must outlive the writing. Null means the bytes come
    // from sourcePath.
    const std::string* contents = nullptr;  // files held in memory
    std::vector<std::unique_ptr<PackNode>> children;
    // Layout results.
    uint32_t entryOffset = 0;     // this node's entry in the file table
    uint32_t recordOffset = 0;    // directories: their DirectoryRecord
    uint32_t firstChild = 0;      // directories: first entry of the children
    uint32_t nameOffset = 0;
    uint32_t dataOffset = 0, dataSize = 0, compressedSize = kNotCompressed;
};

// Returns false so that callers can report and return in one statement; error may be null.
bool fail(std::string* error, const std::string& message) {
    if (error) *error = message;
    return false;
}

bool readWholeFile(const std::string& path, std::string* out) {
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return false;
    out->clear();
    char buffer[1 << 16];
    size_t got;
    while ((got = std::fread(buffer, 1, sizeof buffer, f)) > 0) out->append(buffer, got);
    // fread returns 0 both at the end of the file and on an error; ferror tells them apart, so a
    // partial read is not packed as a whole file.
    bool ok = !std::ferror(f);
    std::fclose(f);
    return ok;
}

// The archive being written, when it already exists inside the tree.
struct stat outputFile;
// Set by packDirectory before the scan; scanDirectory reads outputFile only when this is true.
bool outputExists = false;

bool scanDirectory(PackNode* node, const std::string& path, std::string* error) {
    std::vector<std::string> names;
    if (!listDirectory(path, names)) return fail(error, path + ": cannot read directory");
    for (const std::string& name : names) {
        std::string childPath = path + "/" + name;
        struct stat info;
        if (stat(childPath.c_str(), &info) != 0) return fail(error, childPath + ": cannot read");
        // Device and inode identify the file however its path is spelled. Without this an earlier
        // archive inside the tree would become a member and be read back while it is being
        // overwritten.
        if (outputExists && info.st_dev == outputFile.st_dev && info.st_ino == outputFile.st_ino) continue;
        auto child = std::make_unique<PackNode>();
        child->name = name;
        if (S_ISDIR(info.st_mode)) {
            child->isDirectory = true;
            if (!scanDirectory(child.get(), childPath, error)) return false;
        } else if (S_ISREG(info.st_mode)) {
            child->sourcePath = childPath;
        } else {
            // Anything else, such as a pipe or a device, fails the whole pack instead of being
            // left out silently.
            return fail(error, childPath + ": not a regular file or directory");
        }
        node->children.push_back(std::move(child));
    }
    return true;
}

// Compares exact bytes; names that differ only in case become separate nodes here and are left for
// checkTree to judge.
PackNode* childNamed(PackNode* parent, const std::string& name) {
    for (auto& c : parent->children)
        if (c->name == name) return c.get();
    return nullptr;
}

// Walks the path from the root, creating directories as needed. "a/b" first finds or makes
// directory "a", then adds "b" below it. A directory may be named repeatedly, a file only once.
bool addMemoryFile(PackNode* root, const PackFile& file, std::string* error) {
    PackNode* node = root;
    size_t start = 0;
    while (start <= file.path.size()) {
        size_t slash = file.path.find('/', start);
        bool last = slash == std::string::npos;
        std::string part = file.path.substr(start, last ? std::string::npos : slash - start);
        // Leading and doubled slashes are skipped, so "/a//b" lands in the same place as "a/b".
        if (part.empty()) {
            if (last) break;
            start = slash + 1;
            continue;
        }
        PackNode* child = childNamed(node, part);
        bool wantDirectory = !last || file.directory;
        if (child && child->isDirectory != wantDirectory) return fail(error, file.path + ": file and directory clash");
        if (child && !wantDirectory) return fail(error, file.path + ": listed twice");
        if (!child) {
            auto made = std::make_unique<PackNode>();
            made->name = part;
            made->isDirectory = wantDirectory;
            // Keeps the address of the data instead of copying it, which is why packFiles passes
            // references to the elements of the caller's vector.
            if (!wantDirectory) made->contents = &file.data;
            child = made.get();
            node->children.push_back(std::move(made));
        }
        node = child;
        if (last) break;
        start = slash + 1;
    }
    return true;
}

// Orders siblings by raw bytes. It has to run before layOut, which turns the order of the children
// into entry offsets.
void sortTree(PackNode* node) {
    std::sort(node->children.begin(), node->children.end(),
              [](const auto& a, const auto& b) { return a->name < b->name; });
    for (auto& c : node->children) sortTree(c.get());
}

// Names a lookup could not tell apart, and paths longer than a lookup takes.
bool checkTree(const PackNode* node, const std::string& prefix, std::string* error) {
    for (size_t i = 0; i < node->children.size(); ++i) {
        const PackNode* c = node->children[i].get();
        std::string path = prefix + c->name;
        if (path.size() > kMaxPathBytes) return fail(error, path + ": path longer than 255 bytes");
        if (c->name.size() >= 0x40000) return fail(error, path + ": name too long");
        std::string upper = upperCaseName(c->name.data(), c->name.size());
        for (size_t j = 0; j < i; ++j) {
            const PackNode* o = node->children[j].get();
            // Lookups compare upper-cased names, so of "Logo.png" and "logo.png" in one directory
            // only the first could be found. Files are compared with files and directories with
            // directories.
            if (o->isDirectory == c->isDirectory && upperCaseName(o->name.data(), o->name.size()) == upper)
                return fail(error, prefix + o->name + " and " + path + " differ only in case");
        }
        if (c->isDirectory && !checkTree(c, path + "/", error)) return false;
    }
    return true;
}

struct Layout {
    std::vector<PackNode*> directories;  // breadth first, root first
    std::vector<PackNode*> entries;      // file-table order
    uint32_t stride = kEntrySizeNew;
};

// Gives each node its place before any byte is written. With stride 44 and a root holding two
// directories and a file, the root's entries lie at 0, 44 and 88, the directories get records 16
// and 32, and the first directory's children start at 132.
void layOut(PackNode* root, Layout* layout) {
    std::deque<PackNode*> queue{root};
    uint32_t records = 0;
    root->recordOffset = 0;
    // The root has no entry in the file table, so its record carries this marker in place of an
    // entry offset.
    root->entryOffset = kNoParent;
    while (!queue.empty()) {
        PackNode* dir = queue.front();
        queue.pop_front();
        layout->directories.push_back(dir);
        dir->firstChild = static_cast<uint32_t>(layout->entries.size()) * layout->stride;
        for (auto& c : dir->children) {
            c->entryOffset = static_cast<uint32_t>(layout->entries.size()) * layout->stride;
            layout->entries.push_back(c.get());
            if (c->isDirectory) {
                // Records are numbered when a directory is queued and listed when it is taken out.
                // The queue is first in, first out, so both orders agree, and buildTableBlock can
                // write the records in sequence at the offsets given here. The root holds offset
                // 0.
                c->recordOffset = ++records * kDirectoryRecordSize;
                queue.push_back(c.get());
            }
        }
    }
}

// Scrambles the caller's buffer in place, so its plain contents are gone afterwards. *pos must be
// the real file offset, since the key depends on it, and it advances only after a complete write.
bool writeScrambled(FILE* out, uint8_t* bytes, size_t count, const ArchiveKey& key, uint64_t* pos) {
    scrambleBytes(bytes, count, key, *pos);
    if (count && std::fwrite(bytes, 1, count, out) != count) return false;
    *pos += count;
    return true;
}

// Writes one file's bytes at *pos and records where they went. dataOffset counts from dataStart,
// not from the start of the file, matching how the reader adds header.dataOffset.
bool writeMemberData(FILE* out, PackNode* node, const ArchiveWriteOptions& options, const ArchiveKey& key,
                     uint64_t dataStart, uint64_t* pos, std::string* error) {
    std::string loaded;
    const std::string* contents = node->contents;
    if (!contents) {
        if (!readWholeFile(node->sourcePath, &loaded)) return fail(error, node->sourcePath + ": cannot read");
        contents = &loaded;
    }
    if (contents->size() > 0xFFFFFFFFu) return fail(error, node->name + ": larger than 4 GiB");
    node->dataOffset = static_cast<uint32_t>(*pos - dataStart);
    node->dataSize = static_cast<uint32_t>(contents->size());
    node->compressedSize = kNotCompressed;
    const uint8_t* bytes = reinterpret_cast<const uint8_t*>(contents->data());
    std::vector<uint8_t> buffer;
    // Older versions have no compressed size in their entries, so a reader could not tell that a
    // member was compressed.
    if (options.version >= 2 && !options.store && !contents->empty()) {
        // encodeBlock writes into a buffer of the worst-case size; the unused tail is cut off once
        // the block is accepted.
        buffer.resize(maxEncodedBlockSize(contents->size()));
        // For 1600 bytes the block must be below 1600 - 100 = 1500 to be kept. Under 16 bytes the
        // division gives 0, and any saving at all is enough.
        size_t blockSize = encodeBlock(bytes, contents->size(), buffer.data());
        // A member that hardly shrinks (pictures and sounds, compressed
        // already) is stored: a stored member is read as it is needed,
        // while a compressed one is decompressed whole each time it opens.
        if (blockSize < contents->size() - contents->size() / kWorthCompressing) {
            buffer.resize(blockSize);
            node->compressedSize = static_cast<uint32_t>(blockSize);
        }
    }
    // Copies the data, because writeScrambled changes its buffer and the contents may belong to
    // the caller. This also replaces a rejected block.
    if (node->compressedSize == kNotCompressed) buffer.assign(bytes, bytes + contents->size());
    if (!writeScrambled(out, buffer.data(), buffer.size(), key, pos)) return fail(error, "write failed");
    // Checked after each member, so the next member's offset still fits in 32 bits when it is cast
    // above.
    if (*pos - dataStart > 0xFFFFFFFFu) return fail(error, "archive data larger than 4 GiB");
    return true;
}

// Builds names, then the file table, then the directory table in one block, with offsets counted
// from the start of their section. Member data must be written first, because the entries copy the
// data offset and sizes that writeMemberData stored in the nodes.
std::vector<uint8_t> buildTableBlock(const Layout& layout, ArchiveHeader* header) {
    std::vector<uint8_t> block;
    for (PackNode* node : layout.entries) {
        node->nameOffset = static_cast<uint32_t>(block.size());
        SearchForm form = makeSearchForm(node->name.data(), node->name.size());
        size_t at = block.size();
        // "logo.png" takes 4 bytes of counts, 12 of search form and 9 of written name with its
        // zero, 25 in all, padded to 28 so that the next record starts on a multiple of 4.
        block.resize(at + 4 + form.padded.size());
        writeU16(&block[at], form.wordCount);
        writeU16(&block[at + 2], form.checkSum);
        std::memcpy(&block[at + 4], form.padded.data(), form.padded.size());
        block.insert(block.end(), node->name.begin(), node->name.end());
        block.push_back(0);
        while (block.size() % 4) block.push_back(0);
    }
    header->fileTableOffset = static_cast<uint32_t>(block.size());
    for (PackNode* node : layout.entries) {
        size_t at = block.size();
        // The zero fill also supplies the three time fields at bytes 8 to 31, which are not set
        // here.
        block.resize(at + layout.stride, 0);
        // Taken after the resize, which may move the block and leave earlier pointers dangling.
        uint8_t* p = &block[at];
        writeU32(p, node->nameOffset);
        writeU32(p + 4, node->isDirectory ? kAttributeDirectory : kAttributeFile);
        // The same field means two things: a directory's record offset or a file's data offset.
        // The reader chooses by the attribute bit.
        writeU32(p + 32, node->isDirectory ? node->recordOffset : node->dataOffset);
        writeU32(p + 36, node->isDirectory ? 0 : node->dataSize);
        // With the 40-byte stride this write would land past the end of the entry.
        if (layout.stride >= kEntrySizeNew) writeU32(p + 40, node->isDirectory ? kNotCompressed : node->compressedSize);
    }
    header->directoryTableOffset = static_cast<uint32_t>(block.size());
    for (PackNode* dir : layout.directories) {
        size_t at = block.size();
        block.resize(at + kDirectoryRecordSize);
        uint8_t* p = &block[at];
        writeU32(p, dir->entryOffset);
        // The patch below replaces this for subdirectories; the root keeps it, which is how a
        // lookup knows that ".." cannot go higher.
        writeU32(p + 4, kNoParent);
        writeU32(p + 8, static_cast<uint32_t>(dir->children.size()));
        writeU32(p + 12, dir->firstChild);
    }
    // Parents are patched once every record exists.
    for (PackNode* dir : layout.directories)
        for (auto& c : dir->children)
            if (c->isDirectory) writeU32(&block[header->directoryTableOffset + c->recordOffset + 4], dir->recordOffset);
    return block;
}

// Checks and lays out the tree before creating the file, so a rejected tree leaves an existing
// output untouched. The bytes then go out as placeholder header, member data and table, and the
// real header comes last.
bool writeArchive(PackNode* root, const char* outPath, const ArchiveWriteOptions& options, std::string* error) {
    if (options.version > kArchiveNewestVersion) return fail(error, "unknown archive version");
    sortTree(root);
    if (!checkTree(root, std::string(), error)) return false;
    Layout layout;
    layout.stride = entryStrideOf(options.version);
    layOut(root, &layout);

    FILE* out = std::fopen(outPath, "wb");
    if (!out) return fail(error, std::string(outPath) + ": cannot create");
    ArchiveKey key = makeArchiveKey(options.keyString);
    ArchiveHeader header;
    header.magic = kArchiveMagic;
    header.version = options.version;
    header.dataOffset = kArchiveHeaderSize;
    uint8_t headerBytes[kArchiveHeaderSize] = {};
    uint64_t pos = 0;
    // Reserves the first 24 bytes, so that member data starts at header.dataOffset. The table's
    // place and size are not known until the data is written.
    bool ok = writeScrambled(out, headerBytes, sizeof headerBytes, key, &pos);
    for (PackNode* node : layout.entries) {
        if (!ok) break;
        if (!node->isDirectory) ok = writeMemberData(out, node, options, key, header.dataOffset, &pos, error);
    }
    if (ok) {
        std::vector<uint8_t> table = buildTableBlock(layout, &header);
        // These casts may cut off high bits, but the size test two lines down then fails and the
        // header is not stored.
        header.tableOffset = static_cast<uint32_t>(pos);
        header.tableSize = static_cast<uint32_t>(table.size());
        ok = pos + table.size() <= 0xFFFFFFFFu && writeScrambled(out, table.data(), table.size(), key, &pos);
        if (!ok && error && error->empty()) *error = "archive larger than 4 GiB or write failed";
    }
    if (ok) {
        storeArchiveHeader(header, headerBytes);
        // The header is scrambled for offset 0, so it needs a position of its own; pos stands at
        // the end of the archive by now.
        uint64_t headerPos = 0;
        ok = std::fseek(out, 0, SEEK_SET) == 0 && writeScrambled(out, headerBytes, sizeof headerBytes, key, &headerPos);
        if (!ok) fail(error, "write failed");
    }
    // Closing flushes buffered bytes, so a full disk may show only here. The file is closed on
    // failure too, before it is removed.
    if (std::fclose(out) != 0 && ok) ok = fail(error, "write failed");
    if (!ok) std::remove(outPath);
    return ok;
}
}  // namespace

bool packDirectory(const char* directory, const char* outPath, const ArchiveWriteOptions& options,
                   std::string* error) {
    struct stat info;
    if (stat(directory, &info) != 0 || !S_ISDIR(info.st_mode)) return fail(error, std::string(directory) + ": not a directory");
    // Must run before writeArchive opens the output, and before the scan that relies on it. If the
    // output does not exist yet, the scan cannot meet it, because it is created only afterwards.
    outputExists = stat(outPath, &outputFile) == 0;
    PackNode root;
    root.isDirectory = true;
    if (!scanDirectory(&root, directory, error)) return false;
    return writeArchive(&root, outPath, options, error);
}

bool packFiles(const std::vector<PackFile>& files, const char* outPath, const ArchiveWriteOptions& options,
               std::string* error) {
    PackNode root;
    root.isDirectory = true;
    for (const PackFile& file : files)
        if (!addMemoryFile(&root, file, error)) return false;
    return writeArchive(&root, outPath, options, error);
}
