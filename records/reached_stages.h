// Which stages the player has reached in a real game, for practice. Kept in
// "data/sd/reached.am", a protected file of its own (the score table and the
// configuration are not touched): a 4-byte payload, bit N set when stage N
// has been reached. Written through a temporary file and a rename, like
// every save. The first stage is where every game begins, so it counts as
// reached from the start, with or without the file.
#pragma once

#include <cstdint>

constexpr const char* kReachedStagesFile = "data/sd/reached.am";
constexpr int32_t kStageCount = 5;
constexpr int32_t kFirstStage = 0;

// The bits of the reached stages (bit N: stage N); the first stage's is
// always set.
uint32_t reachedStages();
bool stageReached(int32_t stage);
// Reads the file; a missing or damaged file means nothing reached yet (the
// file only adds a convenience, so it never stops the game).
void loadReachedStages();
// Notes a stage reached; writes the file when the stage is new. False when
// the file could not be written (the stage still counts for this run).
bool markStageReached(int32_t stage);
// Forgets every stage but the first (tests).
void resetReachedStages();
