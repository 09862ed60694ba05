// A game played from the title and entered in the score table, the score
// screen after it, the replay screen and the demonstration.
#pragma once

#include <cstdint>

#include "records/scores.h"

// Plays a game, enters it in the score table and shows the table; returns
// how play ended.
GameOutcome runRecordedGame();
// How the last game played from the title ended, kept from before its score
// screen opens (for tools and tests that drive the whole program).
extern GameOutcome lastGameOutcome;
// The score screen for a game's result (nothing when there is nothing to
// show). A request to go to the title that stands when it opens (a cleared
// game left during its staff roll) still stands after it.
void showGameResult(const GameResult& result);

// The table after a game: `place` is where the new entry went (-1 when it
// did not enter); `notSaved` adds the line that the record could not be
// written to disk.
void showScoreTable(int32_t place, bool notSaved = false);
void runReplayScreen();
void playDemo();

// Where the digits of a text go: digit values and x positions of the digit
// cells, in drawing order; returns how many.
struct DigitPlacement {
    int32_t digit;
    int32_t x;
};
// A score line: the "%9d" text, one cell per digit at 280 + 20j.
int32_t scoreLineDigits(int32_t value, DigitPlacement out[9]);
// A date text: one cell per digit of the first 19 bytes at 130 + 20k; a text
// that is not a valid date text draws nothing.
int32_t dateLineDigits(const char* dateText, DigitPlacement out[19]);

// Plays a table entry back (as the demonstration or from the replay screen).
// False when it holds no game or its replay file cannot be read.
bool playEntryBack(int32_t place, bool isDemo);
