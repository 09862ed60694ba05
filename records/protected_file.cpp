// The protected container: encoding, checking, and the save files' disk side.
// A save is written to a temporary file in the same folder, flushed to disk
// and renamed over the old file, so a crash mid-write leaves the old file.
#include "records/protected_file.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "kit/kit.h"
#include "records/save_folder.h"
#include "spine/program_end.h"

int32_t saveFormatVersion = kSaveFormatVersion;

namespace {
DamagedSaveRefusal damagedSaveRefusal;
}

void setDamagedSaveRefusal(DamagedSaveRefusal refuse) { damagedSaveRefusal = refuse; }

namespace {
constexpr int32_t kCheckBytes = 64;
// Largest payload we accept; keeps n + 76 well inside int32_t.
constexpr int32_t kMaxPayload = 64 * 1024 * 1024;

uint8_t byteDraw() { return static_cast<uint8_t>(RandomUpTo(255)); }

void putLe32(uint8_t* at, uint32_t v) {
    for (int i = 0; i < 4; ++i) at[i] = static_cast<uint8_t>(v >> (8 * i));
}

uint32_t getLe32(const uint8_t* at) {
    return uint32_t(at[0]) | uint32_t(at[1]) << 8 | uint32_t(at[2]) << 16 | uint32_t(at[3]) << 24;
}

uint32_t byteSum(const uint8_t* bytes, int32_t count) {
    uint32_t sum = 0;
    for (int32_t i = 0; i < count; ++i) sum += bytes[i];
    return sum;
}

void maskWithSeed(uint8_t* bytes, int32_t count, int32_t seed) {
    SeedRandom(seed);
    for (int32_t i = 0; i < count; ++i) bytes[i] ^= byteDraw();
}

bool validLength(int32_t n) { return n >= 0 && n <= kMaxPayload; }

// The folder part of path ("" when it has none).
void folderOf(const char* path, char* out, size_t size) {
    const char* slash = std::strrchr(path, '/');
    size_t len = slash ? static_cast<size_t>(slash - path) : 0;
    if (len >= size) len = size - 1;
    std::memcpy(out, path, len);
    out[len] = 0;
}

// Creates the folder and its missing parents.
void makeFolders(const char* folder) {
    char partial[4096];
    size_t len = std::strlen(folder);
    if (len == 0 || len >= sizeof partial) return;
    for (size_t i = 1; i <= len; ++i) {
        if (folder[i] == '/' || folder[i] == 0) {
            std::memcpy(partial, folder, i);
            partial[i] = 0;
            mkdir(partial, 0777);
        }
    }
}

void syncFolder(const char* folder) {
    int fd = open(folder[0] ? folder : ".", O_RDONLY | O_DIRECTORY);
    if (fd < 0) return;
    fsync(fd);
    close(fd);
}

// Keeps the first failure's errno: later clean-up calls must not replace
// the reason the player is told.
bool failed(int& reason) {
    if (reason == 0) reason = errno ? errno : EIO;
    return false;
}

}  // namespace

bool writeFileWhole(const char* path, const uint8_t* bytes, size_t size, int& reason) {
    reason = 0;
    char folder[4096];
    folderOf(path, folder, sizeof folder);
    makeFolders(folder);

    char temp[4200];
    if (std::snprintf(temp, sizeof temp, "%s.tmp", path) >= static_cast<int>(sizeof temp)) {
        reason = ENAMETOOLONG;
        return false;
    }
    errno = 0;
    FILE* file = std::fopen(temp, "wb");
    if (!file) return failed(reason);
    bool ok = std::fwrite(bytes, 1, size, file) == size || failed(reason);
    ok = (std::fflush(file) == 0 || failed(reason)) && ok;
    ok = (fsync(fileno(file)) == 0 || failed(reason)) && ok;
    ok = (std::fclose(file) == 0 || failed(reason)) && ok;
    if (ok) ok = std::rename(temp, path) == 0 || failed(reason);
    if (!ok) {
        std::remove(temp);
        return false;
    }
    syncFolder(folder);
    return true;
}

void encodeProtectedPayload(const void* payload, int32_t n, int32_t seed, uint8_t* out) {
    const auto* in = static_cast<const uint8_t*>(payload);
    putLe32(out + n + 72, static_cast<uint32_t>(seed));
    for (int32_t i = 0; i < n; ++i) out[i] = in[n - 1 - i];
    putLe32(out + n + 64, static_cast<uint32_t>(saveFormatVersion));
    SeedRandom(seed);
    for (int32_t i = 0; i < kCheckBytes; ++i) out[n + i] = byteDraw();
    putLe32(out + n + 68, byteSum(out, n + 68));
    maskWithSeed(out, n + 72, seed);
}

bool decodeProtectedPayload(const uint8_t* file, int32_t n, void* destination) {
    if (!validLength(n)) return false;
    const int32_t size = n + kProtectedOverhead;
    auto* work = static_cast<uint8_t*>(KitAlloc(static_cast<size_t>(size)));
    std::memcpy(work, file, static_cast<size_t>(size));
    const auto seed = static_cast<int32_t>(getLe32(work + n + 72));
    maskWithSeed(work, n + 72, seed);

    bool ok = byteSum(work, n + 68) == getLe32(work + n + 68);
    SeedRandom(seed);
    for (int32_t i = 0; i < kCheckBytes; ++i) {
        if (work[n + i] != byteDraw()) ok = false;
    }
    if (static_cast<int32_t>(getLe32(work + n + 64)) != saveFormatVersion) ok = false;
    if (ok) {
        auto* out = static_cast<uint8_t*>(destination);
        for (int32_t i = 0; i < n; ++i) out[i] = work[n - 1 - i];
    }
    KitFree(work);
    return ok;
}

bool saveProtectedFile(const char* path, const void* payload, int32_t n) {
    if (!validLength(n)) return false;
    const int32_t size = n + kProtectedOverhead;
    auto* buffer = static_cast<uint8_t*>(KitAlloc(static_cast<size_t>(size)));
    SeedRandom(static_cast<int32_t>(static_cast<uint32_t>(std::time(nullptr))));
    const int32_t seed = RandomUpTo(999999999);
    encodeProtectedPayload(payload, n, seed, buffer);
    const std::string onDisk = saveFileOnDisk(path);
    int reason = EINVAL;  // a name that is no plain file name in the save folder
    bool ok = !onDisk.empty() && writeFileWhole(onDisk.c_str(), buffer, static_cast<size_t>(size), reason);
    KitFree(buffer);
    if (!ok) {
        std::fprintf(stderr, "torvane: could not save %s: %s\n", onDisk.empty() ? path : onDisk.c_str(),
                     std::strerror(reason));
    }
    return ok;
}

bool tryReadProtectedFile(const char* path, void* destination, int32_t n) {
    if (!validLength(n)) return false;
    FILE* file = std::fopen(saveFileOnDisk(path).c_str(), "rb");
    if (!file) return false;
    const int32_t size = n + kProtectedOverhead;
    // A file too short for the payload asked of it is refused before any
    // memory is taken for it (the payload size may come from another file).
    struct stat info;
    if (fstat(fileno(file), &info) != 0 || info.st_size < size) {
        std::fclose(file);
        return false;
    }
    auto* buffer = static_cast<uint8_t*>(KitAlloc(static_cast<size_t>(size)));
    bool ok = std::fread(buffer, 1, static_cast<size_t>(size), file) == static_cast<size_t>(size);
    std::fclose(file);
    ok = ok && decodeProtectedPayload(buffer, n, destination);
    KitFree(buffer);
    return ok;
}

void readProtectedFile(const char* path, void* destination, int32_t n) {
    if (tryReadProtectedFile(path, destination, n)) return;
    if (damagedSaveRefusal) damagedSaveRefusal(path);
    endProgram();
}
