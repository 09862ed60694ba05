// The stream operations of the kit: a path is served from a resource archive
// standing for one of its directories, or else from the plain file system.
// Owns the archive settings, the table of open archives, the cache of the
// last archive resolved and the table of open streams; files are opened
// through kept_files (from memory when they were kept there). One lock keeps them
// whole when a worker thread reads too (pictures decoded ahead of need).
#include "resources/resource_layer.h"

#include <pthread.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <mutex>
#include <new>
#include <string>

#include "resources/archive_reader.h"
#include "resources/caseless_lookup.h"
#include "resources/full_path.h"
#include "resources/kept_files.h"
#include "resources/resource_root.h"
#include "resources/streams.h"

namespace {
constexpr int kMaxStreams = 512;
constexpr int kMaxArchives = 512;
constexpr uint32_t kHandleBits = 0xF0000000u;
constexpr size_t kMaxExtension = 63;
const char kDefaultExtension[] = "DXA";

struct OpenArchive {
    bool used = false;
    std::string path;  // the candidate path it was opened by (lookup form)
    int references = 0;
    ArchiveReader reader;
};

struct Stream {
    bool used = false;
    FILE* plain = nullptr;
    uint64_t plainSize = 0;
    int archive = -1;
    ArchiveEntry entry;
    uint64_t position = 0;
    bool endFlag = false;
    uint8_t* data = nullptr;  // compressed members: the whole decompressed member
};

struct LastArchive {
    bool valid = false;
    size_t prefixLength = 0;
    int slot = -1;
    std::string path;      // lookup form
    std::string realPath;  // file-system form as written
};

bool useArchives = false;
std::string extension;  // empty: the default
bool keySet = false;
std::string keyString;

OpenArchive archives[kMaxArchives];
Stream streams[kMaxStreams];
LastArchive lastArchive;
std::recursive_mutex* layerLock = new std::recursive_mutex;
void (*openWait)(const char* path) = nullptr;

// A fork while another thread reads would leave the child's lock held by a
// thread it does not have: the forking thread holds it across the fork, and
// the child takes a fresh one (a recursive lock knows its owner by a thread
// number the child's thread no longer has).
struct LockAcrossFork {
    LockAcrossFork() {
        pthread_atfork([] { layerLock->lock(); }, [] { layerLock->unlock(); },
                       [] { new (layerLock) std::recursive_mutex; });
    }
} lockAcrossFork;

Stream* streamOf(int32_t handle) {
    uint32_t h = static_cast<uint32_t>(handle);
    if ((h & kHandleBits) != kHandleBits) return nullptr;
    uint32_t slot = h & ~kHandleBits;
    if (slot >= kMaxStreams || !streams[slot].used) return nullptr;
    return &streams[slot];
}

void closeArchiveSlot(int slot) {
    closeArchiveReader(&archives[slot].reader);
    archives[slot] = OpenArchive{};
}

void releaseArchive(int slot) {
    if (archives[slot].references > 0) --archives[slot].references;
}

// Opens (or takes another reference to) the archive at a candidate path.
int openArchive(const std::string& path, const std::string& realPath) {
    int freeSlot = -1;
    for (int i = 0; i < kMaxArchives; ++i) {
        if (archives[i].used && archives[i].path == path) {
            ++archives[i].references;
            return i;
        }
        if (!archives[i].used && freeSlot < 0) freeSlot = i;
    }
    if (freeSlot < 0) {
        for (int i = 0; i < kMaxArchives; ++i) {
            if (archives[i].references <= 0) {
                closeArchiveSlot(i);
                if (freeSlot < 0) freeSlot = i;
            }
        }
        if (freeSlot < 0) return -1;
    }
    uint64_t size = 0;
    FILE* file = openResourceFile(realPath, &size);
    if (!file) return -1;
    OpenArchive& a = archives[freeSlot];
    if (!openArchiveReaderOfSize(&a.reader, file, size, makeArchiveKey(keySet ? keyString.c_str() : nullptr)))
        return -1;
    a.used = true;
    a.path = path;
    a.references = 1;
    return freeSlot;
}

bool isSeparatorAt(const FullPath& full, size_t index) {
    for (size_t s : full.separators)
        if (s == index) return true;
    return false;
}

// Finds the archive a full path lies in. Returns its slot (with a reference
// taken) and the member path inside it, or -1.
int resolveArchive(const FullPath& full, std::string* member) {
    const std::string& path = full.lookup;
    if (path.size() > kMaxPathBytes) return -1;
    if (lastArchive.valid) {
        size_t length = lastArchive.prefixLength;
        if (path.size() > length && path.compare(0, length, lastArchive.path, 0, length) == 0 &&
            isSeparatorAt(full, length)) {
            int slot = lastArchive.slot;
            if (archives[slot].used && archives[slot].path == lastArchive.path) {
                ++archives[slot].references;
            } else {
                slot = openArchive(lastArchive.path, lastArchive.realPath);
                if (slot < 0) return -1;
                lastArchive.slot = slot;
            }
            *member = path.substr(length + 1);
            return slot;
        }
    }
    const std::string& ext = extension.empty() ? std::string(kDefaultExtension) : extension;
    // Every component followed by a separator names a candidate; the root
    // (the separator at index 0) stands for no directory of its own.
    for (size_t i = 1; i < full.separators.size(); ++i) {
        size_t length = full.separators[i];
        std::string candidate = path.substr(0, length) + "." + ext;
        if (candidate.size() > kMaxPathBytes) continue;
        std::string realCandidate = full.real.substr(0, length) + "." + ext;
        int slot = openArchive(candidate, realCandidate);
        if (slot < 0) continue;
        lastArchive = {true, length, slot, candidate, realCandidate};
        *member = path.substr(length + 1);
        return slot;
    }
    return -1;
}

bool openPlainFile(const char* path, const FullPath* full, Stream* stream) {
    // A kept file, one on the file system (found ignoring case), or (sealed)
    // nothing beyond the kept files. A relative path names a file under the
    // resource root when one is set.
    uint64_t size = 0;
    FILE* file = nullptr;
    if (full) {
        file = openResourceFile(full->real, &size);
    } else if (!resourceFilesSealed()) {
        file = std::fopen(path, "rb");
        struct stat info;
        if (file && (fstat(fileno(file), &info) != 0 || !S_ISREG(info.st_mode))) {
            std::fclose(file);
            file = nullptr;
        }
        size = file ? static_cast<uint64_t>(info.st_size) : 0;
    }
    if (!file) return false;
    stream->plain = file;
    stream->plainSize = size;
    return true;
}

bool openMember(int slot, const std::string& memberPath, Stream* stream) {
    if (memberPath.size() > kMaxPathBytes) return false;
    ArchiveReader* reader = &archives[slot].reader;
    ArchiveEntry entry;
    if (!findArchiveMember(reader, memberPath.c_str(), &entry)) return false;
    if (memberIsCompressed(reader, entry)) {
        stream->data = loadCompressedMember(reader, entry);
        if (!stream->data) return false;
    } else if (!memberFitsInFile(reader, entry)) {
        return false;
    }
    stream->archive = slot;
    stream->entry = entry;
    return true;
}

uint64_t sizeOf(const Stream* s) { return s->plain ? s->plainSize : s->entry.dataSize; }

void closeStreamSlot(Stream* s) {
    if (s->plain) std::fclose(s->plain);
    if (s->archive >= 0) releaseArchive(s->archive);
    delete[] s->data;
    *s = Stream{};
}
}  // namespace

int32_t SetUseResourceArchives(int32_t use) {
    std::lock_guard<std::recursive_mutex> hold(*layerLock);
    useArchives = use != 0;
    return 0;
}

int32_t SetArchiveExtension(const char* text) {
    std::lock_guard<std::recursive_mutex> hold(*layerLock);
    size_t length = text ? std::strlen(text) : 0;
    extension = length >= 1 && length <= kMaxExtension ? std::string(text) : std::string();
    lastArchive = LastArchive{};
    return 0;
}

int32_t SetArchiveKey(const char* key) {
    std::lock_guard<std::recursive_mutex> hold(*layerLock);
    keySet = key && key[0];
    keyString = keySet ? std::string(key, std::strlen(key) < kMaxKeyString ? std::strlen(key) : kMaxKeyString)
                       : std::string();
    return 0;
}

int32_t OpenStream(const char* path) {
    if (openWait && path) openWait(path);
    std::lock_guard<std::recursive_mutex> hold(*layerLock);
    if (!path) return 0;
    // With every slot in use the open fails, like an open of a missing file.
    int slot = -1;
    for (int i = 0; i < kMaxStreams && slot < 0; ++i)
        if (!streams[i].used) slot = i;
    if (slot < 0) return 0;
    Stream stream;
    FullPath full;
    bool haveFull = buildFullPath(path, &full);
    bool opened = false;
    std::string member;
    int archive = useArchives && haveFull ? resolveArchive(full, &member) : -1;
    if (archive >= 0) {
        opened = openMember(archive, member, &stream);
        if (!opened) releaseArchive(archive);
    } else {
        opened = openPlainFile(path, haveFull ? &full : nullptr, &stream);
    }
    if (!opened) return 0;
    stream.used = true;
    streams[slot] = stream;
    return static_cast<int32_t>(kHandleBits | static_cast<uint32_t>(slot));
}

int32_t ReadStream(void* buffer, int32_t byteCount, int32_t handle) {
    std::lock_guard<std::recursive_mutex> hold(*layerLock);
    Stream* s = streamOf(handle);
    if (!s || byteCount <= 0) return 0;
    if (s->plain) {
        size_t got = std::fread(buffer, 1, static_cast<size_t>(byteCount), s->plain);
        return static_cast<int32_t>(got);
    }
    if (s->endFlag) return 0;
    uint64_t size = s->entry.dataSize;
    if (s->position >= size) {
        s->endFlag = true;
        return 0;
    }
    uint64_t count = size - s->position;
    if (count > static_cast<uint64_t>(byteCount)) count = static_cast<uint64_t>(byteCount);
    if (s->data) {
        std::memcpy(buffer, s->data + s->position, count);
    } else {
        ArchiveReader* reader = &archives[s->archive].reader;
        uint64_t at = uint64_t{reader->header.dataOffset} + s->entry.dataOffset + s->position;
        if (!readArchiveBytes(reader, at, buffer, count)) {
            s->position = size;  // the archive file failed under us: end the member
            return 0;
        }
    }
    s->position += count;
    s->endFlag = false;
    return static_cast<int32_t>(count);
}

int64_t StreamTell(int32_t handle) {
    std::lock_guard<std::recursive_mutex> hold(*layerLock);
    Stream* s = streamOf(handle);
    if (!s) return -1;
    if (s->plain) return static_cast<int64_t>(ftello(s->plain));
    return static_cast<int64_t>(s->position);
}

int64_t StreamSize(int32_t handle) {
    std::lock_guard<std::recursive_mutex> hold(*layerLock);
    Stream* s = streamOf(handle);
    return s ? static_cast<int64_t>(sizeOf(s)) : -1;
}

int64_t StreamSeek(int32_t handle, int64_t offset, int32_t origin) {
    std::lock_guard<std::recursive_mutex> hold(*layerLock);
    Stream* s = streamOf(handle);
    if (!s || origin < 0 || origin > 2) return -1;
    int64_t size = static_cast<int64_t>(sizeOf(s));
    int64_t base = origin == 0 ? 0 : origin == 1 ? StreamTell(handle) : size;
    int64_t to = offset < 0 ? (base + offset < 0 ? 0 : base + offset) : (offset > size - base ? size : base + offset);
    if (to > size) to = size;
    if (s->plain) {
        if (fseeko(s->plain, static_cast<off_t>(to), SEEK_SET) != 0) return -1;
    } else {
        s->position = static_cast<uint64_t>(to);
        s->endFlag = false;
    }
    return to;
}

int32_t StreamAtEnd(int32_t handle) {
    std::lock_guard<std::recursive_mutex> hold(*layerLock);
    Stream* s = streamOf(handle);
    if (!s) return 1;
    return static_cast<uint64_t>(StreamTell(handle)) >= sizeOf(s) ? 1 : 0;
}

int32_t CloseStream(int32_t handle) {
    std::lock_guard<std::recursive_mutex> hold(*layerLock);
    Stream* s = streamOf(handle);
    if (!s) return -1;
    closeStreamSlot(s);
    return 0;
}

void resourceLayerShutdown() {
    std::lock_guard<std::recursive_mutex> hold(*layerLock);
    for (Stream& s : streams)
        if (s.used) closeStreamSlot(&s);
    for (int i = 0; i < kMaxArchives; ++i)
        if (archives[i].used) closeArchiveSlot(i);
    lastArchive = LastArchive{};
    forgetDirectoryListings();
    forgetKeptResourceFiles();
    useArchives = false;
    extension.clear();
    keySet = false;
    keyString.clear();
}

void setResourceOpenWait(void (*wait)(const char* path)) { openWait = wait; }

void resourceLayerForgetFiles() {
    std::lock_guard<std::recursive_mutex> hold(*layerLock);
    forgetDirectoryListings();
}

int32_t resourceLayerArchiveReferences(const char* archivePath) {
    std::lock_guard<std::recursive_mutex> hold(*layerLock);
    FullPath full;
    if (!archivePath || !buildFullPath(archivePath, &full)) return -1;
    std::string ext = extension.empty() ? std::string(kDefaultExtension) : extension;
    for (const OpenArchive& a : archives)
        if (a.used && (a.path == full.lookup || a.path == full.lookup + "." + ext)) return a.references;
    return -1;
}
