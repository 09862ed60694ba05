// The configuration file "data/sd/cfg.am" and the screen that assigns the
// joypad buttons of game buttons 4 and 5.
#pragma once

void loadConfiguration();
void runConfigurationScreen();
