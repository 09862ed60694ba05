// The pause menu, run from the frame service while Escape is held.
#pragma once

// True when the quit item was chosen.
bool runPauseMenu();
