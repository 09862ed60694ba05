// The controls of a watched replay: speed, hold and step, seeking by playing
// unseen, and the viewer's keys. The frame service asks it, for every frame
// of a watched playback, whether the frame is shown and how long to wait;
// nothing here changes the buttons the game sees, only what is drawn, heard
// and waited for.
#include "spine/playback_control.h"

#include "kit/kit.h"
#include "spine/audio.h"
#include "spine/frame_service.h"
#include "spine/input.h"
#include "spine/pause_menu.h"
#include "spine/program_end.h"

PlaybackControl playbackControl;

namespace {
void (*overlayHook)() = nullptr;
void (*observerHook)() = nullptr;
void (*takeOverHook)() = nullptr;
bool drawingSkippedBefore;  // a tool or test that draws nothing stays so

enum ViewerKey : int32_t {
    ViewFaster = 1 << 0,
    ViewSlower = 1 << 1,
    ViewHold = 1 << 2,
    ViewStep = 1 << 3,
    ViewAhead = 1 << 4,
    ViewBack = 1 << 5,
    ViewNextStage = 1 << 6,
    ViewStart = 1 << 7,
    ViewTakeOver = 1 << 8,
};

// Keyboard key and pad bit of each viewer key, in ViewerKey bit order. Pad
// bits: the stick, then pad button n at bit 4 + n (X 2, Y 3, Back 4, the
// shoulder buttons 9 and 10 in SDL's order, Start 6).
struct KeyOfView {
    int32_t key;
    int32_t padBit;
};
constexpr KeyOfView kViewerKeys[9] = {
    {KEY_RIGHT, 2}, {KEY_LEFT, 1},      {KEY_SPACE, 6}, {KEY_DOWN, 0},
    {KEY_PAGE_DOWN, 14}, {KEY_PAGE_UP, 13}, {KEY_END, 7},   {KEY_HOME, 8},
    {KEY_T, 10},
};
// How long Left is held, while held still, before it rewinds frame by frame.
constexpr uint32_t kRewindDelay = 300;

int32_t viewerKeysDown() {
    const uint32_t pad = static_cast<uint32_t>(ReadPadState(1));
    int32_t down = 0;
    for (int32_t i = 0; i < 9; ++i) {
        if (IsKeyDown(kViewerKeys[i].key) || ((pad >> kViewerKeys[i].padBit) & 1u)) down |= 1 << i;
    }
    return down;
}

void applySoundSkips() {
    PlaybackControl& c = playbackControl;
    SetSoundStartsSkipped(c.seeking ? SkipAllSounds : c.speed > SpeedDouble ? SkipEffectSounds : SkipNoSounds);
    deferMusicStarts(c.seeking);
}

void setDrawing(bool draw) {
    playbackControl.drawing = draw;
    SetDrawingSkipped(!draw || drawingSkippedBefore);
}

// Holding the confirm button (the player's lift key or its pad button)
// stops a watched replay also while it is held still (input capture does it
// while frames play).
void stopOnLiveConfirm() {
    const int32_t bit = input.padBitTable[ButtonFirst];
    const bool pad = bit >= 0 && bit < 32 && ((static_cast<uint32_t>(ReadPadState(1)) >> bit) & 1u);
    if ((pad || IsKeyDown(input.keyTable[ButtonFirst])) && playbackControl.frame >= 30)
        frameState.stopPlayback = true;
}

// Any key or pad button brings the bar back, not only the viewer's own.
// Looked at on shown frames only: a seek plays thousands unseen.
void noteAnyKey() {
    bool down = ReadPadState(1) != 0;
    for (int32_t key = 1; key < 256 && !down; ++key) down = IsKeyDown(key) != 0;
    if (down) playbackControl.lastKeyTime = timeGetTime();
}
}  // namespace

void setPlaybackOverlay(void (*draw)()) { overlayHook = draw; }
void setPlaybackObserver(void (*observe)()) { observerHook = observe; }
void setPlaybackTakeOver(void (*takeOver)()) { takeOverHook = takeOver; }

void takeOverIfWanted() {
    PlaybackControl& c = playbackControl;
    if (!c.takeOverWanted || c.seeking || c.rewindWanted) return;
    c.takeOverWanted = false;
    if (takeOverHook) takeOverHook();
}

int32_t framesPerShownFrame(int32_t speed) {
    switch (speed) {
        case SpeedDouble: return 2;
        case SpeedFour: return 4;
        case SpeedEight: return 8;
        case SpeedSixteen: return 16;
        case SpeedMax: return 0;
        default: return 1;
    }
}

uint32_t shownFrameInterval(int32_t speed) {
    if (speed == SpeedMax) return 0;
    return speed == SpeedHalf ? 62 : 31;
}

void beginWatchedRun(uint32_t target) {
    PlaybackControl& c = playbackControl;
    if (!c.watching) {
        drawingSkippedBefore = IsDrawingSkipped() != 0;
        c.lastKeyTime = timeGetTime();
        c.keysHeld = viewerKeysDown();  // the key that chose the replay is not a viewer key
    }
    c.watching = true;
    c.rewindWanted = false;
    c.takeOverWanted = false;
    c.frame = 0;
    c.restartWanted = false;
    c.stepWanted = false;
    c.seekTarget = target;
    c.seeking = target > 0;
    setDrawing(!c.seeking);
    applySoundSkips();
}

void beginUnseenRun(uint32_t frameLimit) {
    beginWatchedRun(UINT32_MAX);
    playbackControl.keysIgnored = true;
    playbackControl.frameLimit = frameLimit;
    playbackControl.stoppedAtFrameLimit = false;
}

void endWatching() {
    PlaybackControl& c = playbackControl;
    if (!c.watching) return;
    SetDrawingSkipped(drawingSkippedBefore);
    SetSoundStartsSkipped(SkipNoSounds);
    deferMusicStarts(false);
    c = PlaybackControl{};
}

uint32_t nextStageStart(uint32_t frame) {
    const PlaybackControl& c = playbackControl;
    for (int32_t i = 0; i < c.stageMarkCount; ++i) {
        if (c.stageMarks[i] > frame) return c.stageMarks[i];
    }
    return c.length;
}

void seekPlaybackTo(uint32_t target) {
    PlaybackControl& c = playbackControl;
    if (c.length > 0 && target >= c.length) target = c.length - 1;
    if (target >= c.frame) {
        c.seekTarget = target;
        c.seeking = true;
    } else if (c.snapshotSeeks) {
        c.seekTarget = target;
        c.seeking = true;
        c.rewindWanted = true;
    } else {
        c.seekTarget = target;
        c.seeking = target > 0;
        c.restartWanted = true;
        frameState.stopPlayback = true;
    }
    applySoundSkips();
}

void stepPlaybackBack() {
    PlaybackControl& c = playbackControl;
    if (!c.held || c.seeking || c.frame < 2) return;
    seekPlaybackTo(c.frame - 2);  // c.frame - 1 is the frame shown
}

void readViewerKeys() {
    PlaybackControl& c = playbackControl;
    if (c.keysIgnored) return;
    const int32_t down = viewerKeysDown();
    const int32_t pressed = down & ~c.keysHeld;
    c.keysHeld = down;
    if (down) c.lastKeyTime = timeGetTime();
    // Held still, Left goes back: a frame at its press, then a frame per
    // look (every shown frame) once it has been held a moment.
    if (c.held && (down & ViewSlower)) {
        if (pressed & ViewSlower) {
            c.backHeldSince = timeGetTime();
            stepPlaybackBack();
        } else if (timeGetTime() - c.backHeldSince >= kRewindDelay) {
            stepPlaybackBack();
        }
    }
    if (!pressed) return;
    if ((pressed & ViewFaster) && c.speed < SpeedMax) c.speed += 1;
    if ((pressed & ViewSlower) && !c.held && c.speed > SpeedHalf) c.speed -= 1;
    if (pressed & ViewTakeOver) c.takeOverWanted = true;
    if (pressed & ViewHold) c.held = !c.held;
    if ((pressed & ViewStep) && c.held) c.stepWanted = true;
    // Seeks count from the frame being played, or from where a seek already
    // under way is going.
    const uint32_t at = c.seeking ? c.seekTarget : c.frame > 0 ? c.frame - 1 : 0;
    if (pressed & ViewAhead) seekPlaybackTo(at + kTenSecondsOfFrames);
    if (pressed & ViewBack) seekPlaybackTo(at > kTenSecondsOfFrames ? at - kTenSecondsOfFrames : 0);
    if (pressed & ViewNextStage) seekPlaybackTo(nextStageStart(at));
    if (pressed & ViewStart) seekPlaybackTo(0);
    applySoundSkips();
}

bool watchingNow() { return playbackControl.watching && input.playbackActive && !frameState.paused; }

bool lastFrameShown() { return playbackControl.drawing; }

void drawPlaybackOverlay() {
    if (!playbackControl.watching || frameState.paused) return;
    if (playbackControl.drawing) noteAnyKey();
    if (overlayHook) overlayHook();
}

bool runPauseMenuOverPlayback() {
    PlaybackControl& c = playbackControl;
    if (!c.watching || frameState.paused) return runPauseMenu();  // (not twice)
    // A run nobody watches (a shareable replay being made or checked) is
    // not paused: leaving the menu for the title would cut it short, and
    // its file or verdict would then tell of a game that did not end.
    if (c.keysIgnored) return false;
    // The menu is drawn and heard whatever the speed, or a seek under way;
    // the frame it interrupted goes on as the controls had it.
    SetDrawingSkipped(drawingSkippedBefore);
    SetSoundStartsSkipped(SkipNoSounds);
    const bool quit = runPauseMenu();
    setDrawing(c.drawing);
    applySoundSkips();
    return quit;
}

void holdWatchedPlayback() {
    PlaybackControl& c = playbackControl;
    const auto goOn = [] {
        const PlaybackControl& k = playbackControl;
        return !k.held || k.stepWanted || k.seeking || k.takeOverWanted || frameState.stopPlayback ||
               frameState.returnToTitle;
    };
    if (goOn() || !c.drawing) {
        c.stepWanted = false;
        return;
    }
    // The picture the game drew last, shown again under a fresh overlay.
    KeepBackBuffer();
    while (!goOn()) {
        if (pauseKeyDown() && runPauseMenuOverPlayback()) endProgram();
        RestoreBackBuffer();
        drawPlaybackLabel();
        drawPlaybackOverlay();
        drawFpsDisplay();
        paceFrameEvery(31);
        PresentFrame();
        if (PumpMessages() != 0) endProgram();
        updateMusic();
        stopOnLiveConfirm();
        readViewerKeys();
        frameState.frameCounter += 1;
    }
    RestoreBackBuffer();
    c.stepWanted = false;
}

void afterWatchedCapture() {
    PlaybackControl& c = playbackControl;
    c.frame += 1;
    if (c.frameLimit != 0 && c.frame > c.frameLimit && !c.stoppedAtFrameLimit) {
        c.stoppedAtFrameLimit = true;
        frameState.stopPlayback = true;
    }
    if (observerHook) observerHook();
    readViewerKeys();
    bool draw;
    if (c.seeking) {
        // the frame just captured is c.frame - 1; a seek behind waits for
        // the snapshot the viewer puts back before the next play frame
        draw = !c.rewindWanted && c.frame > c.seekTarget;
        if (draw) {
            c.seeking = false;
            applySoundSkips();
            startMusicIfSilent();  // the track of the stage the seek reached
        }
    } else {
        const int32_t k = framesPerShownFrame(c.speed);
        draw = k <= 1 || c.held || c.frame % static_cast<uint32_t>(k) == 0;
    }
    setDrawing(draw);
}
