// The game speeds of the listed games: five date-and-speed slots in a small
// protected file of their own, pruned to the games the table lists.
#include "records/game_speeds.h"

#include <cstring>

#include "records/protected_file.h"
#include "records/replay.h"
#include "records/scores.h"

namespace {
// Loading fills the slots in memory from the file, and lookups search them by date text. Noting a
// speed rebuilds them from the games still in the score table, so the table must already hold the
// new game. The encoded bytes before and after decide whether the file is written.
constexpr int32_t kSlots = 5;
constexpr int32_t kSlotBytes = 20;
constexpr int32_t kPayloadBytes = kSlots * kSlotBytes;

struct SpeedSlot {
    char dateText[20];  // empty: a free slot
    int32_t speed;
};
SpeedSlot slots[kSlots];

bool listed(const char* dateText) {
    for (const ScoreEntry& entry : scores.scoreTable)
        if (entry.dateText[0] && std::strncmp(entry.dateText, dateText, 20) == 0) return true;
    return false;
}

// Speeds 10 to 99 take a slot; 100 needs none, because a lookup that finds nothing returns 100.
bool slowerSpeed(int32_t speed) { return speed >= 10 && speed < 100; }

void encode(uint8_t payload[kPayloadBytes]) {
    std::memset(payload, 0, kPayloadBytes);
    for (int32_t i = 0; i < kSlots; ++i) {
        if (!slots[i].dateText[0]) continue;
        // Slot 2 starts at byte 40: its date fills bytes 40 to 58 without the closing NUL, and its
        // speed is byte 59.
        std::memcpy(payload + kSlotBytes * i, slots[i].dateText, 19);
        payload[kSlotBytes * i + 19] = static_cast<uint8_t>(slots[i].speed);
    }
}
}  // namespace

void resetGameSpeeds() { std::memset(slots, 0, sizeof slots); }

void loadGameSpeeds() {
    resetGameSpeeds();
    uint8_t payload[kPayloadBytes];
    if (!tryReadProtectedFile(kGameSpeedsFile, payload, kPayloadBytes)) return;
    for (int32_t i = 0; i < kSlots; ++i) {
        // Zeroing the slot supplies the date's closing NUL, which the file does not hold.
        SpeedSlot slot{};
        std::memcpy(slot.dateText, payload + kSlotBytes * i, 19);
        slot.speed = payload[kSlotBytes * i + 19];
        // A slot that is not a date and a slower speed is a free one.
        if (isValidDateText(slot.dateText) && slowerSpeed(slot.speed)) slots[i] = slot;
    }
}

int32_t listedGameSpeed(const char* dateText) {
    if (!dateText || !dateText[0]) return 100;
    for (const SpeedSlot& slot : slots)
        if (slot.dateText[0] && std::strncmp(slot.dateText, dateText, 20) == 0) return slot.speed;
    return 100;
}

bool noteListedGameSpeed(const char* dateText, int32_t speed) {
    uint8_t before[kPayloadBytes];
    encode(before);
    SpeedSlot kept[kSlots] = {};
    int32_t count = 0;
    // This game's own old slot is dropped too, so a new speed replaces it instead of adding a
    // second, and full speed simply clears it.
    for (const SpeedSlot& slot : slots)
        if (slot.dateText[0] && listed(slot.dateText) && std::strncmp(slot.dateText, dateText, 20) != 0)
            kept[count++] = slot;
    if (slowerSpeed(speed) && isValidDateText(dateText) && listed(dateText) && count < kSlots) {
        std::memcpy(kept[count].dateText, dateText, 20);
        kept[count].speed = speed;
        count += 1;
    }
    std::memcpy(slots, kept, sizeof slots);
    uint8_t after[kPayloadBytes];
    encode(after);
    if (std::memcmp(before, after, kPayloadBytes) == 0) return true;
    return saveProtectedFile(kGameSpeedsFile, after, kPayloadBytes);
}
