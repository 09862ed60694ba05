// Input capture: once per frame the keyboard and the first joypad (or, while
// a replay plays back, the recorded bits) become the press states of the six
// game buttons; changes of the held set are appended to the recording.
#include "spine/input.h"

#include "kit/kit.h"
#include "spine/frame_service.h"
#include "spine/playback_control.h"
#include "spine/record_list.h"

InputState input;

namespace {

bool padBitSet(int32_t bit) {
    if (bit < 0 || bit > 31) return false;
    return (static_cast<uint32_t>(ReadPadState(1)) >> bit) & 1u;
}

bool liveButtonDown(int32_t i) {
    return padBitSet(input.padBitTable[i]) || IsKeyDown(input.keyTable[i]) != 0;
}

// The pause menu reads the live buttons, but a game being recorded or played
// back must see the same press states as if it had never been paused, or a
// replay drifts (a novel line advanced by the button that closed the menu).
// So the game's states are set aside while paused and put back after, and a
// button still held from the menu counts as up until it is let go.
uint8_t statesBeforePause[6];
bool pauseCaptured;
int32_t pausedLiveBits;
int32_t heldFromPause;

// Which of the two the player pressed last, the pad or the keyboard.
void noteDeviceInUse() {
    if (ReadPadState(1) != 0) {
        input.padInUse = true;
        return;
    }
    for (int32_t key : input.keyTable)
        if (IsKeyDown(key)) input.padInUse = false;
}

void enterOrLeavePause() {
    if (frameState.paused) {
        if (!pauseCaptured) {
            for (int32_t i = 0; i < 6; ++i) statesBeforePause[i] = input.buttonState[i];
            pauseCaptured = true;
        }
        return;
    }
    if (!input.recording && !input.playbackActive) heldFromPause = 0;
    if (!pauseCaptured) return;
    pauseCaptured = false;
    if (input.recording || input.playbackActive) {
        for (int32_t i = 0; i < 6; ++i) input.buttonState[i] = statesBeforePause[i];
        heldFromPause = pausedLiveBits;
    }
}

// A live button, unless it is still held from the pause menu.
bool liveButtonDownInGame(int32_t i) {
    bool down = liveButtonDown(i);
    if (heldFromPause & (1 << i)) {
        if (down) return false;
        heldFromPause &= ~(1 << i);
    }
    return down;
}
}  // namespace

int32_t readPlaybackBits() {
    if (!input.replayRecords || !input.replayRecords->cursor) return input.lastReplayBits;
    const auto* record = static_cast<const ReplayRecord*>(input.replayRecords->cursor->data);
    if (input.replayFrame == record->frame) {
        input.lastReplayBits = record->bits;
        input.replayRecords->cursor = input.replayRecords->cursor->next;
        input.replayFrame += 1;
        return input.lastReplayBits;
    }
    input.replayFrame += 1;
    return input.lastReplayBits;
}

void captureInput() {
    noteDeviceInUse();
    enterOrLeavePause();
    bool playing = input.playbackActive && !frameState.paused;
    int32_t played = playing ? readPlaybackBits() : 0;
    int32_t buttonBits = 0;
    for (int32_t i = 0; i < 6; ++i) {
        bool down;
        if (playing) {
            down = ((played >> i) & 1) != 0;
        } else {
            down = input.recording && !frameState.paused ? liveButtonDownInGame(i) : liveButtonDown(i);
        }
        if (down) {
            buttonBits |= 1 << i;
            input.buttonState[i] = input.buttonState[i] == 0 ? 1 : 2;
        } else {
            input.buttonState[i] = 0;
        }
    }
    if ((buttonBits & (1 << ButtonDown)) && (buttonBits & (1 << ButtonUp))) {
        input.buttonState[ButtonDown] = input.buttonState[ButtonUp] = 0;
    }
    if ((buttonBits & (1 << ButtonLeft)) && (buttonBits & (1 << ButtonRight))) {
        input.buttonState[ButtonLeft] = input.buttonState[ButtonRight] = 0;
    }
    if (frameState.paused) pausedLiveBits = buttonBits;
    if (playing && liveButtonDownInGame(ButtonFirst)) {
        // A replay watched with the viewer's controls is played again and
        // again (seeks, its first unseen run): the live button must not
        // change it, and a button still held from choosing it must not
        // stop a run nobody sees.
        const bool watched = playbackControl.watching;
        if (!watched) input.buttonState[ButtonFirst] = 1;
        if (input.replayFrame >= 30 && !(watched && playbackControl.seeking)) frameState.stopPlayback = true;
    }
    if (input.recording && !frameState.paused) {
        if (buttonBits != input.lastReplayBits) {
            if (input.replayRecords) {
                ReplayRecord record{input.replayFrame, buttonBits};
                appendRecord(*input.replayRecords, sizeof record, &record);
            }
            input.lastReplayBits = buttonBits;
        }
        input.replayFrame += 1;
    }
}

void resetInput() {
    RecordList* records = input.replayRecords;  // owned and freed by the replay code
    input = {};
    input.replayRecords = records;
    pauseCaptured = false;
    pausedLiveBits = 0;
    heldFromPause = 0;
}

namespace {
int32_t* actionSlot(int32_t action) {
    static const int32_t kButtonOf[ActionPause] = {ButtonLeft, ButtonRight, ButtonUp, ButtonDown, ButtonFirst,
                                                   ButtonSecond};
    if (action < 0 || action >= KeyActionCount) return nullptr;
    return action == ActionPause ? &input.pauseKey : &input.keyTable[kButtonOf[action]];
}
}  // namespace

int32_t keyOfAction(int32_t action) {
    const int32_t* slot = actionSlot(action);
    return slot ? *slot : 0;
}

bool assignKey(int32_t action, int32_t key) {
    int32_t* slot = actionSlot(action);
    if (!slot || key <= 0 || key > 255 || key == KEY_ESCAPE) return false;
    for (int32_t other = 0; other < KeyActionCount; ++other) {
        int32_t* otherSlot = actionSlot(other);
        if (other != action && *otherSlot == key) *otherSlot = *slot;
    }
    *slot = key;
    return true;
}

void restoreDefaultKeys() {
    const InputState defaults{};
    for (int32_t i = 0; i < 6; ++i) input.keyTable[i] = defaults.keyTable[i];
    input.pauseKey = defaults.pauseKey;
}

bool keysAreUsable(const int32_t keys[KeyActionCount]) {
    for (int32_t a = 0; a < KeyActionCount; ++a) {
        if (keys[a] <= 0 || keys[a] > 255 || keys[a] == KEY_ESCAPE) return false;
        for (int32_t b = 0; b < a; ++b)
            if (keys[a] == keys[b]) return false;
    }
    return true;
}

bool pauseKeyDown() { return IsKeyDown(KEY_ESCAPE) != 0 || IsKeyDown(input.pauseKey) != 0; }
