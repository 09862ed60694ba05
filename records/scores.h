// The five-entry score table "data/sd/sd.am" and the current game's entry.
#pragma once

#include <cstdint>

#include "actors/motion.h"

struct ScoreEntry {
    GuardedInt score;
    char dateText[20];  // dddd_dd_dd_dd_dd_dd, or empty: the entry holds no game
    int32_t recordCount;
};

extern ScoreEntry scoreTable[5];
extern ScoreEntry currentEntry;  // its score cell is the `score` of play

constexpr const char* kScoreTablePath = "data/sd/sd.am";
constexpr int32_t kScoreTableBytes = 140;

void loadScoreTable();
void recordGameResult();
void freeScoreCells();

// The table's file payload, and back. Reading keeps an entry's date text only
// when it has the valid form; any other entry holds no game (empty date
// text, no records).
void encodeScoreTable(const ScoreEntry table[5], uint8_t payload[kScoreTableBytes]);
void decodeScoreTable(const uint8_t payload[kScoreTableBytes], ScoreEntry table[5]);
// Writes scoreTable to "data/sd/sd.am"; false when it could not be written.
bool saveScoreTable();

// What the last game reached when its play ended (before any staff roll);
// for tools and tests that play games without looking inside the play loop.
struct GameOutcome {
    int32_t score;
    int32_t stage;
    bool cleared;
    uint32_t frames;  // frames of the game outside the pause menu, opening scene included
};
extern GameOutcome lastGameOutcome;
