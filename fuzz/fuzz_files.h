// Shared by the fuzz targets that run the game's readers: the input is the
// files of a small game directory, separated by kSectionMark, written into a
// private scratch directory the target works in; the game runs on the
// headless kit for a bounded number of frames.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// Separates the files of one input (seeds are the shipped files joined by it).
constexpr const char* kSectionMark = "~#~#";

// Splits the input into exactly `count` sections (missing ones are empty;
// the last takes whatever follows).
std::vector<std::string> splitSections(const uint8_t* data, size_t size, size_t count);
std::string joinSections(const std::vector<std::string>& sections);

// Makes a private scratch directory the working directory (once per
// process; removed at exit) and empties it of the last input's files.
void enterFreshGameDirectory();
// Writes a file under the working directory, creating its folders.
void writeGameFile(const std::string& path, const std::string& bytes);

// Starts the headless kit as the game does (resource archives on, key set,
// save format version 3), with drawing skipped unless `draw`.
void startHeadlessGame(bool draw);
void stopHeadlessGame();

// From the next frame on, the screens see these keys (one byte a frame:
// bits 0-5 hold down, left, right, up, Z, X) and, after `frames`
// presented frames, a return-to-title request that unwinds every screen.
void scriptFrames(const std::string& keys, uint32_t frames);
