// The keys screen the options page's KEYS opens: the seven actions (left,
// right, up, down, lift / confirm, cancel, pause) with their keys, DEFAULT
// KEYS and BACK. Choosing an action waits a few seconds for the new key; a
// key another action had is swapped with it.
#pragma once

#include <cstdint>

// Frames the screen waits for a new key before giving up (about five
// seconds).
constexpr int32_t kKeyWaitFrames = 160;

// Runs the screen; true when a key changed (gameOptions.keys holds them).
bool runKeysScreen();
