// The view: the auto-scroll centre, the camera that follows it, the zoom,
// and the world-to-screen transform blocks and actors are drawn with.
#pragma once

#include <cstdint>

// A background shown behind the play field: its number, the handles of its
// two layers' pictures and cuts (-1: none), and its age in frames.
struct Background {
    int32_t number = -1;  // 0..10, -1 plain white
    int32_t pictureA = -1, cutA = -1, pictureB = -1, cutB = -1;
    int32_t frame = 0;
};

struct ViewState {
    float scrollX, scrollY;
    float cameraTargetX, cameraTargetY;
    float cameraX, cameraY;
    float cameraStep;
    float zoom = 1.0f, zoomTarget = 1.0f, zoomStep;
    float viewCentreX = 320.0f, viewCentreY = 240.0f;
    // The backgrounds (gameplay/backgrounds.cpp): the one shown, the one
    // fading in over it, and the crossfade step (0..32, -1 when none runs).
    Background currentBackground;
    Background incomingBackground;
    int32_t fadeFrame = -1;
};
extern ViewState view;

float worldToScreenX(float worldX);
float worldToScreenY(float worldY);

// The initial view, backgrounds, banner and camera state.
void resetView();
// Moves the camera and the zoom one play frame toward their targets (it
// changes only what is drawn).
void stepCamera();
