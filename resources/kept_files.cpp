// Resource files kept in memory, and the one place the resource layer opens
// a file: from what was kept, or (unsealed) from the file system. A kept
// file is handed out as a read-only memory stream (fmemopen), which reads
// and seeks without a system call.
#include "resources/kept_files.h"

#include <sys/stat.h>

#include <map>
#include <memory>
#include <unordered_map>
#include <vector>

#include "resources/archive_format.h"
#include "resources/caseless_lookup.h"
#include "resources/directory_listing.h"
#include "resources/full_path.h"

namespace {
constexpr int kMaxDepth = 32;  // directories below the one kept (a link cycle ends here)

struct Kept {
    std::unique_ptr<uint8_t[]> bytes;  // one byte more than size (never null)
    uint64_t size = 0;
};

std::map<std::string, Kept> kept;                     // by absolute path, byte order
std::unordered_map<std::string, std::string> upper;   // upper-cased path -> first path in byte order
uint64_t keptBytes = 0;
bool sealed = false;

bool readWhole(const std::string& path, uint64_t budget, Kept& out, std::string& error) {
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
    out.bytes.reset(new uint8_t[size + 1]);
    out.size = size;
    // One byte more than its size: a file that grew meanwhile is refused.
    const size_t got = std::fread(out.bytes.get(), 1, size + 1, file);
    std::fclose(file);
    if (got != size) {
        error = path + ": changed while it was read";
        return false;
    }
    return true;
}

// Adds `real` (a regular file, or a directory walked to kMaxDepth) to `found`.
bool collect(const std::string& real, int depth, uint64_t& budget, std::map<std::string, Kept>& found,
             std::string& error) {
    struct stat info;
    if (stat(real.c_str(), &info) != 0) {
        error = real + ": not found";
        return false;
    }
    if (S_ISREG(info.st_mode)) {
        Kept file;
        if (!readWhole(real, budget, file, error)) return false;
        budget -= file.size;
        found[real] = std::move(file);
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
}  // namespace

bool keepResourceFiles(const char* path, std::string& error) {
    FullPath full;
    if (!path || !buildFullPath(path, &full)) {
        error = std::string(path ? path : "(null)") + ": the current directory cannot be read";
        return false;
    }
    uint64_t budget = kMaxKeptBytes - keptBytes;
    std::map<std::string, Kept> found;
    if (!collect(full.real, 0, budget, found, error)) return false;
    for (auto& [name, file] : found) {
        auto it = kept.find(name);
        if (it != kept.end()) keptBytes -= it->second.size;
        keptBytes += file.size;
        kept[name] = std::move(file);
    }
    upper.clear();
    for (const auto& [name, file] : kept) upper.emplace(upperCaseName(name.data(), name.size()), name);
    return true;
}

uint64_t keptResourceBytes() { return keptBytes; }

void sealResourceFiles(bool seal) { sealed = seal; }
bool resourceFilesSealed() { return sealed; }

void forgetKeptResourceFiles() {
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
        FILE* file = fmemopen(it->second.bytes.get(), it->second.size, "rb");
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
