// How the game is shown and paced for the player, never what is played: the
// gentler options (reduced flashing, a slower game speed). The options page
// sets them; the frame service, the transitions and the play drawing read
// them.
#pragma once

#include <cstdint>

struct PresentationOptions {
    bool reduceFlashing = false;  // white flashes and lightning at a quarter
    int32_t gameSpeed = 100;      // percent, 60..100 in steps of 10
};
extern PresentationOptions presentation;

constexpr int32_t kSlowestGameSpeed = 60;
constexpr int32_t kGameSpeedStep = 10;

// The opacity a white flash or white transition is drawn with: as given, or
// a quarter of it with reduced flashing.
int32_t flashOpacity(int32_t opacity);
// The milliseconds between two frames of a game being played: 31 at 100%,
// 31 divided by the speed (rounded to a millisecond) when slower.
int32_t gameFrameInterval();
