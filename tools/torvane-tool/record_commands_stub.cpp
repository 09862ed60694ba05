// Placeholder until the save-file and replay commands are built.
#include <cstdio>

#include "tools/torvane-tool/tool_commands.h"

static int notYet() { std::fprintf(stderr, "torvane-tool: not available in this build\n"); return 2; }
int toolSaveDecode(int, char**) { return notYet(); }
int toolSaveEncode(int, char**) { return notYet(); }
int toolScores(int, char**) { return notYet(); }
int toolReplay(int, char**) { return notYet(); }
