// The options page the title menu's CONFIG opens: music and effects volume,
// full screen or window, window scale, the pad buttons (the joypad
// configuration screen), the keys (the keys screen), reduced flashing and the
// game speed.
#pragma once

void runOptionsScreen();
