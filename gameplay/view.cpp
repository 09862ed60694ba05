// The view: the auto-scroll centre, the camera that follows it, the zoom,
// and the world-to-screen transform blocks and actors are drawn with.
#include "gameplay/view.h"

#include "gameplay/backgrounds.h"
#include "gameplay/hud.h"

ViewState view;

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

float worldToScreenX(float worldX) { return (worldX - view.cameraX) * view.zoom + view.viewCentreX; }
float worldToScreenY(float worldY) { return (worldY - view.cameraY) * view.zoom + view.viewCentreY; }

void stepCamera() {
    stepToward(view.cameraX, view.cameraTargetX, view.cameraStep);
    stepToward(view.cameraY, view.cameraTargetY, view.cameraStep);
    stepToward(view.zoom, view.zoomTarget, view.zoomStep);
}

void resetView() {
    view = {};
    view.currentBackground = {-1, -1, -1, -1, -1, 0};
    view.incomingBackground = {-1, -1, -1, -1, -1, 0};
    view.fadeFrame = -1;
    play.bannerIndex = -1;
    play.bannerTimer = -1;
}
