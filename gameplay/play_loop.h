// One game from the opening scene to its end, and the play frame its loop
// runs.
#pragma once

#include <cstdint>

#include "gameplay/play_state.h"

#include "records/scores.h"

// One game from the opening scene to the end of play, and the staff roll
// after a clear; returns how play ended. The play resources stay loaded (a
// sound still ringing carries on over the score screen) until endGame.
GameOutcome playGame();
// play.practiceStage names the stage a practice game starts from (-1: a
// whole game from the opening scene). A practice game skips the opening
// scene and starts its stage as a game starts (a wipe from black); it notes
// no stage as reached.
// Releases the play resources; a recording nobody entered in the score
// table is thrown away.
void endGame();
// playGame then endGame: a game whose result is not entered in the table
// (replays played back, tools, tests).
GameOutcome runGame();

// A look between two play frames of every game's play loop (not in the
// opening scene or the staff roll), before the frame's service: the replay
// viewer takes and puts back snapshots of play there (gameplay/snapshot.h).
// A leave request it sets ends the game before the next frame. nullptr: none.
void setBetweenPlayFrames(void (*hook)());
// A look when play has ended (the clear or the last life lost), before the
// staff roll: true when it has put play back to an earlier frame (the
// replay viewer, held still on the last frame, stepped or sought back), and
// the play loop goes on from there. nullptr: none.
void setPlayEndLook(bool (*look)());

// One play frame of runGame's loop (frame service steps inline, drawing,
// schedule, actors, player or loss sequence, HUD, scroll). False when the
// game has ended in this frame (game over or cleared); the loop also ends
// on returnToTitle or stopPlayback.
bool runPlayFrame();
// The stage a survived loss continues in, and whether banner 1 is shown.
int32_t respawnStage(int32_t lostIn);
bool respawnShowsBanner(int32_t lostIn);
