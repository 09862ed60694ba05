// Placeholder until start-up and the main loop are built.
#include <cstdlib>

#include "build_config.h"
#include "shell/startup.h"

int32_t saveFormatVersion = 3;
int32_t dataMarkerValue() { return static_cast<int32_t>(static_cast<uint32_t>(saveFormatVersion) + static_cast<uint32_t>(TORVANE_MARKER_CONSTANT)); }
void runMainLoop() { shutdownGame(); }
void initGame(float) {}
void showLogoSplash() {}
void shutdownGame() { std::exit(0); }
