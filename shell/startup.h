// Start-up, the logo splash, the main loop over the title menu, and the
// program's own ending, which start-up registers with the spine.
#pragma once

#include <cstdint>

// The value the first 4 bytes of "data/res/velto.vlt" must hold: the save
// format version plus the build's marker constant.
int32_t dataMarkerValue();

[[noreturn]] void runMainLoop();
// Opens the screen a title-menu choice (a TitleResult) leads to and returns
// when it is left, as the main loop does; Quit ends the program.
void openTitleChoice(int32_t choice);
void initGame(float windowScale);
void showLogoSplash();
// Releases what the program holds, ends the kit and exits with status 0
// (registered as the program's end; endProgram runs it).
[[noreturn]] void shutdownGame();
// The same with an exit status; a message (when not null) is shown to the
// player once the kit has ended (see shell/start_failure.h).
[[noreturn]] void endProgramWith(int32_t status, const char* message);
