// The view: the auto-scroll centre, the camera that follows it, the zoom,
// and the world-to-screen transform blocks and actors are drawn with.
#pragma once

struct ViewState {
    float scrollX, scrollY;
    float cameraTargetX, cameraTargetY;
    float cameraX, cameraY;
    float cameraStep;
    float zoom = 1.0f, zoomTarget = 1.0f, zoomStep;
    float viewCentreX = 320.0f, viewCentreY = 240.0f;
};
extern ViewState view;

float worldToScreenX(float worldX);
float worldToScreenY(float worldY);

// The initial view, backgrounds, banner and camera state.
void resetView();
// Moves the camera and the zoom one play frame toward their targets (it
// changes only what is drawn).
void stepCamera();
