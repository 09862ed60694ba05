// The entry point: reads the command line, chooses where the game's files
// live, loads the options and runs the game; the process ends in
// shutdownGame.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "build_config.h"
#include "kit/kit.h"
#include "shell/board_client.h"
#include "shell/command_line.h"
#include "shell/game_places.h"
#include "shell/offered_replay.h"
#include "shell/options.h"
#include "shell/start_failure.h"
#include "shell/startup.h"

int main(int argc, char** argv) {
    CommandLine commandLine = parseCommandLine(argc, argv);
    switch (commandLine.action) {
        case ShowHelp:
            std::fputs(commandLineHelp().c_str(), stdout);
            return 0;
        case ShowVersion:
            std::printf("torvane %s\n", TORVANE_VERSION);
            return 0;
        case BadCommandLine:
            std::fprintf(stderr, "torvane: %s\n%sTry 'torvane --help' for more.\n", commandLine.error.c_str(),
                         commandLineUsage().c_str());
            return 2;
        case RunGame:
            break;
    }
    // The frame log opens first, so that its start line is the program's.
    const char* frameLog = commandLine.frameLog.empty() ? std::getenv("TORVANE_FRAME_LOG") : commandLine.frameLog.c_str();
    if (frameLog && frameLog[0] && OpenFrameLog(frameLog) != 0) {
        std::fprintf(stderr, "torvane: cannot write the frame log %s: %s\n", frameLog, std::strerror(errno));
        return 2;
    }
    GamePlaces places;
    setUpGamePlaces(commandLine, &places);
    setOptionsFile(places.optionsFile);
    loadOptions();
    setBoardAddressForRun(commandLine.board);
    if (!commandLine.watchFile.empty()) {
        std::string reason;
        if (!offerReplayFile(commandLine.watchFile.c_str(), reason)) {
            std::fprintf(stderr, "torvane: cannot watch %s: %s\n", commandLine.watchFile.c_str(), reason.c_str());
            return 2;
        }
    }
    overrideDisplayForThisRun(commandLine.windowed, commandLine.windowScale);
    runMainLoop();
}
