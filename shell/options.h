// The player's options: music and effects volume, full screen or window and
// the window's scale. Kept in a small text file of "name = value" lines, read
// at start and written whenever they change.
#pragma once

#include <cstdint>
#include <string>

#include "spine/input.h"

struct GameOptions {
    int32_t musicVolume = 10;    // 0..10
    int32_t effectsVolume = 10;  // 0..10
    bool fullScreen = true;
    int32_t windowScale = 2;     // 1..4, times 640x480
    // The key of each KeyAction (left, right, up, down, lift, cancel, pause).
    int32_t keys[KeyActionCount] = {KEY_LEFT, KEY_RIGHT, KEY_UP, KEY_DOWN, KEY_Z, KEY_X, KEY_P};
    bool reduceFlashing = false;
    int32_t gameSpeed = 100;     // percent, 60..100 in steps of 10
    bool boardPlay = false;      // games go to the board (BOARD on the options page)
    std::string boardAddress{};  // the board's http:// or https:// address ("" none)
};

// A board address as options.txt and --board take it: http:// or https://,
// a host, at most 200 printable characters and no spaces.
bool isBoardAddress(const std::string& text);

constexpr int32_t kMaxVolume = 10;

extern GameOptions gameOptions;

// The file the options are kept in ("" keeps them for this run only).
void setOptionsFile(const std::string& path);
const std::string& optionsFile();

// Reads options text over `out`: lines it does not understand (unknown
// names, values out of range, no "=") are skipped; "#" starts a comment.
void parseOptionsText(const std::string& text, GameOptions* out);
std::string formatOptionsText(const GameOptions& options);

// gameOptions from the options file; a missing or unreadable file leaves the
// defaults.
void loadOptions();
// Writes gameOptions to the options file (a temporary file renamed over it);
// false when it could not be written, after one line on standard error
// naming the file and the reason. Without an options file ("") nothing is
// written and it is false too, quietly.
bool saveOptions();

// For this run only, from the command line: -1 / 0 keep the options' choice.
// The options file keeps its own display and scale until the player chooses
// one in the game (the options page or Alt+Enter).
void overrideDisplayForThisRun(int32_t windowed, int32_t windowScale);
// Before the kit starts: the window mode and scale the game opens with.
void applyStartDisplay();
// Once the kit runs: hands the volumes to the mixer.
void applyVolumes();
// Hands the keys and the gentler options to input capture and the drawing.
void applyKeysAndPace();
// Takes the keys input capture uses now into gameOptions.
void takeKeysFromInput();
// Hands the display choice in gameOptions to the running window.
void applyDisplay();
// Takes a window mode switched with Alt+Enter into the options and saves
// them; does nothing when the mode is the one last set.
void rememberWindowMode();
