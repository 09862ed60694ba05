// Small pictures and sounds written by the tests themselves, into the test's
// scratch directory.
#pragma once

#include <cstdint>
#include <vector>

// pixels: width * height values 0xAARRGGBB.
bool writeTestPng(const char* path, int width, int height, const std::vector<uint32_t>& pixels);
// pixels: width * height values 0x00RRGGBB.
bool writeTestJpeg(const char* path, int width, int height, const std::vector<uint32_t>& pixels, int quality);
// A sine tone of the given length in sample frames.
bool writeTestOgg(const char* path, long frames, int rate, int channels, double hz, double amplitude);
