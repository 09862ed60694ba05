// The monkey's hands: seeded random keys and joypad for every frame, with
// the pause menu opened at random moments and left safely (resume or return
// to the title, never quit).
#pragma once

#include <cstdint>

void monkeySeed(uint32_t seed);
// Whether the monkey opens the pause menu at all (on by default).
void monkeyUsePauseMenu(bool use);
// Sets the keys and pad state for the next frame. `inPauseMenu`: the pause
// menu is open.
void monkeyStep(bool inPauseMenu);
// Pause menus the monkey opened so far.
uint64_t monkeyPauseMenus();
