// Loading and releasing the play resources of one game (pictures, cells,
// sound effects, the block field, the schedule and the actor list), and
// playing its sound effects.
#pragma once

#include <cstdint>

// Sound effects "data/res/game/se00.ogg" .. "se09.ogg".
enum PlaySound : int32_t {
    SoundSpawn = 0,
    SoundActor = 1,
    SoundBump = 2,
    SoundHardBump = 3,
    SoundItemSmall = 4,
    SoundItemBig = 5,
    SoundLift = 6,
    SoundBanner = 7,
    SoundLost = 8,
    SoundActorBig = 9,
};
void playSoundEffect(int32_t which);  // a PlaySound, played once

// Loads everything a game needs and sets the play state to its start.
void loadPlayResources();
// Starts decoding the pictures and sounds loadPlayResources loads, in the
// background (see PrepareImageFile).
void preparePlayResources();
// Releases them, and drops what was prepared for the game and not used.
void releasePlayResources();
