// The game's command line: every option in both spellings, and each kind of
// mistake giving the short usage (exit status 2 in main).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "shell/command_line.h"

namespace {

// Feeds argument lists to the command line parser and compares the resulting fields with tables of
// expected values, then checks the help text for content and line width. The helper puts a program
// name in front, so the tables hold just what a user would type after it. Mistakes must give both
// the BadCommandLine action and a non-empty error text.
CommandLine parse(std::vector<const char*> args) {
    args.insert(args.begin(), "torvane");
    return parseCommandLine(static_cast<int>(args.size()), args.data());
}

struct LineCase {
    std::vector<const char*> args;
    CommandAction action;
    // A windowed value of -1 means neither option was given, 1 is --window and 0 is --fullscreen;
    // a scale of 0 means none was given.
    int windowed, scale;
    const char* data;
    const char* saves;
};

TEST(CommandLine, ReadsEachOption) {
    const LineCase cases[] = {
        {{}, RunGame, -1, 0, "", ""},
        {{"--help"}, ShowHelp, -1, 0, "", ""},
        {{"-h"}, ShowHelp, -1, 0, "", ""},
        {{"--version"}, ShowVersion, -1, 0, "", ""},
        {{"--window"}, RunGame, 1, 0, "", ""},
        {{"--fullscreen"}, RunGame, 0, 0, "", ""},
        {{"--window", "--fullscreen"}, RunGame, 0, 0, "", ""},  // the last one counts
        {{"--scale", "3"}, RunGame, -1, 3, "", ""},
        {{"--scale=4"}, RunGame, -1, 4, "", ""},
        {{"--data", "/opt/t", "--saves=rel/s"}, RunGame, -1, 0, "/opt/t", "rel/s"},
        {{"--window", "--", }, RunGame, 1, 0, "", ""},
        {{"--scale", "2", "--help"}, ShowHelp, -1, 2, "", ""},
    };
    for (const LineCase& c : cases) {
        CommandLine cl = parse(c.args);
        // No case in this table names a replay, so the field must stay empty.
        EXPECT_EQ(cl.watchFile, "");
        std::string shown;
        // The joined arguments label a failure; the first case has none, so args[0] could not
        // serve.
        for (const char* a : c.args) shown += std::string(a) + " ";
        EXPECT_EQ(cl.action, c.action) << shown << cl.error;
        EXPECT_EQ(cl.windowed, c.windowed) << shown;
        EXPECT_EQ(cl.windowScale, c.scale) << shown;
        EXPECT_EQ(cl.dataDir, c.data) << shown;
        EXPECT_EQ(cl.savesDir, c.saves) << shown;
    }
}

TEST(CommandLine, NamesAReplayToWatch) {
    const struct {
        std::vector<const char*> args;
        const char* watch;
    } cases[] = {
        {{"--watch", "a.tvr"}, "a.tvr"},
        {{"--watch=/tmp/b c.tvr", "--window"}, "/tmp/b c.tvr"},
        {{"--watch", "a.tvr", "--watch", "b.tvr"}, "b.tvr"},  // the last one counts
    };
    for (const auto& c : cases) {
        CommandLine cl = parse(c.args);
        EXPECT_EQ(cl.action, RunGame) << c.args[0] << cl.error;
        EXPECT_EQ(cl.watchFile, c.watch);
    }
    EXPECT_NE(commandLineHelp().find("--watch FILE.tvr"), std::string::npos);
}

TEST(CommandLine, MistakesAreReported) {
    // Scales 0, 5 and 12 are refused, while the table above accepts 2 to 4. "--windowed" and
    // "--scale2" show that a known option followed by extra letters does not match, and "--" is an
    // error here because an argument follows it.
    const std::vector<std::vector<const char*>> wrong = {
        {"--bogus"}, {"-x"},          {"stray"},      {"--scale"},     {"--scale", "0"}, {"--scale", "5"},
        {"--scale=12"}, {"--scale", "x"}, {"--data"},  {"--saves="},   {"--windowed"},   {"--", "more"},
        {"--scale2"}, {"--watch"}, {"--watch="},
    };
    for (const auto& args : wrong) {
        CommandLine cl = parse(args);
        EXPECT_EQ(cl.action, BadCommandLine) << args[0];
        EXPECT_FALSE(cl.error.empty()) << args[0];
    }
}

TEST(CommandLine, HelpTellsWhereFilesLive) {
    std::string help = commandLineHelp();
    for (const char* part : {"--window", "--fullscreen", "--scale N", "--data DIR", "--saves DIR", "--version",
                             "data/sd/", "$XDG_DATA_HOME/torvane/", "~/.local/share/torvane/",
                             "$XDG_CONFIG_HOME/torvane/options.txt", "share/torvane/"})
        EXPECT_NE(help.find(part), std::string::npos) << part;
    size_t start = 0;
    while (start < help.size()) {
        size_t end = help.find('\n', start);
        // A last line without a newline is measured up to the end of the text.
        if (end == std::string::npos) end = help.size();
        // The newline is not counted: in "ab\ncd" the lines span 0 to 2 and 3 to 5, and the next
        // start, 6, ends the loop.
        EXPECT_LE(end - start, 80u) << help.substr(start, end - start);
        start = end + 1;
    }
}

}  // namespace
