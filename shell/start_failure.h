// Start-up failures that speak: when the game cannot start (no window, a
// missing or foreign data set, a damaged save file, no save folder) the
// player is told what is wrong, where, and what to do, and the program ends
// with a status of its own. A second copy is not a failure: it ends quietly.
#pragma once

#include <cstdint>
#include <string>

// Exit statuses, one per kind of refused start (listed in the README).
enum StartFailure : int32_t {
    NoDisplay = 2,        // the window or the window system could not be opened
    DataSetMissing = 3,   // neither data/res.am nor data/res/ (or its marker)
    DataSetDamaged = 4,   // the archive is damaged or the marker is not ours
    SaveFileDamaged = 5,  // data/sd/sd.am or data/sd/cfg.am fails its check
    SaveFolderMissing = 6,  // data/sd/ cannot be created
};

// The line the player is shown for a failure; path is the file or folder
// concerned (made absolute), detail an extra reason (may be empty).
const char* startFailureText(StartFailure failure, const char* path, const char* detail);

// Shows startFailureText, releases what the shell holds and ends the
// program with the failure's status.
[[noreturn]] void refuseStart(StartFailure failure, const char* path, const char* detail);

// After InitKit failed: a second copy ends quietly with status 0, anything
// else is refused as NoDisplay.
[[noreturn]] void refuseKitStart();

// The marker check failed: tells a missing data set from a damaged or
// foreign one (markerFound: the marker opened but its value is wrong).
[[noreturn]] void refuseDataSet(bool markerFound);

// A save file read at start-up is damaged or cannot be read. The file is
// left exactly as it is.
[[noreturn]] void refuseDamagedSave(const char* path);

// The folder that holds data/ (the resource root), so messages name the
// files where they really are.
void setStartFailureResourceFolder(const std::string& folder);
// Creates the save folder (and the folders above it) when missing; refuses the start when it
// cannot be created or something that is not a folder is in the way.
void ensureSaveFolder();
