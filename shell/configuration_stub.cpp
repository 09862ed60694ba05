// Placeholder until the configuration is built.
#include "shell/configuration.h"

void loadConfiguration() {}
void runConfigurationScreen() {}
