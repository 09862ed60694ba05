// Placeholder until input capture is built.
#include "records/input.h"

uint8_t buttonState[6];
int32_t padBitTable[6] = {0, 1, 2, 3, 4, 5};
bool recording, playbackActive;
RecordList* replayRecords;
uint32_t replayFrame;
int32_t lastReplayBits;
void captureInput() {}
int32_t readPlaybackBits() { return 0; }
void resetInput() {}
