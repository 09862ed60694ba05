// The score screen after a game, the replay screen and the demonstration.
#pragma once

#include <cstdint>

void showScoreTable(int32_t place);
void runReplayScreen();
void playDemo();
