// Placeholder until the frame service is built.
#include "shell/frame_service.h"

// Defines the frame service's state and gives its functions empty bodies or fixed results, so
// nothing is drawn, loaded or paced. Variables without an initial value start at zero or false.
bool returnToTitle, stopPlayback, paused;
uint32_t frameCounter;
int32_t measuredFps = 33;
int32_t blendMode = 1;
int32_t transitionKind, transitionFrame, transitionLength, transitionRed, transitionGreen, transitionBlue;
uint32_t frameMark, fpsWindowStart;
int32_t fpsFrameCount;
// The one function here that changes state: it counts the call, and its true result ends loops
// that run while it is false.
bool serviceFrame() { frameCounter += 1; return returnToTitle || stopPlayback; }
void paceFrame() {}
void startTransition(int32_t, int32_t, int32_t, int32_t, int32_t) {}
int32_t startWhiteFadeIn(int32_t) { return 255; }
bool isTransitionRunning() { return false; }
void drawTransition() {}
void drawPlaybackLabel() {}
void drawFpsDisplay() {}
int32_t fpsDisplayValue(int32_t) { return 0; }
void loadFpsImages() {}
void releaseFpsImages() {}
void drawColourBox(int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t) {}
int32_t loadImageKeyed(const char*) { return -1; }
void drawImageTinted(int32_t, float, float, int32_t, int32_t, int32_t, int32_t) {}
void resetFrameService() {}
