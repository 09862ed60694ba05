// Pieces of the web front end shared between its files.
#pragma once

#include <cstdint>

// A pad as the browser's Gamepad API reports it in the standard mapping:
// buttons 0..16 (0 bottom face, 1 right face, 2 left face, 3 top face,
// 4/5 shoulders, 6/7 triggers, 8 back, 9 start, 10/11 stick presses,
// 12..15 d-pad up, down, left, right, 16 guide) and the left stick's axes,
// -1..1 with down and right positive.
struct WebPadSnapshot {
    bool buttons[17] = {};
    double axisX = 0, axisY = 0;
};
// The kit's pad bits for it, the same bits the SDL front end gives for the
// same controller (the d-pad and left stick as directions, the bottom and
// right face buttons as buttons 0 and 1, then the rest in SDL's order).
int32_t webPadBits(const WebPadSnapshot& pad);
