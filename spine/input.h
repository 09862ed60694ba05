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

struct ReplayRecord {
    uint32_t frame;
    int32_t bits;
};

// The game buttons' press states and the replay being recorded or played.
struct InputState {
    uint8_t buttonState[6];  // 0 released, 1 went down this frame, 2 held
    int32_t padBitTable[6] = {0, 1, 2, 3, 4, 5};  // the ReadPadState(1) bit that drives each button

    bool recording;
    bool playbackActive;
    RecordList* replayRecords;
    uint32_t replayFrame;
    int32_t lastReplayBits;
};
extern InputState input;

void captureInput();
int32_t readPlaybackBits();

// Resets button states, the pad table and the replay state (tests).
void resetInput();
