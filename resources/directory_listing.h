// The names in a directory of the file system, without "." and "..", sorted.
#pragma once

#include <string>
#include <vector>

// False when the directory cannot be read.
bool listDirectory(const std::string& path, std::vector<std::string>& names);
