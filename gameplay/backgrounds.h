// The two-layer scrolling backgrounds behind the play field and their
// crossfade when the stage changes the background.
#pragma once

#include <cstdint>

#include "gameplay/view.h"

void setBackground(int32_t n);
// The files of background n's two layers (n 0..10); false for any other n.
bool backgroundPaths(int32_t n, char layerA[64], char layerB[64]);
// Where the layers of background `number` stand after `frame` frames: up to
// four spots (layer 0 = a, 1 = b) of the cut's top-left corner on screen.
struct LayerSpot {
    int32_t layer;
    float x, y;
};
int32_t backgroundSpots(int32_t number, int32_t frame, LayerSpot spots[4]);
// Opacity of the incoming background on crossfade step 0..32.
int32_t crossfadeOpacity(int32_t step);
void drawBackgrounds();
void drawBackground(int32_t number, int32_t opacity, int32_t cutA, int32_t cutB, int32_t frame);
void releaseBackgrounds();
// Shows these backgrounds (number and frame; their handles are ignored) in
// place of the ones shown: pictures of a background already shown are kept,
// the others loaded, and those no longer shown deleted. For putting back a
// snapshot of play.
void showBackgrounds(const Background& current, const Background& incoming, int32_t fadeFrame);
// While on, the pictures of a background no longer shown are kept and taken
// again when it is shown again (the replay viewer puts snapshots back); off
// drops them.
void keepBackgroundPictures(bool keep);
