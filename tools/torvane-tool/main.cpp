// torvane-tool: the command-line companion of the game. argv[1] names the
// subcommand; each subcommand gets the arguments that follow it.
#include <cstdio>
#include <cstring>

#include "build_config.h"
#include "tools/torvane-tool/tool_commands.h"

namespace {
// Runs one subcommand per process. main answers the help and version options itself, then looks
// argv[1] up in a constant table and returns the chosen function's result as the exit status. The
// same table supplies the usage lines, so an entry added there is both callable and listed, while
// the longer descriptions in printHelp are separate text that needs its own edit.
struct ToolCommand {
    const char* name;
    int (*run)(int argc, char** argv);
    const char* usage;
};

// Usage lines print in this order. Names must stay distinct, because the lookup in main stops at
// the first match.
const ToolCommand commands[] = {
    {"pack", toolPack, "pack DIR OUT.am [--key TEXT] [--store]"},
    {"list", toolList, "list ARCHIVE"},
    {"cat", toolCat, "cat ARCHIVE MEMBER"},
    {"unpack", toolUnpack, "unpack ARCHIVE DIR"},
    {"save-decode", toolSaveDecode, "save-decode FILE N"},
    {"save-encode", toolSaveEncode, "save-encode FILE < payload"},
    {"scores", toolScores, "scores [DIR]"},
    {"replay", toolReplay, "replay FILE [RECORDS] [--data DIR] [--max-frames N]"},
    {"share", toolShare, "share REPLAY.am OUT.tvr [--name TEXT] [--start STAGE] [--speed PERCENT] [--data DIR]"},
    {"verify", toolVerify, "verify FILE [--data DIR]"},
    {"link", toolLink, "link FILE [--base URL]"},
};

// The caller picks the stream: standard output when help was asked for, standard error when the
// command line was wrong.
void printUsage(FILE* out) {
    std::fprintf(out, "usage: torvane-tool COMMAND [ARGS]\n");
    for (const auto& c : commands) std::fprintf(out, "  torvane-tool %s\n", c.usage);
    std::fprintf(out, "  torvane-tool --help | --version\n");
}

void printHelp() {
    std::printf("torvane-tool %s - the command-line companion of Torvane.\n\n", TORVANE_VERSION);
    printUsage(stdout);
    std::printf(
        "\n"
        "  pack, list, cat, unpack   build and read resource archives (.am)\n"
        "  save-decode, save-encode  check a save file and print its payload; write one\n"
        "  scores                    the score table of a game directory (default: here)\n"
        "  replay                    play a replay headless and print\n"
        "                            frames=F score=S stage=N outcome=O; RECORDS\n"
        "                            defaults to what the file's size gives, --data\n"
        "                            to the game's own resources; FILE may be a .tvr\n"
        "  share                     make a shareable replay (.tvr) of a table replay;\n"
        "                            --start names the stage a practice game began\n"
        "                            at, --speed the game speed it was played at\n"
        "  verify                    play a .tvr back against its checks and claimed\n"
        "                            result: exit 0 verified, 1 not verified, 2 not a\n"
        "                            replay\n"
        "  link                      the browser build's address that opens a .tvr\n");
}
}  // namespace

int main(int argc, char** argv) {
    // Has to come before the comparisons below: with no subcommand argv[1] is null, and strcmp
    // would read through it.
    if (argc < 2) {
        printUsage(stderr);
        return 2;
    }
    if (!std::strcmp(argv[1], "--help") || !std::strcmp(argv[1], "-h")) {
        printHelp();
        return 0;
    }
    if (!std::strcmp(argv[1], "--version")) {
        std::printf("torvane-tool %s\n", TORVANE_VERSION);
        return 0;
    }
    for (const auto& c : commands) {
        // Drops the program and subcommand names, so `torvane-tool list a.am` turns argc 3 into 1
        // with a.am as argv[0]. A subcommand given nothing receives argc 0 and must check that
        // before reading argv[0].
        if (!std::strcmp(argv[1], c.name)) return c.run(argc - 2, argv + 2);
    }
    // Reached when no name matched exactly. The leading dash only changes the wording: `-x` is
    // reported as an option, `lst` as a command.
    std::fprintf(stderr, "torvane-tool: unknown %s '%s'\n", argv[1][0] == '-' ? "option" : "command", argv[1]);
    printUsage(stderr);
    return 2;
}
