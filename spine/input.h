// The six game buttons: capture from keyboard and joypad (or from a replay
// being played back) once per frame, press states, and replay recording.
#pragma once

#include <cstdint>

#include "kit/kit.h"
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
    // The key that drives each button, and the key that opens the pause menu
    // besides Escape (the player's own keys, from the options).
    int32_t keyTable[6] = {KEY_DOWN, KEY_LEFT, KEY_RIGHT, KEY_UP, KEY_Z, KEY_X};
    int32_t pauseKey = KEY_P;
    // The pad was pressed after the last of the player's keys: the hints
    // name the pad's buttons too (spine/key_hints.h). Never read by play.
    bool padInUse = false;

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

// The actions a key can be chosen for, in the order the keys screen lists
// them.
enum KeyAction : int32_t {
    ActionLeft, ActionRight, ActionUp, ActionDown, ActionLift, ActionCancel, ActionPause, KeyActionCount
};
// The key of an action now.
int32_t keyOfAction(int32_t action);
// Gives the action the key; an action that had the key takes the action's
// old key in exchange, so no key drives two actions. Escape is not given
// (it always opens the pause menu): false then, and nothing changes.
bool assignKey(int32_t action, int32_t key);
// The keys every copy starts with: arrows, Z, X and P.
void restoreDefaultKeys();
// True when the keys of the actions are all different and none is Escape.
bool keysAreUsable(const int32_t keys[KeyActionCount]);
// Escape, or the key chosen for pause.
bool pauseKeyDown();
