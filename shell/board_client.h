// The game's side of the board (docs/board-client.md): where the board is,
// and the requests the game makes of it through the kit's network: a
// session for a game, an upload and its status, the season's board, a
// player's entries and an entry's replay. Every call starts a request or
// looks at one; none waits. Each failure becomes one line for the screen,
// also written once to standard error ("torvane: board: ...").
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "shell/board_json.h"

// The address for this run (--board), over the options file's.
void setBoardAddressForRun(const std::string& address);
// The board's address: in the browser the page's own origin once its board
// answered (nothing else); elsewhere --board, else options.txt's board =;
// "" when none.
std::string boardAddress();
// The BOARD items show: on the desktop when an address is known; in the
// browser when the page was served by a board (see probeBoardPage).
bool boardKnown();
// BOARD is on and a board is known: games go to it.
bool boardInPlay();
// In the browser, asks the page's origin for /api/seasons once; the board
// items show only if it answers as a board. Does nothing elsewhere.
void probeBoardPage();

// One request under way: a handle of the kit's network and when it began.
struct BoardRequest {
    int32_t handle = -1;
    uint32_t startedMs = 0;
};
// Lets a request go (it may be under way).
void dropBoardRequest(BoardRequest& request);

// What a finished request answered: JSON or not, its HTTP status, and for
// a failure the line to show.
struct BoardAnswer {
    bool done = false;   // false: still under way
    bool ok = false;     // an HTTP 2xx with a JSON body (or bytes, for a replay)
    int32_t status = 0;  // 0: no answer at all
    JsonValue json;
    std::vector<uint8_t> bytes;
    std::string line;    // for a failure: the one line the screen shows
};
// Looks at a request; once done, the answer (and the request is let go).
BoardAnswer takeBoardAnswer(BoardRequest& request, const char* what);

BoardRequest getFromBoard(const std::string& path, int32_t timeoutMs);

// A session: POST /api/sessions, answered with the seed the game is to use.
struct BoardSession {
    std::string id, token;
    int32_t seed = 0;
    int64_t season = 0;
};
BoardRequest askForSession();
// The running game's data-set digest (gameplay/state_checks.h), read once
// a run: reading every stage takes a frame's time, so START reads it, not
// the frame a session or a game's end is handled in. False when the stages
// cannot be read.
bool boardDataDigest(uint8_t digest[32]);
// The session in an answer, checked against the season this game plays
// (rules version, data digest); false with the line to show.
bool readSession(const BoardAnswer& answer, BoardSession& out, std::string& line);
constexpr uint32_t kSessionWaitMs = 2000;

// An upload and its entry's status, stepped once a frame.
struct BoardSend {
    enum Stage : int32_t { Idle, Sending, Waiting, Verified, Refused, Failed };
    Stage stage = Idle;
    std::string line;  // what the screen says now
    int64_t id = 0;
    bool ranked = false;
    int64_t rank = 0;
    BoardRequest request;
    uint32_t nextPollMs = 0;
    int32_t polls = 0;
};
// Starts the upload of a .tvr: with a session for a game played for the
// board, without one (nullptr) for the open list.
void startBoardSend(BoardSend& send, const std::vector<uint8_t>& file, const BoardSession* session);
// One step: the upload's answer, then the entry's status every second
// until it is verified or refused (at most a few minutes).
void stepBoardSend(BoardSend& send);
void dropBoardSend(BoardSend& send);

// "Not sent: ..." and the rest from an error answer (exposed for tests).
std::string failureLine(const char* what, int32_t status, const std::string& reason, const char* retryAfter,
                        const std::string& netFailure);
// A name percent-encoded for X-Torvane-Name (UTF-8 bytes outside
// A-Z a-z 0-9 - . _ ~ as %XX).
std::string percentEncode(const std::string& text);
