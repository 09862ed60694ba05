// The kit's input: the keys the game reads and the joypads' bits. Part of
// kit/kit.h.
#pragma once

#include <cstdint>

// Key codes are the DirectInput numbers of the keys (the PC keyboard's scan
// codes, with 128 added for the extended keys). The kit reads the letters,
// digits, arrows, Space, Enter, Tab, Backspace, Shift, Ctrl, Alt, the
// punctuation keys, the keypad, Home, End, Page Up/Down, Insert and Delete;
// the game names a few.
enum KitKeyCode : int32_t {
    KEY_ESCAPE = 1,
    KEY_T = 20,
    KEY_P = 25,
    KEY_Z = 44,
    KEY_X = 45,
    KEY_SPACE = 57,
    KEY_HOME = 199,
    KEY_UP = 200,
    KEY_PAGE_UP = 201,
    KEY_LEFT = 203,
    KEY_RIGHT = 205,
    KEY_END = 207,
    KEY_DOWN = 208,
    KEY_PAGE_DOWN = 209,
};
int32_t IsKeyDown(int32_t keyCode);  // 1 while the key is held, else 0
// The first joypad (inputNumber 1) as bits: bit 0 down, 1 left, 2 right, 3 up
// (the d-pad or the left stick past its dead zone); pad button n (0..23) is
// bit 4 + n. 0 for any other input number or when no joypad is there.
int32_t ReadPadState(int32_t inputNumber);
