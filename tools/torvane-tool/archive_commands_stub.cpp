// Placeholder until the archive commands are built.
#include <cstdio>

#include "tools/torvane-tool/tool_commands.h"

// Lets the four archive subcommands link without doing any work: each ignores its arguments,
// prints one message to standard error and returns 2.
static int notYet() { std::fprintf(stderr, "torvane-tool: not available in this build\n"); return 2; }
int toolPack(int, char**) { return notYet(); }
int toolList(int, char**) { return notYet(); }
int toolCat(int, char**) { return notYet(); }
int toolUnpack(int, char**) { return notYet(); }
