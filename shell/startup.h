// Start-up, the logo splash, the main loop over the title menu, and the one
// way the program ends.
#pragma once

#include <cstdint>

// Stored in every protected file and part of the data marker value.
extern int32_t saveFormatVersion;

enum TitleResult : int32_t {
    StartGame = 0,
    Replays = 1,
    Configuration = 2,
    MusicRoom = 3,
    Quit = 4,
    Abort = 6,
    Demo = 7,
};

// The value the first 4 bytes of "data/res/velto.vlt" must hold:
// saveFormatVersion plus the build's marker constant.
int32_t dataMarkerValue();

[[noreturn]] void runMainLoop();
void initGame(float windowScale);
void showLogoSplash();
// Releases what the shell holds, ends the kit and exits with status 0.
[[noreturn]] void shutdownGame();
// The same with an exit status; a message (when not null) is shown to the
// player once the kit has ended (see shell/start_failure.h).
[[noreturn]] void endProgram(int32_t status, const char* message);
