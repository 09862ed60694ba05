// The Gamepad API's standard mapping to the kit's pad bits, in the order the
// SDL front end gives them (kit/desktop/input_map.cpp), so a pad gives the same
// buttons in both builds: directions from the d-pad or the left stick past
// the same dead zone, then the bottom and right face buttons as buttons 0
// and 1, then the rest in SDL's button order. The triggers are axes in SDL
// and give no button there, so none here either.
#include "kit/kit_internal.h"
#include "kit/web/web_front.h"

namespace {
// Standard-mapping buttons in the order of the kit's pad buttons 0, 1, ...
// (SDL: A, B, X, Y, back, guide, start, left stick, right stick, left
// shoulder, right shoulder).
constexpr int kButtonOrder[] = {0, 1, 2, 3, 8, 16, 9, 10, 11, 4, 5};

int32_t axisValue(double v) {
    if (!(v == v)) return 0;
    if (v <= -1.0) return -32768;
    if (v >= 1.0) return 32767;
    return static_cast<int32_t>(v * (v < 0 ? 32768.0 : 32767.0));
}
}  // namespace

int32_t webPadBits(const WebPadSnapshot& pad) {
    const int32_t x = axisValue(pad.axisX), y = axisValue(pad.axisY);
    int32_t bits = 0;
    if (pad.buttons[13] || y > kPadDeadZone) bits |= 1;
    if (pad.buttons[14] || x < -kPadDeadZone) bits |= 2;
    if (pad.buttons[15] || x > kPadDeadZone) bits |= 4;
    if (pad.buttons[12] || y < -kPadDeadZone) bits |= 8;
    int n = 0;
    for (int button : kButtonOrder) {
        if (pad.buttons[button]) bits |= 1 << (4 + n);
        ++n;
    }
    return bits;
}
