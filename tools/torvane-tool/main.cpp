// torvane-tool: the command-line companion of the game. argv[1] names the
// subcommand; each subcommand gets the arguments that follow it.
#include <cstdio>
#include <cstring>

#include "tools/torvane-tool/tool_commands.h"

namespace {
struct ToolCommand {
    const char* name;
    int (*run)(int argc, char** argv);
    const char* usage;
};

const ToolCommand commands[] = {
    {"pack", toolPack, "pack DIR OUT.am [--key TEXT] [--store]"},
    {"list", toolList, "list ARCHIVE"},
    {"cat", toolCat, "cat ARCHIVE MEMBER"},
    {"unpack", toolUnpack, "unpack ARCHIVE DIR"},
    {"save-decode", toolSaveDecode, "save-decode FILE N"},
    {"save-encode", toolSaveEncode, "save-encode FILE < payload"},
    {"scores", toolScores, "scores [DIR]"},
    {"replay", toolReplay, "replay FILE RECORDS [--data DIR] [--max-frames N]"},
};

void printUsage(FILE* out) {
    std::fprintf(out, "usage: torvane-tool COMMAND [ARGS]\n");
    for (const auto& c : commands) std::fprintf(out, "  torvane-tool %s\n", c.usage);
}
}  // namespace

int main(int argc, char** argv) {
    if (argc < 2 || !std::strcmp(argv[1], "--help") || !std::strcmp(argv[1], "-h")) {
        printUsage(argc < 2 ? stderr : stdout);
        return argc < 2 ? 2 : 0;
    }
    for (const auto& c : commands) {
        if (!std::strcmp(argv[1], c.name)) return c.run(argc - 2, argv + 2);
    }
    std::fprintf(stderr, "torvane-tool: unknown command '%s'\n", argv[1]);
    printUsage(stderr);
    return 2;
}
