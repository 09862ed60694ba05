// Test harness for the menu and story screens: starts the headless kit with
// the shell state reset, scripts the keyboard and pad per presented frame,
// and writes small fixture files (text, patterned PNG) into the scratch
// directory the tests run in.
#pragma once

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/test_media.h"  // writeSolidPng, writeToneOgg

// Called for every presented frame n (1 for the first frame presented after
// startScreens), after the frame was shown and before input is captured, so
// the keys set here are the ones the screen's frame n sees.
using FrameScript = std::function<void(uint32_t frame)>;

// Starts the kit, resets frame service, input and music, removes "data/" of
// earlier tests and loads the menu sounds (written as short Ogg files).
void startScreens();
// Releases the menu sounds and ends the kit.
void stopScreens();

void setFrameScript(FrameScript script);
// Frames presented since startScreens.
uint32_t presentedFrames();

// Key plan: which keys are held on which frames (inclusive ranges).
struct KeyHold {
    int32_t key;
    uint32_t first;
    uint32_t last;
};
// A script that holds exactly the listed keys on their frames.
FrameScript holdKeys(std::vector<KeyHold> holds);
// A script that gives each listed key a one-frame press.
FrameScript pressKeys(std::initializer_list<std::pair<int32_t, uint32_t>> presses);

// StartSound calls made with this handle so far (0 for an invalid handle).
int32_t soundStarts(int32_t handle);

// Fixture files; parent directories are created.
void writeTextFile(const std::string& path, const std::string& text);
// An RGB picture (PNG) of the given size, coloured by the function (0xRRGGBB).
void writePng(const std::string& path, int32_t width, int32_t height,
              const std::function<uint32_t(int32_t x, int32_t y)>& colour);
void makeDirectories(const std::string& path);
