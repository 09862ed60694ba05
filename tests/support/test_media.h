// Small media files written by tests into their scratch directory.
#pragma once

#include <cstdint>
#include <string>

// Writes a PNG of the given size filled with one colour (0xRRGGBB, opaque).
bool writeSolidPng(const std::string& path, int width, int height, uint32_t rgb);
// Writes a mono Ogg Vorbis tone of the given length.
bool writeToneOgg(const std::string& path, double seconds);
// Writes bytes to a file, creating its directories.
bool writeFileBytes(const std::string& path, const void* bytes, size_t size);
// Writes the data marker "data/res/velto.vlt" holding `value`.
bool writeMarker(int32_t value);
