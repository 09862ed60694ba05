// A scripted player for the real stages: it plans a path through the free
// cells toward where the view is going, gives way to enemies and rams the
// guardians. Used by the stage tests and to record the whole-game replay.
#pragma once

#include <vector>

// An enemy or guardian in play, by its position.
struct Thing {
    float x, y;
    bool boss;
};

// The enemies and guardians in play now.
std::vector<Thing> enemiesInPlay();
// The arrow keys and Z, held or let go.
void press(bool left, bool right, bool lift);
// Sets the keys for the frame about to be captured.
void carefulPlayer();
// Frames ahead of the view's drift that the player aims for (40), and how
// hard it steers toward its next cell (gain 0.08, top speed 3.5).
extern int carefulLookahead;
extern float carefulGain;
extern float carefulTop;
// How far behind the view's centre (vertically; a quarter more sideways) the
// player stops giving way to enemies when choosing its way (off by default).
extern float carefulLag;
