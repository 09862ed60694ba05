// The five-entry score table "data/sd/sd.am", the current game's entry and
// its score, and how a finished game enters the table. Data only: the score
// screen that shows the table is the caller's.
#pragma once

#include <cstdint>

#include "spine/guarded_int.h"

struct ScoreEntry {
    GuardedInt score;
    char dateText[20];  // dddd_dd_dd_dd_dd_dd, or empty: the entry holds no game
    int32_t recordCount;
};

// The table of the five best games, and the entry of the game being played
// (its score cell is the `score` of play).
struct ScoreRecords {
    ScoreEntry scoreTable[5];
    ScoreEntry currentEntry;
};
extern ScoreRecords scores;

// The score of the game being played (the current entry's cell), and adding
// to it (it stops at 999999999).
extern GuardedInt& score;
void addScore(uint32_t points);

constexpr const char* kScoreTablePath = "data/sd/sd.am";
constexpr int32_t kScoreTableBytes = 140;

// Reads the table at start-up (a damaged table ends the program).
void loadScoreTable();
// Removes what a save cut short can leave in the save folder, so that the
// table never lists a game without its replay and the folder holds no
// replay the table does not list: temporaries of the save files ("*.am.tmp";
// a save renames its temporary into place only once it is whole, so none is
// ever read) and replays of games the table does not list (a dropped entry
// whose replay's removal was cut short, or a game whose replay was written
// but not the table). Start-up calls it right after loadScoreTable.
void removeUnlistedSaves();
void freeScoreCells();

// What a game reached when its play ended (before any staff roll).
struct GameOutcome {
    int32_t score;
    int32_t stage;
    bool cleared;
    uint32_t frames;  // frames of the game outside the pause menu, opening scene included
};

// Where a finished game went, for the score screen.
struct GameResult {
    bool shown;     // false: nothing to show (a replay, or a game given up)
    int32_t place;  // its place in the table, -1 when it did not enter
    bool notSaved;  // its replay or the table could not be written
};
// Enters the game just played (the current entry and its recording) in the
// table, or throws it away: a replay changes nothing, and a game left
// through the pause menu is dropped unless it was cleared (then only its
// staff roll was cut short).
GameResult recordGameResult(bool cleared);

// The table's file payload, and back. Reading keeps an entry's date text only
// when it has the valid form; any other entry holds no game (empty date
// text, no records).
void encodeScoreTable(const ScoreEntry table[5], uint8_t payload[kScoreTableBytes]);
void decodeScoreTable(const uint8_t payload[kScoreTableBytes], ScoreEntry table[5]);
// Writes scores.scoreTable to "data/sd/sd.am"; false when it could not be written.
bool saveScoreTable();
