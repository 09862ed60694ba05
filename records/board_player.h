// The player as the board knows them: the name entered once and the player
// key, a random secret that claims the name on the board (the board keeps
// only its hash). Kept in "data/sd/board.am", a protected file of its own
// (128 bytes: the name, NUL-padded to 64, then the 32 key bytes and 32
// bytes kept zero), written through a temporary file and a rename. The key
// never leaves this file but in the X-Torvane-Key header, and never goes
// to a log.
#pragma once

#include <cstdint>
#include <string>

constexpr const char* kBoardPlayerFile = "data/sd/board.am";
constexpr int32_t kBoardPlayerBytes = 128;
constexpr size_t kBoardNameMaxBytes = 63;
constexpr size_t kBoardKeyBytes = 32;

enum BoardPlayerState : int32_t {
    BoardPlayerNone = 0,     // no file yet: no name, no key
    BoardPlayerKept = 1,     // read: the name (maybe empty) and the key
    BoardPlayerDamaged = 2,  // the file fails its check: it is left alone, never written over
};

struct BoardPlayer {
    int32_t state = BoardPlayerNone;
    std::string name;
    uint8_t key[kBoardKeyBytes] = {};
};

extern BoardPlayer boardPlayer;

void loadBoardPlayer();
// The key as the header carries it: 64 lowercase hex digits ("" without one).
std::string boardKeyText();
// Keeps a new name: a key is drawn from the kit's secure random bytes when
// there is none yet. False when the file could not be written (one line
// on standard error names it; what was on disk stays) or is damaged.
bool keepBoardPlayerName(const std::string& name);
// Forgets everything (tests).
void resetBoardPlayer();
