// The five-entry score table "data/sd/sd.am" and the current game's entry.
#pragma once

#include <cstdint>

#include "actors/motion.h"

struct ScoreEntry {
    GuardedInt score;
    char dateText[20];
    int32_t recordCount;
};

extern ScoreEntry scoreTable[5];
extern ScoreEntry currentEntry;  // its score cell is the `score` of play

void loadScoreTable();
void recordGameResult();
void freeScoreCells();
