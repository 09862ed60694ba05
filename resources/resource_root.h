// The directory that relative resource paths ("data/res/...") start from:
// the game's resource root once SetResourceRoot (resources/streams.h) has named one,
// else the current directory.
#pragma once

#include <string>

// True once a resource root is set; the root is then an absolute path.
bool resourceRootSet();
const std::string& resourceRoot();
