// The names in a directory of the file system, sorted.
#include "resources/directory_listing.h"

#include <dirent.h>

#include <algorithm>
#include <cstring>

// Collects a directory's entries, subdirectories included, into a vector emptied first, so a
// failed open leaves it empty, and sorts them because readdir promises no order.
bool listDirectory(const std::string& path, std::vector<std::string>& names) {
    names.clear();
    DIR* dir = opendir(path.c_str());
    if (!dir) return false;
    while (dirent* d = readdir(dir)) {
        if (!std::strcmp(d->d_name, ".") || !std::strcmp(d->d_name, "..")) continue;
        names.push_back(d->d_name);
    }
    closedir(dir);
    std::sort(names.begin(), names.end());
    return true;
}
