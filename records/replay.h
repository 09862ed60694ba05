// Replay recording and playback: a seed for the game's own random generator
// plus the frames at which the held buttons changed.
#pragma once

#include <cstdint>

extern int32_t replaySeed;
extern char replayPath[64];
// The playback label picture and its 505x173 cell (-1 when none).
extern int32_t playbackLabelSheet;
extern int32_t playbackLabelCell;

void beginGameRecord();
void startRecording(const char* path);
void saveRecording();
void discardRecording();
// False when the replay file is missing or damaged (nothing is armed then).
bool startPlayback(const char* path, int32_t recordCount, bool isDemo);
void endPlayback();
void endReplay();

// "data/sd/r<dateText>.am" into out (64 bytes); false if the date text is
// not of the form dddd_dd_dd_dd_dd_dd.
bool replayPathFor(const char* dateText, char out[64]);
bool isValidDateText(const char* dateText);
