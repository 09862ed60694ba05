// Full paths: a resource path made absolute and normalised, in two forms of
// equal length and equal component boundaries - the upper-cased form with
// "\" separators that archives are matched by, and the file-system form
// with "/" separators and the names as written.
#pragma once

#include <string>
#include <vector>

struct FullPath {
    std::string lookup;              // e.g. \WORK\GAME\DATA\RES\X.TXT
    std::string real;                // e.g. /work/game/data/res/x.txt
    std::vector<size_t> separators;  // index of every separator, the root's included
};

// Relative paths start from the resource root (resource_root.h). False
// when the current directory is needed and cannot be read. "." components are
// dropped, ".." removes the last component (never above the root), empty
// components (doubled separators) are dropped.
bool buildFullPath(const char* path, FullPath* out);
