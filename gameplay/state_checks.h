// What a shareable replay file carries to prove its game: the rules version,
// a digest of the data-set members play reads, and digests of the play state
// at each stage start and every 256 play frames, handed to whoever watches
// (the share and verify commands). Nothing is computed while nobody watches.
#pragma once

#include <cstdint>

// Bumped whenever the play rules change on purpose: a replay made under
// other rules is refused instead of playing a different game.
constexpr uint32_t kRulesVersion = 1;

// A state check: the play frame it was taken at (counted as the game's
// outcome counts them, the opening scene included), the stage then, and
// the first 8 bytes of the SHA-256 of the play state.
struct StateCheck {
    uint32_t frame;
    int32_t stage;
    uint8_t digest[8];
};
constexpr uint32_t kStateCheckInterval = 256;

// The SHA-256 of the data-set members play reads (the block table, the
// opening script, every stage map and schedule), read through the resource
// layer as the game reads them. False when none of them can be read.
bool playDataDigest(uint8_t digest[32]);

using StateCheckSink = void (*)(const StateCheck& check, void* user);
// From the next game on, every check goes to the sink. From play frame
// `stopAt` on (0: never) the game is stopped (stopPlayback) so the checker
// needs no more frames than the claim; a game that had not ended by itself
// by then counts as stopped at the limit.
void watchPlayState(StateCheckSink sink, void* user, uint32_t stopAt);
void stopWatchingPlayState();
// The same for a game played live (a game for the board): every check goes
// to the sink, and nothing is stopped (the staff roll plays as ever).
void watchLiveGame(StateCheckSink sink, void* user);
bool playStoppedAtLimit();
// The replay frames input capture had read when the watched game's last
// play frame ended: a record at that frame or later was never played.
uint32_t replayFramesReadInPlay();

// Play's own calls: the game's first frame count, a stage loaded, and the
// end of each play frame (going: the game goes on).
void beginStateChecks(uint32_t firstFrame);
void noteStageStart();
void afterPlayFrame(bool going);
