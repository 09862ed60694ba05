// Test helpers for the gameplay tests: writing fixture stage files into the
// test's scratch directory, a fixture that loads and releases the play
// resources, and small scripted test actors.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

// Writes text to path (relative to the working directory), creating folders.
void writeTextFile(const std::string& path, const std::string& text);
// A block map text: "0 <width> <height>" and the rows, one per line.
std::string mapText(const std::vector<std::string>& rows);
// A PNG picture (RGB) whose pixel (x, y) has the colour 0xRRGGBB given.
void writePicture(const std::string& path, int width, int height, uint32_t (*colourAt)(int x, int y));
// Removes a file if it exists.
void removeFile(const std::string& path);
// "data/res/game/stage<n>.txt" and "stagee<n>.txt"; an empty schedule text
// writes "0 60".
void writeStage(int n, const std::string& map, const std::string& schedule = "");
// "data/res/game/blocktable.txt".
void writeBlockTable(const std::string& text);

// The keys behind the player's buttons, for frames that capture input.
void holdKeys(bool left, bool right, bool lift);

// Loads the play resources before each test and releases them after; the
// block table is written first (walls and items have picture kinds).
class PlayTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    // Writes stage n and loads it.
    void loadFixtureStage(int n, const std::string& map, const std::string& schedule = "");
    // Buttons as the player reads them (0 or held), and the keys behind them.
    void hold(bool left, bool right, bool lift);
};
