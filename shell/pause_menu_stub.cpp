// Placeholder until the pause menu is built.
#include "shell/pause_menu.h"

bool runPauseMenu() { return false; }
