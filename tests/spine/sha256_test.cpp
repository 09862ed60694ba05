// SHA-256 against the published test vectors (FIPS 180-4 examples and the
// NIST byte-oriented ones), and fed in pieces of every size.
#include <gtest/gtest.h>

#include <string>

#include "spine/sha256.h"

namespace {
// Digests are compared as 64 lowercase hex characters, so a mismatch prints readably. One test
// checks the one-call sha256Of against fixed digests; the other takes the one-call result as its
// reference and repeats the message through sha256Begin, sha256Add and sha256End.
std::string hex(const uint8_t d[32]) {
    static const char* digits = "0123456789abcdef";
    std::string s;
    for (int i = 0; i < 32; ++i) s += digits[d[i] >> 4], s += digits[d[i] & 15];
    return s;
}

std::string digestOf(const std::string& text) {
    uint8_t d[32];
    sha256Of(text.data(), text.size(), d);
    return hex(d);
}

TEST(Sha256, PublishedVectors) {
    // The lengths 55, 56 and 64 surround the padding limit: one marker byte and eight length bytes
    // must follow the message, so 55 + 9 fills one 64-byte block exactly, while 56 spills into a
    // second.
    const struct {
        std::string message, digest;
    } cases[] = {
        {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
         "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
        {"abcdefghbcdefghicdefghijdefghijkefghijklfghijklmghijklmnhijklmnoijklmnopjklmnopqklmnopqrlmnopqrsmnopqrst"
         "nopqrstu",
         "cf5b16a778af8380036ce59e7b0492370b249b11e8f07a51afac45037afee9d1"},
        {std::string(1000000, 'a'), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
        {std::string(55, 'a'), "9f4390f8d30c2dd92ec9f095b65e2b9ae9b0a925a5258e241c9f1e910f734318"},
        {std::string(56, 'a'), "b35439a4ac6f0948b6d6f9e3c6af0f5f590ce20f1bde7090ef7970686ec6738a"},
        {std::string(64, 'a'), "ffe054fe7ae0cb6dc65c3af9b61d5209f439851db43d0ba5997337df154668eb"},
    };
    for (const auto& c : cases) EXPECT_EQ(digestOf(c.message), c.digest) << c.message.size() << " bytes";
}

TEST(Sha256, PiecesGiveTheDigestOfTheWhole) {
    std::string text;
    for (int i = 0; i < 300; ++i) text += static_cast<char>(i * 7 + 3);
    const std::string whole = digestOf(text);
    // Sizes up to 130 cover pieces below, equal to and above one and two 64-byte blocks.
    for (size_t piece = 1; piece <= 130; ++piece) {
        Sha256 s;
        sha256Begin(s);
        // The last piece may be shorter: at 130, the 300 bytes go in as 130, 130 and 40.
        for (size_t at = 0; at < text.size(); at += piece)
            sha256Add(s, text.data() + at, std::min(piece, text.size() - at));
        uint8_t d[32];
        sha256End(s, d);
        EXPECT_EQ(hex(d), whole) << "pieces of " << piece;
    }
}
}  // namespace
