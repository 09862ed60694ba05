// The HUD over the play field (score, lives, the boss bar), the stage
// banners and the white flash.
#pragma once

#include <cstdint>

#include "gameplay/play_state.h"

// Pixel width of the boss bar for a displayed value.
int32_t bossBarWidth(float shown);
void drawHud();
void showBanner(int32_t index);
void drawBanner();
void drawFlash();
