// The resource root: where relative resource paths start from, so the game
// finds "data/res/..." beside its executable or in its installed share
// directory without changing the process's working directory.
#include "resources/resource_root.h"

#include <unistd.h>

#include <cstdint>

#include "resources/streams.h"

namespace {
std::string root;
bool rootSet = false;
}  // namespace

bool resourceRootSet() { return rootSet; }
const std::string& resourceRoot() { return root; }

int32_t SetResourceRoot(const char* directory) {
    if (!directory || !directory[0]) {
        root.clear();
        rootSet = false;
        return 0;
    }
    std::string chosen = directory;
    if (chosen[0] != '/') {
        char cwd[4096];
        if (!getcwd(cwd, sizeof cwd)) return -1;
        chosen = std::string(cwd) + "/" + chosen;
    }
    root = chosen;
    rootSet = true;
    return 0;
}
