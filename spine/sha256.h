// SHA-256 (FIPS 180-4): the digest the shareable replay file uses for its
// seal, the data set it was made on and the play state it passed through.
// Small and portable so the desktop build, the tools and the browser build
// compute the very same bytes.
#pragma once

#include <cstddef>
#include <cstdint>

struct Sha256 {
    uint32_t h[8];
    uint64_t length;    // bytes taken so far
    uint8_t block[64];  // the part block not yet compressed
    uint32_t used;      // bytes in `block`
};

void sha256Begin(Sha256& s);
void sha256Add(Sha256& s, const void* data, size_t size);
void sha256End(Sha256& s, uint8_t digest[32]);
// The digest of one buffer.
void sha256Of(const void* data, size_t size, uint8_t digest[32]);
