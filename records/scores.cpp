// The score table: loading it at start-up, entering a finished game's score
// and replay, and writing the table back.
#include "records/scores.h"

#include <cstdio>
#include <cstring>

#include <sys/stat.h>

#include "gameplay/play_loop.h"
#include "records/input.h"
#include "records/protected_file.h"
#include "records/replay.h"
#include "records/score_screens.h"
#include "shell/frame_service.h"

ScoreEntry scoreTable[5];
ScoreEntry currentEntry;
GuardedInt& score = currentEntry.score;
GameOutcome lastGameOutcome;

namespace {
constexpr int32_t kEntryBytes = 28;

void putLe32(uint8_t* at, uint32_t v) {
    for (int i = 0; i < 4; ++i) at[i] = static_cast<uint8_t>(v >> (8 * i));
}

uint32_t getLe32(const uint8_t* at) {
    return uint32_t(at[0]) | uint32_t(at[1]) << 8 | uint32_t(at[2]) << 16 | uint32_t(at[3]) << 24;
}

bool fileExists(const char* path) {
    struct stat info;
    return stat(path, &info) == 0;
}

void emptyEntry(ScoreEntry& entry) {
    guardedSet(entry.score, 0);
    std::memset(entry.dateText, 0, sizeof entry.dateText);
    entry.recordCount = 0;
}

void copyEntry(ScoreEntry& to, ScoreEntry& from) {
    guardedSet(to.score, guardedGet(from.score));
    std::memcpy(to.dateText, from.dateText, sizeof to.dateText);
    to.recordCount = from.recordCount;
}

uint32_t scoreOf(ScoreEntry& entry) { return static_cast<uint32_t>(guardedGet(entry.score)); }
}  // namespace

void encodeScoreTable(const ScoreEntry table[5], uint8_t payload[kScoreTableBytes]) {
    std::memset(payload, 0, kScoreTableBytes);
    for (int p = 0; p < 5; ++p) {
        uint8_t* at = payload + kEntryBytes * p;
        ScoreEntry entry = table[p];
        putLe32(at, static_cast<uint32_t>(guardedGet(entry.score)));
        // The bytes after the NUL stay 0.
        std::strncpy(reinterpret_cast<char*>(at + 4), entry.dateText, 19);
        putLe32(at + 24, static_cast<uint32_t>(entry.recordCount));
    }
}

void decodeScoreTable(const uint8_t payload[kScoreTableBytes], ScoreEntry table[5]) {
    for (int p = 0; p < 5; ++p) {
        const uint8_t* at = payload + kEntryBytes * p;
        ScoreEntry& entry = table[p];
        guardedSet(entry.score, static_cast<int32_t>(getLe32(at)));
        std::memcpy(entry.dateText, at + 4, sizeof entry.dateText);
        entry.recordCount = static_cast<int32_t>(getLe32(at + 24));
        if (!isValidDateText(entry.dateText)) {
            std::memset(entry.dateText, 0, sizeof entry.dateText);
            entry.recordCount = 0;
        }
    }
}

bool saveScoreTable() {
    uint8_t payload[kScoreTableBytes];
    encodeScoreTable(scoreTable, payload);
    return saveProtectedFile(kScoreTablePath, payload, kScoreTableBytes);
}

void loadScoreTable() {
    for (ScoreEntry& entry : scoreTable) emptyEntry(entry);
    if (fileExists(kScoreTablePath)) {
        uint8_t payload[kScoreTableBytes];
        readProtectedFile(kScoreTablePath, payload, kScoreTableBytes);
        decodeScoreTable(payload, scoreTable);
    }
    emptyEntry(currentEntry);
}

void recordGameResult() {
    lastGameOutcome = {guardedGet(score), guardedGet(stageNumber), gameCleared, replayFrame};
    if (playbackActive) return;
    if (recording && returnToTitle) {
        discardRecording();
        return;
    }
    ScoreEntry& fifth = scoreTable[4];
    if (scoreOf(fifth) > scoreOf(currentEntry)) {
        if (recording) discardRecording();
        showScoreTable(-1);
        return;
    }
    if (recording) saveRecording();

    // The fifth entry drops out with its replay, unless the new game has just
    // written its own replay under the same name (both began in one second).
    // The replay goes only once the table without it is on disk, so a crash
    // in between never leaves a listed entry without its replay.
    char dropped[64];
    const bool dropReplay = replayPathFor(fifth.dateText, dropped) &&
                            std::strncmp(fifth.dateText, currentEntry.dateText, sizeof fifth.dateText) != 0 &&
                            fileExists(dropped);
    copyEntry(fifth, currentEntry);

    int32_t place = 4;
    for (int32_t i = 4; i >= 1; --i) {
        if (scoreOf(scoreTable[i]) < scoreOf(scoreTable[i - 1])) break;
        ScoreEntry swap = scoreTable[i];
        scoreTable[i] = scoreTable[i - 1];
        scoreTable[i - 1] = swap;
        place = i - 1;
    }
    if (saveScoreTable() && dropReplay) std::remove(dropped);
    showScoreTable(place);
}

void freeScoreCells() {
    for (ScoreEntry& entry : scoreTable) entry.score = GuardedInt{};
    currentEntry.score = GuardedInt{};
}
