// The protected container every save file uses: the payload reversed, 64
// check bytes, the save format version, a byte-sum checksum and a seed, all
// but the seed masked with the kit's random byte stream.
#pragma once

#include <cstddef>
#include <cstdint>

// Bytes the container adds to a payload.
constexpr int32_t kProtectedOverhead = 76;

// The save format this build writes and reads; also part of the data marker
// value. saveFormatVersion is what the container writes and checks: always
// kSaveFormatVersion in the game and the tool (tests change it to show a
// file of another version is refused).
constexpr int32_t kSaveFormatVersion = 3;
extern int32_t saveFormatVersion;

// Fills destination with the n payload bytes, or refuses to go on (a damaged
// save is not overwritten by a fresh one): through the refusal start-up
// registers (it tells the player and ends the program with a status of its
// own), or, with none registered, by ending the program quietly.
void readProtectedFile(const char* path, void* destination, int32_t n);
using DamagedSaveRefusal = void (*)(const char* path);
void setDamagedSaveRefusal(DamagedSaveRefusal refuse);

// Writes a whole file at a path on disk (its folder and missing parents
// made first) through a temporary beside it ("PATH.tmp"), flushed and
// renamed over it: false with the errno in `reason` when it could not be
// written; the old file, if any, stays and no temporary is left.
bool writeFileWhole(const char* pathOnDisk, const uint8_t* bytes, size_t size, int& reason);

// Creates or replaces the file through a temporary file renamed over it.
// False when it could not be written: the previous file, if any, is left as
// it was, and one line on standard error names the path and the reason.
bool saveProtectedFile(const char* path, const void* payload, int32_t n);
// The container without its consequences, for tools and for callers that
// can carry on: true when the file exists and passes every check.
bool tryReadProtectedFile(const char* path, void* destination, int32_t n);
// Encodes a payload into a container of n + 76 bytes (out must hold them).
void encodeProtectedPayload(const void* payload, int32_t n, int32_t seed, uint8_t* out);
// Checks and decodes a container of n + 76 bytes; false when a check fails.
bool decodeProtectedPayload(const uint8_t* file, int32_t n, void* destination);
