// The game's command line: what it asks for, read from argv, and the texts
// of --help and of the short usage a wrong option prints.
#pragma once

#include <string>

enum CommandAction { RunGame, ShowHelp, ShowVersion, BadCommandLine };

struct CommandLine {
    CommandAction action = RunGame;
    int windowed = -1;     // -1 as the options say, 0 full screen, 1 window
    int windowScale = 0;   // 0 as the options say, else 1..kMaxWindowScale
    std::string dataDir;   // --data, as given ("" when not given)
    std::string savesDir;  // --saves, as given
    std::string frameLog;  // --frame-log, as given
    std::string board;     // --board, the board's address for this run
    std::string watchFile; // --watch, a shareable replay (.tvr) to check and watch
    std::string error;     // what was wrong (BadCommandLine)
};

constexpr int kMaxWindowScale = 4;

CommandLine parseCommandLine(int argc, const char* const* argv);
// The full help (standard output) and the short usage (standard error).
std::string commandLineHelp();
std::string commandLineUsage();
