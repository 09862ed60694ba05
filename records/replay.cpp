// Replays: the game's recording (seed, button-change records) from its start
// to its save or discard, and the playback of a saved replay file.
#include "records/replay.h"

#include <cstdio>
#include <cstring>
#include <ctime>
#include <vector>

#include "kit/kit.h"
#include "records/protected_file.h"
#include "records/scores.h"
#include "spine/frame_service.h"
#include "spine/guarded_int.h"
#include "spine/input.h"
#include "spine/key_hints.h"
#include "spine/presentation.h"
#include "spine/record_list.h"

// Keeps a game as a seed plus the frames at which its held buttons changed, and feeds the same
// data back to play it again. beginGameRecord opens a recording through startRecording, and
// saveRecording or discardRecording closes it; startPlayback reads a file and hands it to
// startPlaybackOf, and endPlayback or endReplay closes that. Both directions share the one list
// input.replayRecords, so each start frees the list before it makes its own. takeOverPlayback
// crosses from playback to recording without a new start, keeping the part of the list already
// played.
GameRecord gameRecord;


namespace {
RecordingSeedSource recordingSeedSource;
// A seed waiting for the next startRecording, which uses it up; -1 means none waits, so 0 is a
// seed like any other.
int32_t dealtSeed = -1;
// The playback label picture and its 505x120 cell (-1 when none); the hint
// under it is drawn with the player's keys.
int32_t playbackLabelSheet = -1;
int32_t playbackLabelCell = -1;
bool labelHintsUsed = false;  // the label's hint holds the key hints

// One stored record is two little-endian 32-bit words: the frame at offset 0, the held buttons at
// offset 4.
constexpr int32_t kRecordBytes = 8;
// Keeps the payload size 4 + 8n far inside the container's limit.
constexpr int32_t kMaxRecords = 4 * 1024 * 1024;

void putLe32(uint8_t* at, uint32_t v) {
    for (int i = 0; i < 4; ++i) at[i] = static_cast<uint8_t>(v >> (8 * i));
}

uint32_t getLe32(const uint8_t* at) {
    return uint32_t(at[0]) | uint32_t(at[1]) << 8 | uint32_t(at[2]) << 16 | uint32_t(at[3]) << 24;
}

int32_t clampField(int32_t v, int32_t lo, int32_t hi) { return v < lo ? lo : v > hi ? hi : v; }

void freeRecords() {
    deleteRecordList(input.replayRecords);
}

// A recorded game starts with every button up, as its playback does: a
// button held from the screen before counts as pressed on the game's first
// frame both times (otherwise the recording saw it held, the playback saw
// it pressed, and the two games parted).
void startFromReleasedButtons() {
    for (uint8_t& state : input.buttonState) state = 0;
}

bool listedInTable(const char* dateText) {
    for (const ScoreEntry& entry : scores.scoreTable)
        if (std::strncmp(entry.dateText, dateText, sizeof entry.dateText) == 0) return true;
    return false;
}
}  // namespace

void stampUnlistedDate(const KitDateTime& now, char out[20]) {
    // Six seconds in a row cannot all be among five entries.
    for (int32_t step = 0; step <= 5; ++step) {
        // The fields are filled afresh on every pass, because mktime rewrites them when it
        // carries.
        std::tm moment{};
        moment.tm_year = now.year - 1900;
        moment.tm_mon = now.month - 1;
        moment.tm_mday = now.day;
        moment.tm_hour = now.hour;
        moment.tm_min = now.minute;
        // The second may run past 59 here and mktime carries it over: 23:59:58 with step 3 becomes
        // 00:00:01 of the next day.
        moment.tm_sec = now.second + step;
        moment.tm_isdst = -1;
        // Step 0 keeps the given fields untouched. If mktime fails, the loop ends with the text of
        // the step before still in out.
        if (step > 0 && std::mktime(&moment) == static_cast<std::time_t>(-1)) break;
        formatDateText(moment.tm_year + 1900, moment.tm_mon + 1, moment.tm_mday, moment.tm_hour, moment.tm_min,
                       moment.tm_sec, out);
        if (!listedInTable(out)) return;
    }
}

// A NUL is neither a digit nor "_", so a shorter text fails at its own end and nothing behind it
// is read.
bool isValidDateText(const char* dateText) {
    for (int i = 0; i < 19; ++i) {
        const char c = dateText[i];
        const bool separator = i == 4 || i == 7 || i == 10 || i == 13 || i == 16;
        if (separator ? c != '_' : (c < '0' || c > '9')) return false;
    }
    return dateText[19] == 0;
}

bool replayPathFor(const char* dateText, char out[64]) {
    // Emptied first, so a refused date leaves an empty string and not old bytes.
    out[0] = 0;
    if (!isValidDateText(dateText)) return false;
    std::snprintf(out, 64, "%sr%s.am", kSaveFolder, dateText);
    return true;
}

void formatDateText(int32_t year, int32_t month, int32_t day, int32_t hour, int32_t minute,
                    int32_t second, char out[20]) {
    // The clamps hold the widths at 4 + 5 * 3 = 19 characters, which with the NUL fill out
    // exactly; a year of 12345 is written as 9999.
    std::snprintf(out, 20, "%04d_%02d_%02d_%02d_%02d_%02d", clampField(year, 0, 9999),
                  clampField(month, 0, 99), clampField(day, 0, 99), clampField(hour, 0, 99),
                  clampField(minute, 0, 99), clampField(second, 0, 99));
}

void beginGameRecord() {
    guardedSet(score, 0);
    KitDateTime now{};
    GetLocalDateTime(&now);
    // The stamp must come before the path below, which is built from this date text.
    stampUnlistedDate(now, scores.currentEntry.dateText);
    scores.currentEntry.recordCount = 0;
    gameRecord.takeOverFrame = 0;
    // In a playback the score, date and counts are still reset, but the loaded records and the
    // seed are left alone.
    if (!input.playbackActive) {
        gameRecord.recordedGameSpeed = presentation.gameSpeed;
        char path[64];
        replayPathFor(scores.currentEntry.dateText, path);
        startRecording(path);
    }
}

void setRecordingSeedSource(RecordingSeedSource source) { recordingSeedSource = source; }

void dealNextRecordingSeed(int32_t seed) { dealtSeed = seed; }

void startRecording(const char* path) {
    startFromReleasedButtons();
    input.replayFrame = 0;
    std::snprintf(gameRecord.replayPath, sizeof gameRecord.replayPath, "%s", path);
    freeRecords();
    input.replayRecords = newRecordList();
    input.lastReplayBits = 0;
    input.recording = true;
    const uint32_t source =
        recordingSeedSource ? recordingSeedSource() : static_cast<uint32_t>(std::time(nullptr));
    SeedRandom(static_cast<int32_t>(source));
    gameRecord.replaySeed = RandomUpTo(999999999);
    // A dealt seed replaces the drawn one after the generator was seeded and drawn from; clearing
    // it on the next line keeps it from reaching a second game.
    if (dealtSeed >= 0) gameRecord.replaySeed = dealtSeed;
    dealtSeed = -1;
}

// Packs the seed and the records into one payload, 4 + 8n bytes, so 3 records take 28. The count
// is not in the payload: it is kept in currentEntry.recordCount, and readReplayFile must be given
// it to read the file again. The records are freed and the recording ended even when the write
// fails, so a failed save cannot be tried again.
bool saveRecording() {
    const int32_t n = input.replayRecords ? input.replayRecords->count : 0;
    const int32_t size = 4 + kRecordBytes * n;
    auto* payload = static_cast<uint8_t*>(KitAlloc(static_cast<size_t>(size)));
    putLe32(payload, static_cast<uint32_t>(gameRecord.replaySeed));
    uint8_t* at = payload + 4;
    for (RecordNode* node = input.replayRecords ? input.replayRecords->head : nullptr; node; node = node->next) {
        const auto* record = static_cast<const ReplayRecord*>(node->data);
        putLe32(at, record->frame);
        putLe32(at + 4, static_cast<uint32_t>(record->bits));
        at += kRecordBytes;
    }
    const bool saved = saveProtectedFile(gameRecord.replayPath, payload, size);
    KitFree(payload);
    // The table keeps the count the file was written with.
    scores.currentEntry.recordCount = n;
    freeRecords();
    input.recording = false;
    return saved;
}

void discardRecording() {
    freeRecords();
    input.recording = false;
}

// Reads the payload saveRecording wrote, with the count supplied by the caller. On failure records
// is empty and seed keeps its old value.
bool readReplayFile(const char* path, int32_t recordCount, int32_t& seed, std::vector<ReplayRecord>& records) {
    records.clear();
    // Checked before the size is worked out: at the limit 4 + 8 * 4194304 = 33554436 still fits an
    // int32_t.
    if (recordCount < 0 || recordCount > kMaxRecords) return false;
    const int32_t size = 4 + kRecordBytes * recordCount;
    auto* payload = static_cast<uint8_t*>(KitAlloc(static_cast<size_t>(size)));
    if (!tryReadProtectedFile(path, payload, size)) {
        KitFree(payload);
        return false;
    }
    records.resize(static_cast<size_t>(recordCount));
    for (int32_t k = 0; k < recordCount; ++k) {
        // The seed takes the first 4 bytes, so record 2 starts at 4 + 8 * 2 = 20.
        const uint8_t* at = payload + 4 + kRecordBytes * k;
        records[static_cast<size_t>(k)] = ReplayRecord{getLe32(at), static_cast<int32_t>(getLe32(at + 4))};
    }
    seed = static_cast<int32_t>(getLe32(payload));
    KitFree(payload);
    return true;
}

bool startPlayback(const char* path, int32_t recordCount, bool isDemo) {
    int32_t seed = 0;
    std::vector<ReplayRecord> records;
    // The whole file is read before any input state changes, so a failure leaves the current state
    // as it was.
    if (!readReplayFile(path, recordCount, seed, records)) return false;
    startPlaybackOf(seed, records.data(), recordCount, isDemo);
    return true;
}

void startPlaybackOf(int32_t seed, const ReplayRecord* records, int32_t count, bool isDemo) {
    freeRecords();
    input.replayRecords = newRecordList();
    gameRecord.replaySeed = seed;
    for (int32_t k = 0; k < count; ++k) appendRecord(*input.replayRecords, sizeof records[k], &records[k]);
    // The cursor marks the next record to be played; takeOverPlayback drops everything from it on.
    input.replayRecords->cursor = input.replayRecords->head;

    playbackLabelSheet = loadImageKeyed(isDemo ? "data/res/replay/demo.png" : "data/res/replay/replay.png");
    playbackLabelCell = DeriveSubImage(0, 0, 505, 120, playbackLabelSheet);
    // The flag pairs one useKeyHints with one doneWithKeyHints in dropPlaybackLabel, even if a
    // playback starts while a label is still up.
    if (!labelHintsUsed) {
        labelHintsUsed = true;
        useKeyHints();
    }
    setPlaybackLabel(playbackLabelCell, isDemo ? "demo.hint" : "replay.hint");
    startFromReleasedButtons();
    input.replayFrame = 0;
    input.lastReplayBits = 0;
    input.playbackActive = true;
}

namespace {
void dropPlaybackLabel() {
    // The cell was cut from the sheet, so it goes first; setting both to -1 makes a second call
    // delete nothing.
    if (playbackLabelCell != -1) DeleteImage(playbackLabelCell);
    if (playbackLabelSheet != -1) DeleteImage(playbackLabelSheet);
    playbackLabelCell = playbackLabelSheet = -1;
    setPlaybackLabel(-1);
    if (labelHintsUsed) doneWithKeyHints();
    labelHintsUsed = false;
}

void closePlayback() {
    dropPlaybackLabel();
    freeRecords();
    input.playbackActive = false;
}
}  // namespace

void takeOverPlayback(const char* path) {
    if (!input.playbackActive || !input.replayRecords) return;
    RecordList& records = *input.replayRecords;
    records.forward = true;
    // Removes records until removeRecord returns null. Those before the cursor stay and become the
    // opening of the new recording.
    for (RecordNode* node = records.cursor; node;) node = removeRecord(records, node);
    records.cursor = nullptr;
    dropPlaybackLabel();
    input.playbackActive = false;
    // The seed, replayFrame and lastReplayBits are not reset, since the same game goes on and its
    // file must replay from the first frame.
    input.recording = true;
    std::snprintf(gameRecord.replayPath, sizeof gameRecord.replayPath, "%s", path);
    gameRecord.recordedGameSpeed = presentation.gameSpeed;
    gameRecord.takeOverFrame = input.replayFrame;
}

void endPlayback() {
    // Besides closing the playback, this clears the stop request, which endReplay leaves standing.
    closePlayback();
    frameState.stopPlayback = false;
}

void endReplay() {
    // After a take-over this is the branch that runs, as the game then counts as a recording.
    if (input.recording) discardRecording();
    if (input.playbackActive) closePlayback();
}
