// Replay recording and playback: a seed for the game's own random generator
// plus the frames at which the held buttons changed.
#pragma once

#include <cstdint>

extern int32_t replaySeed;
extern char replayPath[64];
// The playback label picture and its 505x173 cell (-1 when none).
extern int32_t playbackLabelSheet;
extern int32_t playbackLabelCell;

// The folder every save file lives in.
constexpr const char* kSaveFolder = "data/sd/";

void beginGameRecord();
void startRecording(const char* path);
// Writes the replay file and ends the recording; false when the file could
// not be written.
bool saveRecording();
void discardRecording();
// False when the replay file is missing or damaged (nothing is armed then).
bool startPlayback(const char* path, int32_t recordCount, bool isDemo);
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
