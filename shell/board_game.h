// A game played for the board, from START to the score screen: the session
// asked for when START is chosen, its seed dealt to the game (or, with no
// session within 2 s, an unranked game that says so), the state checks
// taken while it is played, the .tvr made from the game as played, sent
// when it ends, and its status on the score screen. The REPLAYS screen
// sends a table entry to the open list with the same status line.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "records/scores.h"
#include "shell/board_client.h"

// START was chosen: asks the board for a session when games go to it.
void askBoardForGame();
// Right before the game: waits for the session with the frames going on
// (2 s from asking at most), then deals its seed to the recording, or says
// for about three seconds that the game will not be ranked. Watches the
// game's state checks either way (the file is made from the live game).
void prepareBoardGame();
// Right after play ended (before the score table takes the recording):
// makes the .tvr of the game as played and sends it, unless the game was
// given up through the pause menu. Nothing without a board game.
void takeBoardGame(const GameOutcome& outcome);
// The score screen's status panel: stepped and drawn every frame while a
// game is sent (nothing otherwise). begin/end load and release its cells.
void beginBoardStatus();
void drawBoardStatus();
void endBoardStatus();
// The status of the last send (tests and the score screen).
const BoardSend& lastBoardSend();
// The session the last game was given ("" id: none) and its .tvr (tests).
const BoardSession& lastBoardSession();
const std::vector<uint8_t>& lastBoardFile();
// The line said before the last game when it could not be ranked ("" when
// it had its session).
const std::string& lastUnrankedLine();

// From the REPLAYS screen: makes the entry's .tvr (played once, unseen) and
// sends it without a session, to the open list; the status goes to `send`.
// False with the reason when the file could not be made.
bool sendTableEntry(int32_t place, BoardSend& send, std::string& reason);
// Draws a status line in a panel at the bottom of the screen (two lines of
// text at most).
void drawBoardStatusPanel(const std::string& line, int32_t stage);
