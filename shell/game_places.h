// Where the game's files live: its resources, its saves and its options file,
// chosen once at start from where the executable is, the XDG variables and
// the command line.
#pragma once

#include <cstdint>
#include <string>

struct CommandLine;

struct PlaceInputs {
    std::string programDir;        // the executable's folder (absolute)
    std::string dataDir;           // --data, absolute, or ""
    std::string savesDir;          // --saves, absolute, or ""
    std::string xdgDataHome;       // the variables as set ("" when unset)
    std::string xdgConfigHome;
    std::string home;              // $HOME, or the account's home folder
    std::string installedFromBin;  // the installed resources relative to bin/
    std::string installedDir;      // the same, absolute, as configured
    bool (*holdsGameData)(const std::string& dir) = nullptr;  // dir/data/res.am or dir/data/res/
};

struct GamePlaces {
    bool portable = false;     // resources beside the executable
    std::string resourceDir;   // the folder that holds data/ ("" when none was found)
    std::string saveDir;       // where "data/sd/" names go
    std::string optionsFile;   // the options text file
};

// The rule: a portable copy (data/res.am or data/res/ beside the executable)
// reads its resources there and keeps saves and options in its own
// data/sd/; an installed copy reads PREFIX/share/torvane/ and keeps saves in
// $XDG_DATA_HOME/torvane/ and options in $XDG_CONFIG_HOME/torvane/. --data
// and --saves replace the resource and the save folder.
GamePlaces chooseGamePlaces(const PlaceInputs& in);

// True when dir holds the packed resources data/res.am or a data/res/ tree.
bool folderHoldsGameData(const std::string& dir);

// Why chosen places cannot be used, in the terms of a refused start: no
// data set in the resource folder (DataSetMissing) or no folder to keep the
// saves in (SaveFolderMissing, when there is no home folder). The path and
// detail are those the refusal names.
struct PlacesRefusal {
    int32_t failure = 0;  // a StartFailure, 0 when the places can be used
    std::string path, detail;
};
PlacesRefusal refusalOfPlaces(const GamePlaces& places, const PlaceInputs& in);

// Fills the inputs from the running program and its environment, chooses,
// and hands the choice to the resource layer and the save folder. When the
// places cannot be used the start is refused like every other refused start
// (refuseStart: one line, a message box, the README's status); it does not
// return then.
void setUpGamePlaces(const CommandLine& commandLine, GamePlaces* chosen);
