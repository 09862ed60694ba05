// Placeholder until the stage generators are built.
#include "tools/datagen/datagen.h"

int generateStageFiles(const DatagenPaths&) { return 0; }
