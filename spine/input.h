// The six game buttons: capture from keyboard and joypad (or from a replay
// being played back) once per frame, press states, and replay recording.
#pragma once

#include <cstdint>

#include "spine/record_list.h"

enum GameButton : int32_t {
    ButtonDown = 0,
    ButtonLeft = 1,
    ButtonRight = 2,
    ButtonUp = 3,
    ButtonFirst = 4,   // confirm, lift: Z
    ButtonSecond = 5,  // cancel: X
};

// 0 released, 1 went down this frame, 2 held.
extern uint8_t buttonState[6];
// The ReadPadState(1) bit that drives each game button.
extern int32_t padBitTable[6];

struct ReplayRecord {
    uint32_t frame;
    int32_t bits;
};

extern bool recording;
extern bool playbackActive;
extern RecordList* replayRecords;
extern uint32_t replayFrame;
extern int32_t lastReplayBits;

void captureInput();
int32_t readPlaybackBits();

// Resets button states, the pad table and the replay state (tests).
void resetInput();
