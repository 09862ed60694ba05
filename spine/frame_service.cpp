// The frame service every screen runs at the start of each frame: leave
// requests, the pause menu, the overlays (transition, playback label, FPS),
// pacing to one frame every 31 ms, presenting, window messages, the music
// fade and input capture. Also the transitions and the small drawing helpers
// every screen uses.
#include "spine/frame_service.h"

#include <cmath>

#include "kit/kit.h"
#include "spine/audio.h"
#include "spine/fade_steps.h"
#include "spine/input.h"
#include "spine/key_hints.h"
#include "spine/pause_menu.h"
#include "spine/presentation.h"
#include "spine/playback_control.h"
#include "spine/program_end.h"

// Finishes one frame and readies the next for a screen loop. The loop calls serviceFrame first and
// draws afterwards, so the overlays land on the picture drawn in the previous pass, which is then
// paced and presented; the input captured after that is what the coming pass acts on. Once a leave
// request is set, serviceFrame does none of this and returns true, and the loop has to return.
// Transitions, frame counters and pacing marks are shared through frameState, where the drawing
// helpers also find the blend mode.
FrameState frameState;

namespace {
bool pacingStarted;
int32_t playbackLabel = -1;
const char* playbackHint = nullptr;

int32_t fpsSheet = -1;
int32_t fpsDigitCells[10] = {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1};
int32_t fpsLabelCell = -1;
int32_t fpsPercentCell = -1;
}  // namespace

// ---- Drawing helpers -------------------------------------------------------

void drawColourBox(int32_t red, int32_t green, int32_t blue, int32_t x1, int32_t y1, int32_t x2,
                   int32_t y2, int32_t alpha, int32_t fill) {
    // Brightness and blend stay set after the draw, so code that draws through the kit directly
    // has to set both itself first.
    SetBrightness(red, green, blue);
    SetBlend(frameState.blendMode, alpha);
    DrawRectangle(x1, y1, x2, y2, MakeColor(red, green, blue), fill);
}

int32_t loadImageKeyed(const char* path) {
    SetTransparentColor(255, 0, 255);
    return LoadImageFile(path);
}

void drawImageTinted(int32_t handle, float x, float y, int32_t alpha, int32_t red, int32_t green,
                     int32_t blue) {
    SetBrightness(red, green, blue);
    SetBlend(frameState.blendMode, alpha);
    DrawImageAt(x, y, handle, 1);
}

// ---- Transitions -----------------------------------------------------------

void startTransition(TransitionKind kind, int32_t length, int32_t red, int32_t green, int32_t blue) {
    frameState.transitionKind = kind;
    frameState.transitionLength = length;
    frameState.transitionRed = red;
    frameState.transitionGreen = green;
    frameState.transitionBlue = blue;
    frameState.transitionFrame = 0;
}

int32_t startWhiteFadeIn(int32_t length) {
    startTransition(TransitionFadeIn, length, 255, 255, 255);
    // The opacity drawTransition gives frame 0 of a fade-in whose length is above 0, before any
    // dimming of flashes.
    return 255;
}

// Turns false one draw before the transition is over: with length 10 it is false once
// transitionFrame reaches 10, yet drawTransition still draws frame 10 and only then clears the
// kind.
bool isTransitionRunning() {
    return frameState.transitionKind != TransitionNone && frameState.transitionFrame < frameState.transitionLength;
}

namespace {
void transitionBox(int32_t x1, int32_t x2, int32_t alpha) {
    // A white transition is a flash: dimmed with reduced flashing.
    const bool white = frameState.transitionRed == 255 && frameState.transitionGreen == 255 &&
                       frameState.transitionBlue == 255;
    drawColourBox(frameState.transitionRed, frameState.transitionGreen, frameState.transitionBlue, x1, 0, x2, 480,
                  white ? flashOpacity(alpha) : alpha, 1);
}

// Staggers the 16 bands of a wipe. Each band moves for 20 frames and the starts are spread over
// the rest: length 52 puts them (52 - 20) / 16 = 2 frames apart, so band 15 starts at frame 30 and
// is done at 50. A wipe-to needs a length of at least 20 for band 0 to reach its full width.
int32_t bandStart(int32_t length, int32_t band) {
    return static_cast<int32_t>((length - 20) * 0.0625 * band);
}
}  // namespace

void drawTransition() {
    if (frameState.transitionKind == TransitionNone || frameState.paused) return;
    const int32_t f = frameState.transitionFrame;
    const int32_t L = frameState.transitionLength;
    switch (frameState.transitionKind) {
        case TransitionFadeIn: {
            // Length 10 at frame 5 gives 255 - 127 = 128. A length of 0 gets opacity 0 instead of
            // a division by zero.
            int32_t alpha = L > 0 ? 255 - static_cast<int32_t>(255.0 / L * f) : 0;
            transitionBox(0, 640, alpha);
            break;
        }
        // The bands follow one another from the right edge of the screen, each growing leftwards
        // by 2 pixels a frame up to 40. The cover lasts only as long as the transition: after its
        // last frame nothing draws it.
        case TransitionWipeTo:
            for (int32_t b = 0; b < 16; ++b) {
                int32_t start = bandStart(L, b);
                if (f < start) continue;
                int32_t width = f > start + 20 ? 40 : 2 * (f - start);
                int32_t right = 640 - 40 * b;
                transitionBox(right - width, right, 255);
            }
            break;
        // The reverse: a band is full until its start, then its left edge stays put while its
        // right edge moves left by 2 pixels a frame, uncovering the picture from the right.
        case TransitionWipeFrom:
            for (int32_t i = 0; i < 16; ++i) {
                int32_t start = bandStart(L, i);
                if (f > start + 20) continue;
                int32_t width = f < start ? 40 : 2 * (start + 20 - f);
                int32_t left = 600 - 40 * i;
                transitionBox(left, left + width, 255);
            }
            break;
        default:
            break;
    }
    // The count advances only here, once for each unpaused call, so a transition also moves on
    // during replay frames that are not shown.
    frameState.transitionFrame += 1;
    if (frameState.transitionFrame >= L + 1) frameState.transitionKind = TransitionNone;
}

// ---- Overlays --------------------------------------------------------------

void setPlaybackLabel(int32_t cell, const char* hint) {
    playbackLabel = cell;
    // Only the pointer is kept, so the text must stay alive for as long as the label is in use.
    playbackHint = hint;
}

void drawPlaybackLabel() {
    if (!input.playbackActive || frameState.paused) return;
    int32_t m = static_cast<int32_t>(frameState.frameCounter % 60u);
    // Pulses over 60 frames: opacity 0 at m = 0, 128 at m = 15, 255 at m = 30, and down again.
    int32_t alpha = 255 - std::abs(static_cast<int32_t>((30 - m) * kFadeStepOver30));
    SetBrightness(255, 255, 255);
    SetBlend(frameState.blendMode, alpha);
    DrawImageAt(67.5f, 153.5f, playbackLabel, 1);
    if (playbackHint) drawKeyHint(playbackHint, HintLarge, 320.0f, 306.0f, HintCentre, alpha, 255, 600.0f);
}

// The frame rate as a rounded percentage of 33: 32 gives 97 and 33 gives 100. The limit of 999
// keeps the hundreds digit a valid index into the ten digit cells.
int32_t fpsDisplayValue(int32_t fps) {
    float share = static_cast<float>(fps * kFrameShareOf33);
    int32_t value = static_cast<int32_t>(static_cast<double>(share) * 100 + 0.5);
    return value > 999 ? 999 : value;
}

void drawFpsDisplay() {
    if (IsDrawingSkipped()) return;
    int32_t value = fpsDisplayValue(frameState.measuredFps);
    if (value < 0) value = 0;
    const float x[5] = {520, 563, 578, 593, 608};
    const float y[5] = {6, 6, 6, 6, 7};
    const int32_t cells[5] = {fpsLabelCell, fpsDigitCells[value / 100], fpsDigitCells[value / 10 % 10],
                              fpsDigitCells[value % 10], fpsPercentCell};
    for (int32_t i = 0; i < 5; ++i) {
        SetBrightness(255, 255, 255);
        SetBlend(frameState.blendMode, 200);
        DrawImageAt(x[i], y[i], cells[i], 1);
    }
}

namespace {
constexpr const char* kFpsSheetPath = "data/res/fps/fps.png";
}  // namespace

void prepareFpsImages() { PrepareImageFile(kFpsSheetPath); }

void loadFpsImages() {
    fpsSheet = loadImageKeyed(kFpsSheetPath);
    for (int32_t d = 0; d < 10; ++d) fpsDigitCells[d] = DeriveSubImage(20 * d, 0, 20, 28, fpsSheet);
    fpsLabelCell = DeriveSubImage(0, 32, 45, 28, fpsSheet);
    fpsPercentCell = DeriveSubImage(60, 32, 23, 28, fpsSheet);
}

void releaseFpsImages() {
    for (auto& cell : fpsDigitCells) {
        DeleteImage(cell);
        cell = -1;
    }
    DeleteImage(fpsLabelCell);
    DeleteImage(fpsPercentCell);
    DeleteImage(fpsSheet);
    fpsLabelCell = fpsPercentCell = fpsSheet = -1;
}

// ---- Pacing ----------------------------------------------------------------

// 31 ms; a game being played (recorded) at a slower game speed waits longer
// between frames, and only that: the frames and what they see are the same.
int32_t frameInterval() {
    return input.recording && !frameState.paused ? gameFrameInterval() : 31;
}

void paceFrame() { paceFrameEvery(static_cast<uint32_t>(frameInterval())); }

void paceFrameEvery(uint32_t interval) {
    uint32_t now = timeGetTime();
    // The first call, or the first after a reset, has no earlier mark, so it starts from the
    // present time and waits a full interval.
    if (!pacingStarted) {
        frameState.frameMark = now;
        frameState.fpsWindowStart = now;
    }
    // The unsigned difference read as signed stays right when the millisecond clock wraps round.
    // With the mark at 1000, now at 1010 and an interval of 31, 21 ms are left to wait.
    int32_t slack = static_cast<int32_t>(frameState.frameMark - now) + static_cast<int32_t>(interval);
    if (slack >= 1) {
        SleepEx(static_cast<uint32_t>(slack));
        frameState.frameMark = timeGetTime();
    } else {
        now = timeGetTime();
        // A late frame passes its delay on: with the mark at 1000 and now at 1040 the slack is -9,
        // so the new mark lies 9 ms back and the next wait is 9 ms shorter. The limit of -32 keeps
        // a long stall from being followed by a run of frames without any wait.
        frameState.frameMark = now + static_cast<uint32_t>(slack > -32 ? slack : -32);
    }
    now = timeGetTime();
    pacingStarted = true;
    frameState.fpsFrameCount += 1;
    // Counts paced frames, so during a watched replay the figure is the rate of frames shown, not
    // of frames played.
    if (now - frameState.fpsWindowStart > 1000u) {
        frameState.measuredFps = frameState.fpsFrameCount;
        frameState.fpsFrameCount = 0;
        frameState.fpsWindowStart = now;
    }
}

// ---- The frame service -----------------------------------------------------

bool serviceFrame() {
    // The requests are not cleared here, so nested loops each get true in turn and unwind.
    if (frameState.returnToTitle || frameState.stopPlayback) return true;
    runFrameServiceSteps();
    return false;
}

void runFrameServiceSteps() {
    if (pauseKeyDown() && runPauseMenuOverPlayback()) endProgram();
    // A watched replay may be held still here, and shows only some frames:
    // those it does not show are played without drawing, waiting or
    // presenting (see playback_control).
    const bool watched = watchingNow();
    if (watched) holdWatchedPlayback();
    const bool shown = !watched || lastFrameShown();
    // Also runs for frames that are not shown, because drawing a transition is what advances it.
    // The later overlays lie on top of it.
    drawTransition();
    drawPlaybackLabel();
    if (watched) drawPlaybackOverlay();
    drawFpsDisplay();
    if (shown) {
        paceFrameEvery(watched ? shownFrameInterval(playbackControl.speed) : static_cast<uint32_t>(frameInterval()));
        PresentFrame();
    }
    // Frames that are not shown pass without a wait, so they pump messages only on every 32nd
    // count, which still lets a request to end the program through.
    if ((shown || frameState.frameCounter % 32 == 0) && PumpMessages() != 0) endProgram();
    // Called once per frame played, shown or not, so the fade spans the same 66 frames at any
    // replay speed.
    updateMusic();
    if (watched) takeOverIfWanted();
    captureInput();
    // playbackActive is asked again because watched was read before the takeover and the capture.
    if (watched && input.playbackActive) afterWatchedCapture();
    frameState.frameCounter += 1;
    // Ages count play only: a game paused and resumed plays on exactly as
    // its recording does when played back without the pause.
    if (!frameState.paused) frameState.playFrameCounter += 1;
}

TransitionState keepTransition() {
    const FrameState& f = frameState;
    // The values must follow the declaration order of TransitionState, with frame before length;
    // startTransition takes its arguments in another order.
    return {f.transitionKind, f.transitionFrame, f.transitionLength, f.transitionRed, f.transitionGreen,
            f.transitionBlue};
}

void restoreTransition(const TransitionState& t) {
    FrameState& f = frameState;
    // Set field by field, since startTransition would rewind the transition to frame 0.
    f.transitionKind = t.kind;
    f.transitionFrame = t.frame;
    f.transitionLength = t.length;
    f.transitionRed = t.red;
    f.transitionGreen = t.green;
    f.transitionBlue = t.blue;
}

void resetFrameService() {
    frameState = {};
    // Makes the next pacing call take new marks from the clock; the cleared ones would otherwise
    // be measured against the present time. The playback label and the FPS images are left as they
    // are.
    pacingStarted = false;
}
