// The view: the auto-scroll centre, the camera that follows it, the zoom,
// and the world-to-screen transform blocks and actors are drawn with.
#include "gameplay/view.h"

#include "gameplay/backgrounds.h"
#include "gameplay/hud.h"

float scrollX, scrollY;
float cameraTargetX, cameraTargetY;
float cameraX, cameraY;
float cameraStep;
float zoom = 1.0f, zoomTarget = 1.0f, zoomStep;
float viewCentreX = 320.0f, viewCentreY = 240.0f;

namespace {
// Moves value toward target by at most step, landing on it when it would pass.
void stepToward(float& value, float target, float step) {
    if (value < target) {
        value = value + step;
        if (value > target) value = target;
    } else if (value > target) {
        value = value - step;
        if (value < target) value = target;
    }
}
}  // namespace

float worldToScreenX(float worldX) { return (worldX - cameraX) * zoom + viewCentreX; }
float worldToScreenY(float worldY) { return (worldY - cameraY) * zoom + viewCentreY; }

void stepCamera() {
    stepToward(cameraX, cameraTargetX, cameraStep);
    stepToward(cameraY, cameraTargetY, cameraStep);
    stepToward(zoom, zoomTarget, zoomStep);
}

void resetView() {
    scrollX = scrollY = 0.0f;
    cameraTargetX = cameraTargetY = cameraX = cameraY = 0.0f;
    cameraStep = 0.0f;
    zoom = zoomTarget = 1.0f;
    zoomStep = 0.0f;
    viewCentreX = 320.0f;
    viewCentreY = 240.0f;
    currentBackground = {-1, -1, -1, -1, -1, 0};
    incomingBackground = {-1, -1, -1, -1, -1, 0};
    fadeFrame = -1;
    bannerIndex = -1;
    bannerTimer = -1;
}
