// Board sessions: a whole game dealt by the board. POST /api/sessions draws
// a seed on the server (from the system's secure random source) for the
// current season and notes the start on the server's own clock; its token is
// an HMAC of the session under the server secret. An upload naming the
// session (X-Torvane-Session, X-Torvane-Token) ranks only when the token is
// the board's and unused, the replay plays the dealt seed in the session's
// season, and it arrived no sooner than the game could have been played
// and not so late that there was time to build it frame by frame:
//
//   play      = frames x 31 ms x 100 / speed
//   earliest  = play - (2 s + play / 50)
//   latest    = play x 3 / 2 + 10 min
//
// (docs/board.md, "Board sessions", says why.) Otherwise the entry is
// verified but not ranked, with the reason.
#pragma once

#include <cstdint>
#include <string>

#include "board/store.h"

struct SharedReplay;

constexpr int64_t kSessionSeeds = 1000000000;  // seeds are 0..999999999
constexpr int64_t kSessionFrameMs = 31;
constexpr int64_t kSessionEarlyGraceMs = 2000;  // plus 1/50 of the play time
constexpr int64_t kSessionLateAllowanceMs = 10 * 60 * 1000;

struct SessionWindow {
    int64_t playMs = 0;      // the game's length at its recorded speed
    int64_t earliestMs = 0;  // from the session's start to the upload, at least
    int64_t latestMs = 0;    // and at most
};
SessionWindow sessionWindow(uint32_t frames, int32_t gameSpeed);

// The latest bound of any window: the longest game a file may claim
// (kShareMaxPlayFrames play frames) at the slowest game speed (60%), so
// about 22 h 45 min. A session dealt longer ago than that can rank nothing
// any more, used or not: `serve` deletes such sessions every
// kSessionSweepMs (an upload naming one then finds "no such session",
// which does not rank either).
int64_t sessionLateBoundMs();
constexpr int64_t kSessionSweepMs = 10 * 60 * 1000;
// Deletes every session dealt before nowMs - sessionLateBoundMs(), in one
// statement: the number deleted, or -1 when the store failed.
int64_t pruneSessions(Store* store, int64_t nowMs);
// "" when `elapsedMs` (the session's start to the upload, server clock) is
// within the window, else why not.
std::string sessionTimingReason(uint32_t frames, int32_t gameSpeed, int64_t elapsedMs);

struct SessionGrant {
    SessionRow session;
    std::string token;
    SeasonRow season;
};
// Deals a session in `season` at `nowMs`. False with an HTTP status and the
// reason (no server secret: 503; the store failed: 500).
bool startSession(Store* store, const SeasonRow& season, int64_t nowMs, SessionGrant& out, int& status,
                  std::string& reason);

// Fills upload.sessionId / claimSession / unrankedReason from the headers'
// values (null: not given) and the decoded replay, at the upload's time
// `nowMs`. No session: the open list. A session whose token is not the
// board's is not used up; one with the board's token is, whatever else is
// wrong with the game.
void judgeSessionUpload(Store* store, const std::string* sessionId, const std::string* token,
                        const SharedReplay& replay, int64_t nowMs, UploadRequest& upload);
