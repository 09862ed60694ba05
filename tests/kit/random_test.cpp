// The kit's MT19937: the generator core against the standard library, the
// 1998 reference seeding, and RandomUpTo's scaling.
#include <gtest/gtest.h>

#include <random>

#include "kit/kit.h"
#include "kit/kit_internal.h"

namespace {
TEST(Random, CoreMatchesTheStandardGenerator) {
    // The 2002 seeding of 5489 (std::mt19937's default) loaded as raw state.
    uint32_t words[624];
    words[0] = 5489u;
    for (uint32_t i = 1; i < 624; ++i) words[i] = 1812433253u * (words[i - 1] ^ (words[i - 1] >> 30)) + i;
    kitRandomLoadState(words);
    std::mt19937 reference;
    EXPECT_EQ(kitRandomNext32(), 3499211612u);  // the well-known first output
    reference();
    for (int i = 1; i < 2000; ++i) ASSERT_EQ(kitRandomNext32(), reference()) << i;
}

TEST(Random, ReferenceSeedingOf1998) {
    // genrand() after sgenrand(4357) in the 1998 reference code.
    const uint32_t expected[] = {3510405877u, 4290933890u, 2191955339u, 564929546u, 152112058u};
    SeedRandom(4357);
    for (uint32_t e : expected) EXPECT_EQ(kitRandomNext32(), e);
    // Reseeding starts the same sequence again.
    SeedRandom(4357);
    EXPECT_EQ(kitRandomNext32(), expected[0]);
}

TEST(Random, NeverSeededUses4357) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");  // a fresh process, never seeded
    EXPECT_EXIT(std::exit(kitRandomNext32() == 3510405877u ? 0 : 1), ::testing::ExitedWithCode(0), "");
}

TEST(Random, RandomUpToIsTheHighWordOfTheProduct) {
    const int32_t limits[] = {0, 1, 2, 255, 999, 3599, 999999999, 2147483647};
    for (int32_t n : limits) {
        SeedRandom(20260101);
        std::vector<uint32_t> raw(50);
        for (uint32_t& r : raw) r = kitRandomNext32();
        SeedRandom(20260101);
        for (uint32_t r : raw) {
            int32_t v = RandomUpTo(n);
            ASSERT_EQ(v, static_cast<int32_t>((uint64_t(r) * (uint64_t(n) + 1)) >> 32));
            ASSERT_GE(v, 0);
            ASSERT_LE(v, n);
        }
    }
    SeedRandom(7);
    uint32_t r = kitRandomNext32();
    SeedRandom(7);
    EXPECT_EQ(RandomUpTo(255), static_cast<int32_t>(r >> 24));  // a byte draw is the top 8 bits
}
}  // namespace
