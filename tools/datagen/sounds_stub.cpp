// Placeholder until the sound generators are built.
#include "tools/datagen/datagen.h"

int generateSounds(const DatagenPaths&) { return 0; }
