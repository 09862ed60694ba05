// Small media files written by tests into their scratch directory.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// pixels: width * height values 0xAARRGGBB.
bool writeTestPng(const char* path, int width, int height, const std::vector<uint32_t>& pixels);
// pixels: width * height values 0x00RRGGBB.
bool writeTestJpeg(const char* path, int width, int height, const std::vector<uint32_t>& pixels, int quality);
// A sine tone of the given length in sample frames.
bool writeTestOgg(const char* path, long frames, int rate, int channels, double hz, double amplitude);

// A PNG of the given size filled with one opaque colour (0xRRGGBB).
bool writeSolidPng(const std::string& path, int width, int height, uint32_t rgb);
// A mono Ogg Vorbis tone of the given length.
bool writeToneOgg(const std::string& path, double seconds);
// Writes bytes to a file, creating its directories.
bool writeFileBytes(const std::string& path, const void* bytes, size_t size);
// Writes the data marker "data/res/velto.vlt" holding `value`.
bool writeMarker(int32_t value);
