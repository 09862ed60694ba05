// A small stand-in for torvane-board on loopback, for the game's side of
// the board: it answers the contract of docs/board-client.md (sessions,
// uploads, entry status, seasons, the board, a player, a replay) from
// memory, and can be told to be slow, busy, full, of another season, or to
// refuse or leave a game unranked. It checks what the game sends (the
// headers, the seed against the session's) but verifies nothing: the test
// verifies the uploaded file itself.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct FakeBoardConfig {
    int32_t delayMs = 0;             // every answer waits this long (a slow board)
    int32_t sessionStatus = 201;     // 429: busy (with Retry-After)
    int32_t uploadStatus = 202;      // 429: a full queue; 403, 409...: refused with uploadReason
    std::string uploadReason;
    uint32_t rulesVersion = 0;       // 0: the game's own
    std::string dataDigest;          // "": the game's own
    int32_t pollsBeforeDone = 1;     // status looks answered "queued" before the end
    std::string refusedReason;       // set: the entry ends refused with it
    std::string unrankedReason;      // set: the entry ends verified, not ranked
    int32_t seed = 123456789;        // the seed sessions deal
    int32_t port = 0;                // 0: any free port
    std::string playDir;             // set: the browser build served at /play/
};

struct FakeUpload {
    std::vector<uint8_t> bytes;
    std::string name, key, session, token;
};

// Starts it on 127.0.0.1 with a free port; the port (0 when it could not).
int32_t startFakeBoard(const FakeBoardConfig& config);
void stopFakeBoard();
// "http://127.0.0.1:PORT".
std::string fakeBoardAddress();
std::vector<FakeUpload> fakeBoardUploads();
int32_t fakeBoardSessionsDealt();
// A port on loopback nothing listens on (bound, then closed).
int32_t closedLoopbackPort();
