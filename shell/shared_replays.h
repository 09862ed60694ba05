// Making a shareable replay from one of the table's replays (played once,
// collecting its state checks and result), and verifying one: played
// headless against its checks and claimed result. Both run a whole game on
// the kit that is running, in the game directory that is current.
#pragma once

#include <cstdint>
#include <string>

#include "records/share_file.h"

// Plays the records once and fills in everything but the name and date.
// False (with the reason) when the data set cannot be read or the game does
// not fit the format.
bool shareRecordedGame(int32_t seed, const struct ReplayRecord* records, int32_t count, SharedReplay& out,
                       std::string& reason);

enum VerifyStatus { Verified = 0, NotVerified = 1 };
struct VerifyReport {
    VerifyStatus status;
    std::string line;  // "verified frames=..." or "not verified: ..."
};
VerifyReport verifySharedReplay(const SharedReplay& replay);
