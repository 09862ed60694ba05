// Placeholder until the view is built.
#include "gameplay/view.h"

// Plain view variables with their starting values, and view and drawing calls that do nothing; the
// world-to-screen functions hand each coordinate back unchanged, with no camera or zoom applied.
float scrollX, scrollY, cameraTargetX, cameraTargetY, cameraX, cameraY, cameraStep;
float zoom = 1, zoomTarget = 1, zoomStep;
float viewCentreX = 320, viewCentreY = 240;
Background currentBackground, incomingBackground;
int32_t fadeFrame = -1, bannerIndex = -1, bannerTimer = -1;
float worldToScreenX(float x) { return x; }
float worldToScreenY(float y) { return y; }
void resetView() {}
void setBackground(int32_t) {}
void drawBackgrounds() {}
void drawBackground(int32_t, int32_t, int32_t, int32_t, int32_t) {}
void releaseBackgrounds() {}
void stepCamera() {}
void drawHud() {}
void showBanner(int32_t) {}
void drawBanner() {}
void drawFlash() {}
