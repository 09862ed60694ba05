// Math helpers: the sine table, degree trigonometry, hypotApprox, approach,
// the game's random generator, guarded cells and the score cap.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <set>

#include "actors/motion.h"
#include "records/scores.h"
#include "spine/guarded_int.h"

namespace {
// Checks the number helpers that the actors build on, by exact value where the result must be
// reproduced and by tolerance elsewhere. bitsOf copies a float's bytes into an integer, so a
// comparison catches a difference in the last bit. The sine table, the random state and the score
// are globals: the table is built once for its suite, and other tests set the state they depend on
// before using it.
uint32_t bitsOf(float f) {
    uint32_t b;
    std::memcpy(&b, &f, sizeof b);
    return b;
}

class SineTable : public ::testing::Test {
protected:
    // Runs once before the suite's first test; the lookups read this table, so they need it
    // filled.
    static void SetUpTestSuite() { buildSineTable(); }
};
}  // namespace

// These entries differ slightly from the true sines, such as 0.49999991 for 30 degrees. A more
// accurate way of building the table would fail here.
TEST_F(SineTable, KnownEntriesAreBitExact) {
    EXPECT_EQ(bitsOf(sineTable[30]), bitsOf(0.49999991f));
    EXPECT_EQ(bitsOf(sineTable[45]), bitsOf(0.70710552f));
    EXPECT_EQ(bitsOf(sineTable[180]), bitsOf(-8.742245e-08f));
    EXPECT_EQ(sineTable[90], 1.0f);
    EXPECT_EQ(sineTable[270], -1.0f);
    EXPECT_EQ(sineTable[0], 0.0f);
}

TEST_F(SineTable, StaysCloseToTheTrueSine) {
    for (int i = 0; i < 360; ++i) EXPECT_NEAR(sineTable[i], std::sin(i * 3.14159265358979323846 / 180), 3e-5) << i;
}

TEST_F(SineTable, LookupsWrapAndFoldTheSign) {
    EXPECT_EQ(sinDeg(-30), sineTable[330]);
    EXPECT_EQ(cosDeg(-30), cosDeg(30));
    // The cosine checks fit entry 90 - |angle|, wrapped to 0..359: 30 reads entry 60, and 180
    // gives -90, which is entry 270.
    EXPECT_EQ(cosDeg(30), sineTable[60]);
    EXPECT_EQ(sinDeg(720), sineTable[0]);
    EXPECT_EQ(cosDeg(180), sineTable[270]);
    EXPECT_EQ(sinDeg(-390), sineTable[330]);
}

TEST(Trigonometry, Atan2DegPointsByScreenAngles) {
    struct Case { float dx, dy, degrees; } cases[] = {
        {1, 0, 0}, {0, 1, 90}, {-1, 0, 180}, {0, -1, 270}, {0, 0, 0}, {1, 1, 45},
    };
    for (const auto& c : cases) EXPECT_FLOAT_EQ(atan2Deg(c.dx, c.dy), c.degrees) << c.dx << "," << c.dy;
    // The angle is about -0.00006 degrees. Wrapped by adding 360 it must stay below 360, close to
    // the limit of float precision there.
    float a = atan2Deg(1, -1e-6f);
    EXPECT_GE(a, 0.0f);
    EXPECT_LT(a, 360.0f);
}

TEST(Trigonometry, FloatSineAndCosine) {
    EXPECT_FLOAT_EQ(sinDegF(90), 1.0f);
    EXPECT_NEAR(cosDegF(90), 0.0f, 1e-7);
    EXPECT_FLOAT_EQ(cosDegF(0), 1.0f);
    EXPECT_NEAR(sinDegF(30), 0.5f, 1e-7);
}

TEST(HypotApprox, Cases) {
    EXPECT_NEAR(hypotApprox(3, 4), 5.0f, 4 * 5.0f * 1.2e-7f);
    EXPECT_EQ(hypotApprox(0, 0), 0.0f);
    EXPECT_EQ(hypotApprox(-7, 0), 7.0f);
    EXPECT_EQ(hypotApprox(0, -7), 7.0f);
    EXPECT_NEAR(hypotApprox(-6, 0.5f), std::hypot(6.0, 0.5), 1e-5);
}

// Landing exactly on the target returns false, as 0.7 + 0.3 does; true comes when the step would
// pass it, including when the value is already there. A caller waiting for true may get it one
// call after arrival.
TEST(Approach, ClampsOnlyWhenPassingTheTarget) {
    struct Case { float value, target, step, after; bool result; } cases[] = {
        {0.9f, 1.0f, 0.3f, 1.0f, true},
        {0.7f, 1.0f, 0.3f, 1.0f, false},
        {0.5f, 1.0f, 0.3f, 0.8f, false},
        {1.0f, 1.0f, 0.3f, 1.0f, true},
        {-0.05f, 0.0f, 0.1f, 0.0f, true},
        {4.2f, 0.0f, 0.1f, 4.1f, false},
    };
    for (const auto& c : cases) {
        float v = c.value;
        EXPECT_EQ(approach(v, c.target, c.step), c.result) << c.value;
        EXPECT_EQ(v, c.after) << c.value;
    }
}

TEST(GameRandom, RangesAndAFixedSequence) {
    play.gameRandomState = 12345;
    std::set<int> seen;
    for (int i = 0; i < 200; ++i) {
        int r = gameRandom(1, 0);
        ASSERT_TRUE(r == 0 || r == 1);
        seen.insert(r);
    }
    EXPECT_EQ(seen.size(), 2u);
    for (int i = 0; i < 500; ++i) {
        int r = gameRandom(8, 2);
        ASSERT_GE(r, 2);
        ASSERT_LE(r, 8);
    }
    // The generator: state = ((state * 16806 + 1) mod 2^32) mod (2^31 - 1).
    play.gameRandomState = 1;
    uint32_t s = 1;
    for (int i = 0; i < 20; ++i) {
        // Unsigned arithmetic gives the wrap at 2^32 before the remainder is taken. From state 1
        // the next is 16807, and 16807 >> 8 = 65 is the first draw.
        s = (s * 16806u + 1u) % 2147483647u;
        EXPECT_EQ(gameRandom(99, 0), static_cast<int>((s >> 8) % 100));
        EXPECT_EQ(play.gameRandomState, s);
    }
    play.gameRandomState = 1;
    // The span max - min + 1 wraps to 0 here, so the result must be the plain shifted state, 65,
    // with no remainder by zero.
    EXPECT_EQ(gameRandom(0xFFFFFFFFu, 0), 16807 >> 8);
}

TEST(GuardedInt, ReadsBackWhatWasWrittenWithAMovingMask) {
    GuardedInt cell{};
    EXPECT_EQ(guardedGet(cell), 0);
    std::set<uint32_t> masks;
    for (int32_t v : {1, -1, 999999999, INT32_MIN, INT32_MAX, 0}) {
        guardedSet(cell, v);
        for (int i = 0; i < 8; ++i) {
            EXPECT_EQ(guardedGet(cell), v);
            // The key is sampled after each of 48 reads: it has to vary while the value read stays
            // the same.
            masks.insert(cell.key);
        }
    }
    EXPECT_GT(masks.size(), 4u);
}

TEST(AddScore, CapsAtNineNines) {
    guardedSet(score, 999999989);
    // The plain sum would be 1000000009, ten digits; the cap holds it at nine.
    addScore(20);
    EXPECT_EQ(guardedGet(score), 999999999);
    guardedSet(score, 10);
    addScore(100);
    EXPECT_EQ(guardedGet(score), 110);
    // The score is global, so it is put back to 0 for whatever runs next.
    guardedSet(score, 0);
}
