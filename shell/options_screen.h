// The options page the title menu's CONFIG opens: music and effects volume,
// full screen or window, window scale, and the pad buttons (the joypad
// configuration screen).
#pragma once

void runOptionsScreen();
