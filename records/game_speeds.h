// The game speed each game of the score table was played at, for the
// shareable replays made of them ("a game played slower says so"). Kept in
// "data/sd/speeds.am", a protected file of its own (the score table and its
// replays are not touched): five slots of a date text (19 bytes) and a
// speed in percent (1 byte); only games played slower than 100% take a
// slot. Written through a temporary file and a rename, like every save.
#pragma once

#include <cstdint>

constexpr const char* kGameSpeedsFile = "data/sd/speeds.am";

// Reads the file; a missing or damaged file means every listed game was
// played at full speed (the file only adds a mark, so it never stops the
// game).
void loadGameSpeeds();
// The speed of the listed game with this date text (100 when none is kept).
int32_t listedGameSpeed(const char* dateText);
// After the table changed: keeps the speeds of the games still listed and
// notes this one's. Writes the file only when what it holds changes; false
// when it could not be written (one line on standard error names it).
bool noteListedGameSpeed(const char* dateText, int32_t speed);
// Forgets every speed (tests).
void resetGameSpeeds();
