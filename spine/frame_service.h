// The frame service every screen runs at the start of each frame, the frame
// pacing, screen transitions, the overlays and small drawing helpers, and the
// program-wide frame state (leave requests, pause, the frame counts).
#pragma once

#include <cstdint>

enum BlendMode : int32_t { BlendAlpha = 1, BlendAdditive = 2 };
enum TransitionKind : int32_t {
    TransitionNone = 0,
    TransitionFadeIn = 2,    // a colour fading out of the picture
    TransitionWipeTo = 3,    // bands of colour closing over the picture
    TransitionWipeFrom = 4,  // bands of colour opening from the picture
};

// ---- Frame state ---------------------------------------------------------
// What every screen shares from frame to frame: the leave requests, pause,
// the frame counts, the blend of the next draw, the running transition and
// the pacing marks.
struct FrameState {
    bool returnToTitle;   // unwind to the title menu (pause menu sets it)
    bool stopPlayback;    // end a replay playback (input capture sets it)
    bool paused;          // the pause menu is open
    uint32_t frameCounter;       // every frame service: blinking, animation, the FPS display
    uint32_t playFrameCounter;   // frames serviced outside the pause menu: actor and event ages
    int32_t measuredFps = 33;
    int32_t blendMode = BlendAlpha;  // BlendAdditive while an additive effect draws

    int32_t transitionKind;  // a TransitionKind
    int32_t transitionFrame;
    int32_t transitionLength;
    int32_t transitionRed, transitionGreen, transitionBlue;

    uint32_t frameMark;
    uint32_t fpsWindowStart;
    int32_t fpsFrameCount;
};
extern FrameState frameState;

// One frame service; true means the screen must leave now.
bool serviceFrame();
// The frame service after its leave check: the pause menu, the overlays,
// pacing, presenting, messages, the music fade, input and the frame counts.
// The play loop runs it inline at the start of each play frame (and then
// steps the play camera itself).
void runFrameServiceSteps();
void paceFrame();
// The milliseconds paceFrame waits between frames now.
int32_t frameInterval();
// paceFrame for another distance between frames (0: no wait, only counted).
void paceFrameEvery(uint32_t interval);

void startTransition(TransitionKind kind, int32_t length, int32_t red, int32_t green, int32_t blue);
int32_t startWhiteFadeIn(int32_t length);  // returns 255
bool isTransitionRunning();

void drawTransition();
// The picture the playback label overlay shows while a replay plays back
// (-1: none), and the hint under it with the player's keys (its name in
// spine/key_hints.h, nullptr: none); the replay code sets them.
void setPlaybackLabel(int32_t cell, const char* hint = nullptr);
void drawPlaybackLabel();
void drawFpsDisplay();
int32_t fpsDisplayValue(int32_t fps);  // the percentage the FPS display shows

void loadFpsImages();
void prepareFpsImages();  // decoded in the background (PrepareImageFile)
void releaseFpsImages();

void drawColourBox(int32_t red, int32_t green, int32_t blue, int32_t x1, int32_t y1, int32_t x2,
                   int32_t y2, int32_t alpha, int32_t fill);
int32_t loadImageKeyed(const char* path);
void drawImageTinted(int32_t handle, float x, float y, int32_t alpha, int32_t red, int32_t green,
                     int32_t blue);

// The running transition, kept while a replay is played unseen over a
// screen (or a watched one starts again) and put back after it.
struct TransitionState {
    int32_t kind, frame, length, red, green, blue;
};
TransitionState keepTransition();
void restoreTransition(const TransitionState& t);

// Resets pacing, transition and frame state to their initial values (tests).
void resetFrameService();
