// Replay recording and playback: a seed for the game's own random generator
// plus the frames at which the held buttons changed.
#pragma once

#include <cstdint>
#include <vector>

#include "kit/kit.h"

// The seed of the game's own random generator for the game being recorded
// or played back; the play loop seeds the generator with it.
extern int32_t replaySeed;
extern char replayPath[64];
// The game speed (percent) of the game being recorded: the option as it
// stood when its record began. Pace only; play does not depend on it.
extern int32_t recordedGameSpeed;

// The folder every save file lives in.
constexpr const char* kSaveFolder = "data/sd/";

// The current entry's date and a zero score; starts the recording unless a
// replay plays back.
void beginGameRecord();
void startRecording(const char* path);
// Where a recording's seed comes from: the wall clock, unless a tool that
// must repeat a run exactly (the monkey) gives a source of its own; nullptr
// goes back to the clock.
typedef uint32_t (*RecordingSeedSource)();
void setRecordingSeedSource(RecordingSeedSource source);
// The seed the next recording takes as it is (a seed the board dealt for a
// game played for it), once; -1 draws one as ever.
void dealNextRecordingSeed(int32_t seed);
// Writes the replay file and ends the recording; the current entry keeps the
// number of records written. False when the file could not be written.
bool saveRecording();
void discardRecording();
// Arms input capture with the file's records and shows the playback label
// ("demo" or "replay"). False when the replay file is missing or damaged
// (nothing is armed then).
bool startPlayback(const char* path, int32_t recordCount, bool isDemo);
// The same from records already in memory (a shareable replay file).
struct ReplayRecord;
// Reads a replay file's seed and records without arming anything; false
// when the file is missing or damaged.
bool readReplayFile(const char* path, int32_t recordCount, int32_t& seed, std::vector<ReplayRecord>& records);
void startPlaybackOf(int32_t seed, const ReplayRecord* records, int32_t count, bool isDemo);
void endPlayback();
void endReplay();

// "data/sd/r<dateText>.am" into out (64 bytes); false if the date text is
// not of the form dddd_dd_dd_dd_dd_dd.
bool replayPathFor(const char* dateText, char out[64]);
// True for exactly 19 characters dddd_dd_dd_dd_dd_dd followed by a NUL;
// reads at most 20 bytes.
bool isValidDateText(const char* dateText);
// The date text a new game is stamped with: the moment given, or the first
// second after it that no score table entry holds. The date names the
// replay file, so two entries must never share one (a clock set back, or
// two games begun within one second).
struct KitDateTime;
void stampUnlistedDate(const KitDateTime& now, char out[20]);
// The date text of a moment, always of the valid form (fields are clamped).
void formatDateText(int32_t year, int32_t month, int32_t day, int32_t hour, int32_t minute,
                    int32_t second, char out[20]);
