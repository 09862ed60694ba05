// The title menu, the information pages before a game, and the menu cursor
// step shared with the replay screen.
#pragma once

#include <cstdint>

enum TitleResult : int32_t {
    StartGame = 0,
    Replays = 1,
    Configuration = 2,
    MusicRoom = 3,
    Quit = 4,
    Abort = 6,
    Demo = 7,
    Practice = 8,
    OfferedReplay = 9,  // the page handed the game a replay (the browser build)
    Board = 10,         // the board's season (shown when a board is known)
};

extern int32_t menuCursor;
extern int32_t menuItemCount;

int32_t runTitleMenu();  // a TitleResult
void showInfoPages();
enum MenuStep : int32_t { MenuBrowsing = 0, MenuConfirmed = 1, MenuCancelled = 2 };
// Moves the cursor with up and down (wrapping); a MenuStep.
int32_t menuCursorStep();
