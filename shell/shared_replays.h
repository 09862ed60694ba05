// Making a shareable replay from one of the table's replays (played once,
// collecting its state checks and result), and verifying one: played
// headless against its checks and claimed result. Both run a whole game on
// the kit that is running, in the game directory that is current.
#pragma once

#include <cstdint>
#include <string>

#include "records/share_file.h"

// Both play the game on the kit that is running without drawing, sound or
// waiting (the replay controls' unseen run), bounded in frames.
//
// Plays the records once and fills in everything but the name, the date,
// the start stage and the game speed (out.startStage says where the game
// begins: -1 a whole game, else a practice game from that stage). False
// (with the reason) when the data set cannot be read or the game does not
// fit the format.
bool shareRecordedGame(int32_t seed, const struct ReplayRecord* records, int32_t count, SharedReplay& out,
                       std::string& reason);

// The same on a running game, from one of its screens: the screen finds the
// buttons, the transition, the music and the menu cursor as they were. False also when the player left
// for the title (the pause menu) before the game was through.
bool shareOnRunningGame(int32_t seed, const struct ReplayRecord* records, int32_t count, SharedReplay& out,
                        std::string& reason);

enum VerifyStatus { Verified = 0, NotVerified = 1 };
struct VerifyReport {
    VerifyStatus status;
    std::string line;  // "verified frames=..." or "not verified: ..."
};
// The verified line carries the marks of a practice game or a slower game
// speed (shareMarks) after the result.
VerifyReport verifySharedReplay(const SharedReplay& replay);
// The same on a running game (as shareOnRunningGame plays it).
VerifyReport verifyOnRunningGame(const SharedReplay& replay);
