// Placeholder until replays are built.
#include "records/replay.h"

// Does nothing for recording or playback: the calls with a yes-or-no result answer false, and
// replayPathFor also empties its output.
int32_t replaySeed;
char replayPath[64];
int32_t playbackLabelSheet = -1, playbackLabelCell = -1;
void beginGameRecord() {}
void startRecording(const char*) {}
void saveRecording() {}
void discardRecording() {}
bool startPlayback(const char*, int32_t, bool) { return false; }
void endPlayback() {}
void endReplay() {}
bool replayPathFor(const char*, char out[64]) { out[0] = 0; return false; }
bool isValidDateText(const char*) { return false; }
