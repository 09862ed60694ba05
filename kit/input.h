// The kit's input: the keys the game reads and the joypads' bits. Part of
// kit/kit.h.
#pragma once

#include <cstdint>

enum KitKeyCode : int32_t {
    KEY_ESCAPE = 1,
    KEY_Z = 44,
    KEY_X = 45,
    KEY_UP = 200,
    KEY_LEFT = 203,
    KEY_RIGHT = 205,
    KEY_DOWN = 208,
};
int32_t IsKeyDown(int32_t keyCode);
// Bit 0 down, 1 left, 2 right, 3 up; pad button n (0..23) is bit 4 + n.
int32_t ReadPadState(int32_t inputNumber);
