// Resource files kept in memory, and the one place the resource layer opens
// a file: from what was kept, or (unsealed) from the file system. A kept
// file is handed out as a read-only memory stream (fmemopen), which reads
// and seeks without a system call.
#include "resources/kept_files.h"

#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <map>
#include <unordered_map>
#include <vector>

#include "resources/archive_format.h"
#include "resources/caseless_lookup.h"
#include "resources/directory_listing.h"
#include "resources/full_path.h"

namespace {
constexpr int kMaxDepth = 32;  // directories below the one kept (a link cycle ends here)

struct Kept {
    const uint8_t* bytes = nullptr;
    uint64_t size = 0;
};

// Where kept bytes live: one read-only mapping per keepResourceFiles call.
// It maps a memory file (memfd) privately, not anonymous memory, so that a
// fork shares it without copying its page tables (a child maps in only the
// pages it reads), and a child that made it writable again would write into
// a copy of its own.
struct Region {
    void* at;
    size_t length;
};
std::vector<Region> regions;

std::map<std::string, Kept> kept;                    // by absolute path, byte order
std::unordered_map<std::string, std::string> upper;  // upper-cased path -> first path in byte order
uint64_t keptBytes = 0;
bool sealed = false;
const uint8_t kNoBytes[1] = {0};

bool readWhole(const std::string& path, uint64_t budget, std::string& out, std::string& error) {
    FILE* file = std::fopen(path.c_str(), "rb");
    struct stat info;
    if (!file || fstat(fileno(file), &info) != 0 || !S_ISREG(info.st_mode)) {
        if (file) std::fclose(file);
        error = path + ": cannot be read";
        return false;
    }
    const uint64_t size = static_cast<uint64_t>(info.st_size);
    if (size > budget) {
        std::fclose(file);
        error = path + ": more than " + std::to_string(kMaxKeptBytes >> 20) + " MiB kept in all";
        return false;
    }
    // One byte more than its size: a file that grew meanwhile is refused.
    out.resize(size + 1);
    const size_t got = std::fread(out.data(), 1, size + 1, file);
    std::fclose(file);
    out.resize(size);
    if (got != size) {
        error = path + ": changed while it was read";
        return false;
    }
    return true;
}

// Adds `real` (a regular file, or a directory walked to kMaxDepth) to `found`.
bool collect(const std::string& real, int depth, uint64_t& budget, std::map<std::string, std::string>& found,
             std::string& error) {
    struct stat info;
    if (stat(real.c_str(), &info) != 0) {
        error = real + ": not found";
        return false;
    }
    if (S_ISREG(info.st_mode)) {
        std::string bytes;
        if (!readWhole(real, budget, bytes, error)) return false;
        budget -= bytes.size();
        found[real] = std::move(bytes);
        return true;
    }
    if (!S_ISDIR(info.st_mode) || depth > kMaxDepth) return true;  // not a file play reads
    std::vector<std::string> names;
    if (!listDirectory(real, names)) {
        error = real + ": cannot be listed";
        return false;
    }
    for (const std::string& name : names)
        if (!collect(real == "/" ? "/" + name : real + "/" + name, depth + 1, budget, found, error)) return false;
    return true;
}

// A read-only mapping holding the files one after another, in the order
// given; nullptr when none can be made.
uint8_t* placeBytes(const std::map<std::string, std::string>& files, size_t length) {
    void* at = MAP_FAILED;
#ifdef __EMSCRIPTEN__
    const int memory = -1;  // no memory files in the browser (nor forks)
#else
    const int memory = memfd_create("torvane-kept", MFD_CLOEXEC);
#endif
    if (memory >= 0) {
        size_t written = 0;
        bool whole = true;
        for (const auto& [name, bytes] : files)
            for (size_t done = 0; whole && done < bytes.size();) {
                const ssize_t n =
                    pwrite(memory, bytes.data() + done, bytes.size() - done, static_cast<off_t>(written + done));
                whole = n > 0;
                done += whole ? static_cast<size_t>(n) : 0;
                if (done == bytes.size()) written += done;
            }
        if (whole && written == length) at = mmap(nullptr, length, PROT_READ, MAP_PRIVATE, memory, 0);
        close(memory);
    }
    if (at == MAP_FAILED) {  // no memory files: anonymous memory, copied by a fork
        at = mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (at == MAP_FAILED) return nullptr;
        size_t offset = 0;
        for (const auto& [name, bytes] : files) {
            std::memcpy(static_cast<uint8_t*>(at) + offset, bytes.data(), bytes.size());
            offset += bytes.size();
        }
        mprotect(at, length, PROT_READ);
    }
    regions.push_back({at, length});
    return static_cast<uint8_t*>(at);
}
}  // namespace

bool keepResourceFiles(const char* path, std::string& error) {
    FullPath full;
    if (!path || !buildFullPath(path, &full)) {
        error = std::string(path ? path : "(null)") + ": the current directory cannot be read";
        return false;
    }
    uint64_t budget = kMaxKeptBytes - keptBytes;
    std::map<std::string, std::string> found;
    if (!collect(full.real, 0, budget, found, error)) return false;
    size_t total = 0;
    for (const auto& [name, bytes] : found) total += bytes.size();
    const uint8_t* at = total == 0 ? kNoBytes : placeBytes(found, total);
    if (!at) {
        error = full.real + ": no memory to keep it in";
        return false;
    }
    for (const auto& [name, bytes] : found) {
        auto it = kept.find(name);
        if (it != kept.end()) keptBytes -= it->second.size;
        keptBytes += bytes.size();
        kept[name] = Kept{bytes.empty() ? kNoBytes : at, bytes.size()};
        at += bytes.size();
    }
    upper.clear();
    for (const auto& [name, file] : kept) upper.emplace(upperCaseName(name.data(), name.size()), name);
    return true;
}

uint64_t keptResourceBytes() { return keptBytes; }

void sealResourceFiles(bool seal) { sealed = seal; }
bool resourceFilesSealed() { return sealed; }

void forgetKeptResourceFiles() {
    for (const Region& r : regions) munmap(r.at, r.length);
    regions.clear();
    kept.clear();
    upper.clear();
    keptBytes = 0;
    sealed = false;
}

FILE* openResourceFile(const std::string& realPath, uint64_t* size) {
    auto it = kept.find(realPath);
    if (it == kept.end() && !kept.empty()) {
        auto other = upper.find(upperCaseName(realPath.data(), realPath.size()));
        if (other != upper.end()) it = kept.find(other->second);
    }
    if (it != kept.end()) {
        FILE* file = fmemopen(const_cast<uint8_t*>(it->second.bytes), it->second.size, "rb");
        if (!file) return nullptr;
        *size = it->second.size;
        return file;
    }
    if (sealed) return nullptr;
    // The name as written, else one that differs only in case.
    FILE* file = std::fopen(realPath.c_str(), "rb");
    std::string onDisk;
    if (!file && findPathIgnoringCase(realPath, &onDisk)) file = std::fopen(onDisk.c_str(), "rb");
    struct stat info;
    if (!file || fstat(fileno(file), &info) != 0 || !S_ISREG(info.st_mode)) {
        if (file) std::fclose(file);
        return nullptr;
    }
    *size = static_cast<uint64_t>(info.st_size);
    return file;
}
