// Fade steps: the opacity a fade over a number of frames gains per frame,
// kept as the exact doubles the drawing (and the play state some fades set,
// such as the flash level) is computed with. Written once here, so that a
// fade never drifts by a rounding when it is typed again.
#pragma once

constexpr double kFadeStepOver30 = 255.0 / 30.0;  // 8.5
constexpr double kFadeStepOver33 = 255.0 / 33.0;  // 7.7272727272727275
constexpr double kFadeStepOver60 = 255.0 / 60.0;  // 4.25
// One frame's share of a second at the paced 33 frames a second, as a float
// (0.03030303120613098), for the FPS display's percentage.
constexpr double kFrameShareOf33 = static_cast<float>(1.0 / 33.0);

static_assert(kFadeStepOver30 == 8.5 && kFadeStepOver60 == 4.25);
static_assert(kFadeStepOver33 == 7.7272727272727275);
static_assert(kFrameShareOf33 == 0.03030303120613098);
