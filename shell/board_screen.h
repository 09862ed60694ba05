// The BOARD screen from the title menu: the current season's top ten and
// the player's own line, fetched from the board while the screen runs;
// up and down choose a line, Z fetches its replay, verifies it on the
// running game and plays it (as a shared link is played), X leaves.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "shell/board_json.h"

struct BoardLine {
    int64_t rank = 0;
    std::string name;
    int64_t score = 0;
    int64_t frames = 0;
    int64_t id = 0;
};
// The lines of a board answer ({"entries": [...]}), at most ten.
std::vector<BoardLine> readBoardLines(const JsonValue& board);
// The player's best ranked entry of the season in a player answer
// ({"entries": [...]}); false when there is none.
bool readOwnLine(const JsonValue& player, int64_t season, BoardLine& out);
// A line as the screen shows it, 52 characters at most.
std::string formatBoardLine(const BoardLine& line);

void runBoardScreen();
