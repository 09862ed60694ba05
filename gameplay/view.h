// The view: the auto-scroll centre, the camera that follows it, the zoom,
// and the world-to-screen transform blocks and actors are drawn with.
#pragma once

extern float scrollX, scrollY;
extern float cameraTargetX, cameraTargetY;
extern float cameraX, cameraY;
extern float cameraStep;
extern float zoom, zoomTarget, zoomStep;
extern float viewCentreX, viewCentreY;

float worldToScreenX(float worldX);
float worldToScreenY(float worldY);

// The initial view, backgrounds, banner and camera state.
void resetView();
// Moves the camera and the zoom one play frame toward their targets (it
// changes only what is drawn).
void stepCamera();
