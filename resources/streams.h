// The resource streams and their settings, defined by the resource layer
// (resource_layer.cpp, resource_root.cpp) and reached by the game through
// the kit (kit/files.h includes this header). A path is served from a
// resource archive when one stands for one of its directories, else from the
// plain file system.
#pragma once

#include <cstdint>

// Whether resource archives stand in for directories ("data/res.am" for
// "data/res/"), their file name extension and their key.
int32_t SetUseResourceArchives(int32_t use);
int32_t SetArchiveExtension(const char* extension);
int32_t SetArchiveKey(const char* key);  // nullptr: no key string

// The directory relative resource paths ("data/res/...") start from; nullptr
// or "" for the current directory. A relative directory is taken from the
// current directory at the time of the call.
int32_t SetResourceRoot(const char* directory);

// Read-only streams.
// Opens a resource for reading, from its archive or the plain file system; a
// stream handle, 0 when the path cannot be opened (or every stream is open).
int32_t OpenStream(const char* path);
// Reads up to byteCount bytes into buffer; the number delivered (0 at the end).
int32_t ReadStream(void* buffer, int32_t byteCount, int32_t stream);
int32_t StreamAtEnd(int32_t stream);  // 1 at the end, else 0
int32_t CloseStream(int32_t stream);
int64_t StreamTell(int32_t stream);
int64_t StreamSeek(int32_t stream, int64_t offset, int32_t origin);  // 0 start, 1 current, 2 end
int64_t StreamSize(int32_t stream);
