// Placeholder until the protected container is built.
#include "records/protected_file.h"

// Writes and encodes nothing; the calls with a result return false, and readProtectedFile returns
// with its destination untouched.
void writeProtectedFile(const char*, const void*, int32_t) {}
void readProtectedFile(const char*, void*, int32_t) {}
bool tryReadProtectedFile(const char*, void*, int32_t) { return false; }
void encodeProtectedPayload(const void*, int32_t, int32_t, uint8_t*) {}
bool decodeProtectedPayload(const uint8_t*, int32_t, void*) { return false; }
