// The data sets a verification worker serves, kept in memory
// (resources/kept_files.h) and switched by the resource root.
#include "board/data_sets.h"

#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>

#include "actors/motion.h"
#include "build_config.h"
#include "gameplay/state_checks.h"
#include "kit/kit.h"
#include "kit/kit_headless.h"
#include "resources/kept_files.h"

namespace {
std::vector<ServedDataSet> sets;
bool loaded = false;

// The headless kit as torvane-tool's verify runs it: no drawing, pictures
// only measured, sounds not decoded, archives with the build's key.
bool startKit(std::string& error) {
    buildSineTable();
    HeadlessSetSkipDrawing(true);
    HeadlessSetMeasureOnly(true);
    SetUseResourceArchives(1);
    if (InitKit() != 0) {
        error = "the headless kit did not start";
        return false;
    }
    SetArchiveExtension("am");
    SetArchiveKey(TORVANE_ARCHIVE_KEY);
    // A game stamps its record with the local date; the C library reads the
    // time zone file on the first use, which a sandboxed child cannot do.
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    return true;
}

bool isFile(const std::string& path, bool directory) {
    struct stat info;
    return stat(path.c_str(), &info) == 0 && (directory ? S_ISDIR(info.st_mode) : S_ISREG(info.st_mode));
}

std::string hex(const uint8_t* bytes, size_t size) {
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (size_t i = 0; i < size; ++i) {
        out += digits[bytes[i] >> 4];
        out += digits[bytes[i] & 15];
    }
    return out;
}

bool loadOne(const std::string& given, std::string& error) {
    std::error_code failed;
    const std::filesystem::path absolute = std::filesystem::absolute(given, failed);
    if (failed) {
        error = given + ": " + failed.message();
        return false;
    }
    ServedDataSet set;
    set.dir = absolute.lexically_normal().string();
    while (set.dir.size() > 1 && set.dir.back() == '/') set.dir.pop_back();
    // The archive stands for the directory when both are there, as in play.
    const std::string archive = set.dir + "/data/res.am", plain = set.dir + "/data/res";
    const std::string& kept = isFile(archive, false) ? archive : plain;
    if (!isFile(archive, false) && !isFile(plain, true)) {
        error = given + ": no data set in it (neither data/res.am nor data/res/)";
        return false;
    }
    std::string why;
    if (!keepResourceFiles(kept.c_str(), why)) {
        error = given + ": " + why;
        return false;
    }
    SetResourceRoot(set.dir.c_str());
    if (!playDataDigest(set.digest)) {
        error = given + ": the data set's stages cannot be read";
        return false;
    }
    set.digestHex = hex(set.digest, sizeof set.digest);
    for (const ServedDataSet& other : sets)
        if (other.digestHex == set.digestHex) {
            error = given + ": the same data set as " + other.dir;
            return false;
        }
    sets.push_back(set);
    return true;
}
}  // namespace

bool loadDataSets(const std::vector<std::string>& dirs, std::string& error) {
    if (loaded) {
        error = "the data sets are loaded already";
        return false;
    }
    loaded = true;
    if (dirs.empty()) {
        error = "no data set given";
        return false;
    }
    if (!startKit(error)) return false;
    for (const std::string& dir : dirs)
        if (!loadOne(dir, error)) return false;
    useDataSet(sets.front());
    return true;
}

const std::vector<ServedDataSet>& servedDataSets() { return sets; }

const ServedDataSet* findDataSet(const uint8_t digest[32]) {
    for (const ServedDataSet& set : sets)
        if (std::memcmp(set.digest, digest, sizeof set.digest) == 0) return &set;
    return nullptr;
}

void useDataSet(const ServedDataSet& set) { SetResourceRoot(set.dir.c_str()); }
