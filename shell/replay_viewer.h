// Watching a replay with the viewer's controls (the table's, the last
// practice, a shared file or link, a board entry):
// speeds, hold and step, seeking, and the position bar over the game.
#pragma once

#include <cstdint>

// Plays the replay unseen once (its length and where its stages begin, and
// a snapshot of play every half second), then shows it under the controls until it
// ends or is stopped; a seek puts back the nearest snapshot at or before its
// target and plays on unseen (from the start, before the first). The
// take-over key hands the game to the player: it goes on live, and is kept
// as the last practice game. False when the replay file cannot be read.
// startStage: -1 for a whole game, else the stage a practice game began at.
bool watchReplay(const char* path, int32_t recordCount, int32_t startStage = -1);

// The same for a replay held in memory (a shared file or link, a board
// entry): its seed and records, and where its game began.
struct ReplayRecord;
struct WatchedReplay {
    int32_t seed = 0;
    const ReplayRecord* records = nullptr;
    int32_t count = 0;
    int32_t startStage = -1;
};
void watchReplayOf(const WatchedReplay& replay);
// A shareable replay (a link, a file, a board entry), checked already,
// watched the same way.
struct SharedReplay;
void watchSharedReplay(const SharedReplay& replay);
// Whether the last watched replay was taken over (and kept as the last
// practice game).
bool lastWatchTakenOver();

// How the last run of the last watched replay ended (the run that was
// shown to its end).
struct GameOutcome;
extern GameOutcome lastWatchedOutcome;

// The snapshots of play the watched replay keeps for seeking: how many, and
// their bytes (0 when no replay is watched).
int32_t viewerSnapshotCount();
uint64_t viewerSnapshotBytes();

// Called for every frame played while a replay is watched, in every run
// (tests look at the game's state there).
extern void (*watchedFrameCallback)();

// The position bar: its cells, and the bar as it stands (the frame service
// draws it over every shown frame of a watched replay).
void loadPositionBar();
void releasePositionBar();
void drawPositionBar();
// The bar's opacity this long after the last viewer key (ms): full, then
// fading to nothing.
int32_t positionBarAlpha(uint32_t sinceLastKey);
