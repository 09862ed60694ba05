// Placeholder until the novel scene is built.
#include "story/novel.h"

void runNovelScene() {}
