// The score table: loading it at start-up, the current game's score,
// entering a finished game's score and replay, and writing the table back.
#include "records/scores.h"

#include <cstdio>
#include <cstring>

#include <dirent.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "records/game_speeds.h"
#include "records/protected_file.h"
#include "records/replay.h"
#include "records/save_folder.h"
#include "spine/frame_service.h"
#include "spine/guarded_int.h"
#include "spine/input.h"

ScoreRecords scores;
GuardedInt& score = scores.currentEntry.score;

void addScore(uint32_t points) {
    uint32_t s = static_cast<uint32_t>(guardedGet(score)) + points;
    guardedSet(score, static_cast<int32_t>(s < 1000000000u ? s : 999999999u));
}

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
    return stat(saveFileOnDisk(path).c_str(), &info) == 0;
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
        std::memcpy(at + 4, entry.dateText, strnlen(entry.dateText, 19));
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
    encodeScoreTable(scores.scoreTable, payload);
    return saveProtectedFile(kScoreTablePath, payload, kScoreTableBytes);
}

void loadScoreTable() {
    for (ScoreEntry& entry : scores.scoreTable) emptyEntry(entry);
    if (fileExists(kScoreTablePath)) {
        uint8_t payload[kScoreTableBytes];
        readProtectedFile(kScoreTablePath, payload, kScoreTableBytes);
        decodeScoreTable(payload, scores.scoreTable);
    }
    emptyEntry(scores.currentEntry);
}

namespace {
bool endsWith(const std::string& text, const char* tail) {
    const size_t n = std::strlen(tail);
    return text.size() >= n && text.compare(text.size() - n, n, tail) == 0;
}

// Whether the save-folder file name is a replay's ("r" + date text + ".am")
// that no entry of the table lists.
bool unlistedReplay(const std::string& name) {
    if (name.size() != 1 + 19 + 3 || name[0] != 'r' || !endsWith(name, ".am")) return false;
    const std::string date = name.substr(1, 19);
    if (!isValidDateText(date.c_str())) return false;
    for (const ScoreEntry& entry : scores.scoreTable)
        if (std::strncmp(entry.dateText, date.c_str(), sizeof entry.dateText) == 0) return false;
    return true;
}
}  // namespace

void removeUnlistedSaves() {
    const std::string folder = saveFileOnDisk(kScoreTablePath);
    const size_t slash = folder.rfind('/');
    DIR* dir = opendir(slash == std::string::npos ? "." : folder.substr(0, slash).c_str());
    if (!dir) return;
    std::vector<std::string> names;
    while (const dirent* entry = readdir(dir)) {
        const std::string name = entry->d_name;
        if (endsWith(name, ".am.tmp") || unlistedReplay(name)) names.push_back(name);
    }
    closedir(dir);
    for (const std::string& name : names) std::remove(saveFileOnDisk((kSaveFolder + name).c_str()).c_str());
}

GameResult recordGameResult(bool cleared) {
    if (input.playbackActive) return {false, -1, false};
    // A game left through the pause menu is thrown away, unless it was
    // cleared: then only the staff roll was cut short.
    if (input.recording && frameState.returnToTitle && !cleared) {
        discardRecording();
        return {false, -1, false};
    }
    ScoreEntry& fifth = scores.scoreTable[4];
    if (scoreOf(fifth) > scoreOf(scores.currentEntry)) {
        if (input.recording) discardRecording();
        return {true, -1, false};
    }
    // Without its replay on disk the game does not enter the table.
    if (input.recording && !saveRecording()) return {true, -1, true};

    // The fifth entry drops out; its replay is removed only once the new
    // table is safely on disk (a listed entry must never lose its replay),
    // and never when the new game has just written its own replay under the
    // same name (both began in one second).
    char dropped[64];
    const bool dropsReplay =
        replayPathFor(fifth.dateText, dropped) &&
        std::strncmp(fifth.dateText, scores.currentEntry.dateText, sizeof fifth.dateText) != 0;
    copyEntry(fifth, scores.currentEntry);

    int32_t place = 4;
    for (int32_t i = 4; i >= 1; --i) {
        if (scoreOf(scores.scoreTable[i]) < scoreOf(scores.scoreTable[i - 1])) break;
        ScoreEntry swap = scores.scoreTable[i];
        scores.scoreTable[i] = scores.scoreTable[i - 1];
        scores.scoreTable[i - 1] = swap;
        place = i - 1;
    }
    const bool saved = saveScoreTable();
    if (saved && dropsReplay && fileExists(dropped)) std::remove(saveFileOnDisk(dropped).c_str());
    // The speed is a mark for the game's shareable replay only: a failure
    // to keep it is told on standard error and changes nothing here.
    if (saved) noteListedGameSpeed(scores.currentEntry.dateText, gameRecord.recordedGameSpeed);
    return {true, place, !saved};
}

void freeScoreCells() {
    for (ScoreEntry& entry : scores.scoreTable) entry.score = GuardedInt{};
    scores.currentEntry.score = GuardedInt{};
}
