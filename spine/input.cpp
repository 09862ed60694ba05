// Input capture: once per frame the keyboard and the first joypad (or, while
// a replay plays back, the recorded bits) become the press states of the six
// game buttons; changes of the held set are appended to the recording.
#include "spine/input.h"

#include "kit/kit.h"
#include "spine/frame_service.h"
#include "spine/record_list.h"

uint8_t buttonState[6];
int32_t padBitTable[6] = {0, 1, 2, 3, 4, 5};

bool recording;
bool playbackActive;
RecordList* replayRecords;
uint32_t replayFrame;
int32_t lastReplayBits;

namespace {
const int32_t buttonKeys[6] = {KEY_DOWN, KEY_LEFT, KEY_RIGHT, KEY_UP, KEY_Z, KEY_X};

bool padBitSet(int32_t bit) {
    if (bit < 0 || bit > 31) return false;
    return (static_cast<uint32_t>(ReadPadState(1)) >> bit) & 1u;
}

bool liveButtonDown(int32_t i) {
    return padBitSet(padBitTable[i]) || IsKeyDown(buttonKeys[i]) != 0;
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

void enterOrLeavePause() {
    if (paused) {
        if (!pauseCaptured) {
            for (int32_t i = 0; i < 6; ++i) statesBeforePause[i] = buttonState[i];
            pauseCaptured = true;
        }
        return;
    }
    if (!recording && !playbackActive) heldFromPause = 0;
    if (!pauseCaptured) return;
    pauseCaptured = false;
    if (recording || playbackActive) {
        for (int32_t i = 0; i < 6; ++i) buttonState[i] = statesBeforePause[i];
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
    if (!replayRecords || !replayRecords->cursor) return lastReplayBits;
    const auto* record = static_cast<const ReplayRecord*>(replayRecords->cursor->data);
    if (replayFrame == record->frame) {
        lastReplayBits = record->bits;
        replayRecords->cursor = replayRecords->cursor->next;
        replayFrame += 1;
        return lastReplayBits;
    }
    replayFrame += 1;
    return lastReplayBits;
}

void captureInput() {
    enterOrLeavePause();
    bool playing = playbackActive && !paused;
    int32_t played = playing ? readPlaybackBits() : 0;
    int32_t buttonBits = 0;
    for (int32_t i = 0; i < 6; ++i) {
        bool down;
        if (playing) {
            down = ((played >> i) & 1) != 0;
        } else {
            down = recording && !paused ? liveButtonDownInGame(i) : liveButtonDown(i);
        }
        if (down) {
            buttonBits |= 1 << i;
            buttonState[i] = buttonState[i] == 0 ? 1 : 2;
        } else {
            buttonState[i] = 0;
        }
    }
    if ((buttonBits & (1 << ButtonDown)) && (buttonBits & (1 << ButtonUp))) {
        buttonState[ButtonDown] = buttonState[ButtonUp] = 0;
    }
    if ((buttonBits & (1 << ButtonLeft)) && (buttonBits & (1 << ButtonRight))) {
        buttonState[ButtonLeft] = buttonState[ButtonRight] = 0;
    }
    if (paused) pausedLiveBits = buttonBits;
    if (playing && liveButtonDownInGame(ButtonFirst)) {
        buttonState[ButtonFirst] = 1;
        if (replayFrame >= 30) stopPlayback = true;
    }
    if (recording && !paused) {
        if (buttonBits != lastReplayBits) {
            if (replayRecords) {
                ReplayRecord record{replayFrame, buttonBits};
                appendRecord(*replayRecords, sizeof record, &record);
            }
            lastReplayBits = buttonBits;
        }
        replayFrame += 1;
    }
}

void resetInput() {
    for (auto& s : buttonState) s = 0;
    for (int32_t i = 0; i < 6; ++i) padBitTable[i] = i;
    recording = false;
    playbackActive = false;
    replayFrame = 0;
    lastReplayBits = 0;
    pauseCaptured = false;
    pausedLiveBits = 0;
    heldFromPause = 0;
}
