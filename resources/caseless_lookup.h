// Finding files whose names differ in case from the path asked for, on a
// case-sensitive file system. Directory listings are read once and kept, so
// repeated lookups do no file-system work.
#pragma once

#include <string>

// Maps an absolute "/"-separated path to an existing one: at each level the
// name exactly as written if the directory holds it, else the first name
// (in byte order) equal to it ignoring ASCII case. False when some level has
// no such name. A directory that cannot be listed is passed through as is.
bool findPathIgnoringCase(const std::string& path, std::string* found);

// Drops the kept listings (files were created or removed since).
void forgetDirectoryListings();
