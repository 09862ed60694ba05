// PRACTICE on the title menu: a game from the start of any stage the player
// has reached in a real game, never entered in the score table, and the
// replay of the last one.
#pragma once

#include <cstdint>

#include "records/scores.h"

// The stages in the order a game meets them (the guardian arenas included).
constexpr int32_t kPracticeStages[5] = {0, 3, 1, 2, 4};
// Where the last practice game's replay is kept (replaced by the next).
constexpr const char* kPracticeReplayFile = "data/sd/practice.am";

void runPracticeScreen();
// One practice game from `stage`, its replay kept in kPracticeReplayFile;
// nothing enters the score table. False when the stage has not been
// reached (nothing is played then).
bool playPracticeGame(int32_t stage, GameOutcome* outcome = nullptr);
// Plays the last practice game back; false when there is none this run or
// its file cannot be read.
bool watchLastPractice(GameOutcome* outcome = nullptr);
// Saves the last practice game as a shareable file (it records the stage
// the game began at and its game speed); NotMade when there is none.
struct ShareSaving;
ShareSaving shareLastPractice();
// Keeps the game being recorded, a watched replay taken over, as the last
// practice game (startStage: where the watched replay began, -1 a whole
// game); false when it could not be written.
bool keepTakenOverGame(int32_t startStage);
// Forgets the last practice game (tests).
void forgetLastPractice();
