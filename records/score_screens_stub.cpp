// Placeholder until the score screens are built.
#include "records/score_screens.h"

void showScoreTable(int32_t) {}
void runReplayScreen() {}
void playDemo() {}
