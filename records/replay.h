// Replay recording and playback: a seed for the game's own random generator
// plus the frames at which the held buttons changed.
#pragma once

#include <cstdint>
#include <vector>

#include "kit/kit.h"

// The game being recorded or played back: the seed of the game's own random
// generator (the play loop seeds the generator with it), the file it is
// written to, and the game speed (percent) of a game being recorded, the
// option as it stood when its record began (pace only; play does not depend
// on it).
struct GameRecord {
    int32_t replaySeed;
    char replayPath[64];
    int32_t recordedGameSpeed = 100;
    // The replay frame from which the game being recorded was played live
    // after a watched replay was taken over (0: played live throughout).
    uint32_t takeOverFrame;
};
extern GameRecord gameRecord;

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
// Turns the replay being played back into the recording of a game played on
// live from the next frame (a watched replay taken over): the records not
// read yet are dropped, the held buttons stay as the replay had them, the
// recording is written to `path` and notes the frame (takeOverFrame).
void takeOverPlayback(const char* path);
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
