// Resource files kept in memory. keepResourceFiles reads a file, or every
// regular file under a directory, whole into memory once; from then on the
// resource layer opens those paths (a resource archive or a plain file
// alike) from that memory, never from the file system. Sealing makes every
// other path fail to open without touching the file system at all (no open,
// no directory listing): a process that may not open files (the board's
// verification child, board/sandbox.h) plays from what was kept, and a path
// that was not kept is simply not there.
//
// The bytes are kept in a read-only private mapping of a memory file
// (memfd), which a fork shares without copying its page tables: a forked
// child pays only for the pages it reads.
//
// Kept files are named by their absolute path as the layer builds it (the
// resource root or the current directory, "." and ".." applied, symbolic
// links not followed), and found by it as written or ignoring ASCII case.
// Call these while no other thread uses the resource layer.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

// The most a process keeps, all files together.
constexpr uint64_t kMaxKeptBytes = uint64_t(1) << 30;

// Keeps `path` (relative to the resource root or the current directory): a
// regular file, or a directory's regular files at any depth. A file kept
// already is read again. False with the reason (the path and what failed),
// keeping nothing new, when it cannot be read or is over the bound.
bool keepResourceFiles(const char* path, std::string& error);
// The bytes kept, all files together.
uint64_t keptResourceBytes();
// Sealed: a path that was not kept does not open. Unsealed (the start): it
// is looked for on the file system.
void sealResourceFiles(bool sealed);
bool resourceFilesSealed();
// Drops every kept file and unseals (resourceLayerShutdown calls it).
void forgetKeptResourceFiles();

// For the resource layer: opens the file at an absolute path (as FullPath's
// `real` spells it) for reading: from memory when it was kept, else (not
// sealed) from the file system, found ignoring case. Sets *size. nullptr
// when it is missing or not a regular file.
FILE* openResourceFile(const std::string& realPath, uint64_t* size);
