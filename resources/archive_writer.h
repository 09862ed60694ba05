// Writing archives: a directory tree on disk, or a list of files held in
// memory, becomes one scrambled archive file. The output depends only on the
// names and contents (sorted entries, zero timestamps).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct ArchiveWriteOptions {
    const char* keyString = nullptr;  // nullptr: no key string (the default pattern)
    bool store = false;               // true: no member is compressed
    uint16_t version = 3;             // 0..3; versions 0 and 1 store every member
};

struct PackFile {
    std::string path;  // "/"-separated, relative to the archive's root
    std::string data;
    bool directory = false;  // an (empty) directory entry; data unused
};

bool packDirectory(const char* directory, const char* outPath, const ArchiveWriteOptions& options,
                   std::string* error);
bool packFiles(const std::vector<PackFile>& files, const char* outPath, const ArchiveWriteOptions& options,
               std::string* error);
