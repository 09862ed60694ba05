// The board player's file: the name and the player key in the protected
// container, read at start and written when the name is entered.
#include "records/board_player.h"

#include <cstring>
#include <sys/stat.h>

#include "kit/kit.h"
#include "records/protected_file.h"
#include "records/save_folder.h"

// Keeps one player record in memory, and loading sets the state the other calls go by. In the
// damaged state no name can be saved, and the key is given as text only in the kept state. Saving
// changes a copy, writes that, and replaces the shared record only once the write succeeds.
BoardPlayer boardPlayer;

namespace {
bool hasKey(const BoardPlayer& p) {
    for (uint8_t b : p.key)
        if (b != 0) return true;
    return false;
}
}  // namespace

void resetBoardPlayer() { boardPlayer = BoardPlayer{}; }

void loadBoardPlayer() {
    resetBoardPlayer();
    struct stat info;
    // Tells a missing file, which leaves the state at none so a name can still be saved, from one
    // that exists but cannot be decoded.
    if (stat(saveFileOnDisk(kBoardPlayerFile).c_str(), &info) != 0) return;
    uint8_t payload[kBoardPlayerBytes];
    if (!tryReadProtectedFile(kBoardPlayerFile, payload, kBoardPlayerBytes)) {
        boardPlayer.state = BoardPlayerDamaged;
        return;
    }
    boardPlayer.state = BoardPlayerKept;
    // The bound of 63 bytes ends the name before the key at byte 64, even when the payload holds
    // no NUL.
    boardPlayer.name.assign(reinterpret_cast<const char*>(payload), strnlen(reinterpret_cast<const char*>(payload), kBoardNameMaxBytes));
    std::memcpy(boardPlayer.key, payload + 64, kBoardKeyBytes);
}

std::string boardKeyText() {
    if (boardPlayer.state != BoardPlayerKept || !hasKey(boardPlayer)) return "";
    static const char* digits = "0123456789abcdef";
    std::string text;
    for (uint8_t b : boardPlayer.key) {
        text += digits[b >> 4];
        text += digits[b & 15];
    }
    return text;
}

bool keepBoardPlayerName(const std::string& name) {
    if (boardPlayer.state == BoardPlayerDamaged || name.size() > kBoardNameMaxBytes) return false;
    BoardPlayer next = boardPlayer;
    next.name = name;
    if (!hasKey(next) && GetSecureRandomBytes(next.key, kBoardKeyBytes) != 0) return false;
    uint8_t payload[kBoardPlayerBytes] = {};
    std::memcpy(payload, name.data(), name.size());
    std::memcpy(payload + 64, next.key, kBoardKeyBytes);
    if (!saveProtectedFile(kBoardPlayerFile, payload, kBoardPlayerBytes)) return false;
    next.state = BoardPlayerKept;
    boardPlayer = next;
    return true;
}
