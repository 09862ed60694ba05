// A game on the packed data set, for the tests, benchmarks and test programs
// that play or read the real data: the headless kit started as the game
// starts it on data/res.am in the current folder (the archive key of the
// build, the save format, the sine table) with the frame service and the
// input fresh.
#pragma once

#include <string>

// How much of the kit's work a run needs.
struct PackedGame {
    bool skipDrawing = false;  // nothing drawn (pictures still decoded)
    bool measureOnly = false;  // pictures only measured, sounds not decoded
    bool scoreTable = true;    // the score table read from data/sd/
};

// Makes data/res.am in the current folder a link to `packed` (when it is not
// there yet) and clears data/sd/. False when no data set is there after it.
bool linkPackedData(const char* packed);
// Starts the kit on data/res.am in the current folder. False (nothing
// started) when there is no data/res.am or the kit did not start.
bool startPackedGame(const PackedGame& how = {});
// Ends what a run may have left: the frame hook, held keys, a replay, the
// kit.
void stopPackedGame();
