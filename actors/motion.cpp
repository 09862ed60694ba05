// Motion, collision and math helpers. Every value the game keeps is a 32-bit
// float; where a step below stores into a float, the rounding is part of the
// rule that makes replays recompute the same play.
#include "actors/motion.h"

#include <cmath>

// Supplies the table sines, float trigonometry, vector length, steering and random numbers that
// the actors and the player compute with. buildSineTable fills the table through fastTan and must
// run before sinDeg or cosDeg, which only look values up. The F variants and atan2Deg go through
// the standard library instead. gameRandom alone changes play state, so the number and order of
// its calls affect every later result.
float sineTable[360];

namespace {
constexpr float kPi = 3.1415927410125732f;
}

// Takes off the nearest multiple of a quarter turn, in two parts to keep precision, then evaluates
// a short continued fraction. The result is the tangent of the remainder, so the caller must take
// the quadrant into account.
float fastTan(float x, int32_t& quadrant) {
    double q = static_cast<double>(x) / 1.5707963705062866 + (x >= 0 ? 0.5 : -0.5);
    int32_t n = static_cast<int32_t>(q);
    quadrant = n;
    float a = static_cast<float>((static_cast<double>(x) - n * 1.57080078125) + n * 4.454454938240815e-06);
    float d = a * a;
    float e = 0;
    e = d / (5 - e);
    e = d / (3 - e);
    return a / (1 - e);
}

void buildSineTable() {
    for (int32_t i = 0; i < 360; ++i) {
        float theta = static_cast<float>(i / 180.0 * static_cast<double>(kPi));
        float h = theta * 0.5f;
        int32_t n = 0;
        float t = fastTan(h, n);
        // Gets the sine from the half angle's tangent, 2t / (t * t + 1). An odd quadrant shifts
        // the full angle by half a turn and flips the sign: for 210, h is 105 degrees, n is 1, the
        // remainder 15 gives 0.5, and -0.5 is stored.
        float s = static_cast<float>(2.0 * t / (static_cast<double>(t) * t + 1));
        sineTable[i] = (n % 2 == 0) ? s : -s;
    }
}

float sinDeg(int32_t degrees) {
    int32_t i = degrees % 360;
    if (i < 0) i += 360;
    return sineTable[i];
}

float cosDeg(int32_t degrees) {
    // Widened before negating, since the lowest 32-bit value has no positive counterpart. For 120
    // the index is 90 - 120 = -30, wrapped to 330.
    int64_t magnitude = degrees < 0 ? -static_cast<int64_t>(degrees) : degrees;
    int32_t i = static_cast<int32_t>((90 - magnitude) % 360);
    if (i < 0) i += 360;
    return sineTable[i];
}

float sinDegF(float degrees) {
    float r = static_cast<float>(static_cast<double>(degrees) / 180.0 * static_cast<double>(kPi));
    return static_cast<float>(std::sin(static_cast<double>(r)));
}

float cosDegF(float degrees) {
    float r = static_cast<float>(static_cast<double>(degrees) / 180.0 * static_cast<double>(kPi));
    return static_cast<float>(std::cos(static_cast<double>(r)));
}

float atan2Deg(float dx, float dy) {
    float a = static_cast<float>(std::atan2(static_cast<double>(dy), static_cast<double>(dx)));
    a = static_cast<float>(static_cast<double>(a) / static_cast<double>(kPi) * 180.0);
    if (a < 0) a += 360;
    return a;
}

float hypotApprox(float a, float b) {
    float p = std::fabs(a);
    float q = std::fabs(b);
    if (p < q) {
        float t = p;
        p = q;
        q = t;
    }
    // Also catches two zero inputs, which would otherwise divide zero by zero.
    if (q == 0) return p;
    float r = q / p;
    r = r * r;
    float s = r / (r + 4);
    p = static_cast<float>(p + static_cast<double>(p) * 2 * s);
    float qs = q * s;
    q = qs / p;
    r = q * q;
    s = r / (r + 4);
    return static_cast<float>(p + static_cast<double>(p) * 2 * s);
}

// Returns true when the value is clamped or already at the target; a step that lands on it exactly
// reports true only on the next call. The step must be positive.
bool approach(float& value, float target, float step) {
    if (target > value) {
        value = value + step;
        if (value > target) {
            value = target;
            return true;
        }
        return false;
    }
    if (target < value) {
        value = value - step;
        if (value < target) {
            value = target;
            return true;
        }
        return false;
    }
    return true;
}

int32_t gameRandom(uint32_t hi, uint32_t lo) {
    play.gameRandomState = (play.gameRandomState * 16806u + 1u) % 2147483647u;
    uint32_t range = hi - lo + 1u;
    uint32_t r = play.gameRandomState >> 8;
    // A span of all 32-bit values wraps range to 0, so the remainder is skipped to avoid dividing
    // by zero.
    return static_cast<int32_t>(lo + (range ? r % range : r));
}
