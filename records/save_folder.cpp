// The save folder: the one place that turns the game's "data/sd/<name>"
// save names into paths on disk.
#include "records/save_folder.h"

#include <cstdlib>
#include <cstring>

#include <unistd.h>

#include "records/replay.h"

namespace {
// The chosen folder, empty until setSaveFolder gives one. The path functions read it at each call,
// so a change counts from the next path on.
std::string folder;
}

void setSaveFolder(const char* directory) { folder = directory ? directory : ""; }

const std::string& saveFolder() { return folder; }

std::string saveFileOnDisk(const char* name) {
    if (!name) return std::string();
    const size_t prefix = std::strlen(kSaveFolder);
    if (std::strncmp(name, kSaveFolder, prefix) != 0) return name;
    const char* plain = name + prefix;
    // Keeps a save name directly inside the folder: "data/sd/sd.am" passes, "data/sd/a/b" gives an
    // empty path.
    if (!plain[0] || std::strchr(plain, '/') || !std::strcmp(plain, ".") || !std::strcmp(plain, ".."))
        return std::string();
    if (folder.empty()) return name;
    std::string path = folder;
    if (path.back() != '/') path += '/';
    return path + plain;
}

std::string sharedFileOnDisk(const char* fileName) {
    if (!fileName || !fileName[0] || std::strchr(fileName, '/') || !std::strcmp(fileName, ".") ||
        !std::strcmp(fileName, ".."))
        return std::string();
    std::string path = folder.empty() ? std::string(kSaveFolder) : folder;
    // The slash is added only where missing, so "/saves" and "/saves/" lead to the same file.
    if (path.back() != '/') path += '/';
    return path + kSharedFolderName + "/" + fileName;
}

std::string absolutePath(const std::string& path) {
    if (path.empty() || path[0] == '/') return path;
    // With a null buffer getcwd allocates the text itself, hence the free below; if it fails, the
    // path stays relative.
    char* here = getcwd(nullptr, 0);
    if (!here) return path;
    std::string whole = here;
    std::free(here);
    if (whole.empty() || whole.back() != '/') whole += '/';
    return whole + path;
}
