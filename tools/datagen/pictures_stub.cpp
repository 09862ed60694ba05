// Placeholder until the picture generators are built.
#include "tools/datagen/datagen.h"

int generatePictures(const DatagenPaths&) { return 0; }
