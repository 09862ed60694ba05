// Placeholder until the score table is built.
#include "records/scores.h"

ScoreEntry scoreTable[5];
ScoreEntry currentEntry;
GuardedInt& score = currentEntry.score;
void loadScoreTable() {}
void recordGameResult() {}
void freeScoreCells() {}
