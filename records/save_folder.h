// Where the save files live on disk. The game names every save file
// "data/sd/<name>" (kSaveFolder); once a save folder is chosen, that prefix
// stands for the chosen folder. Without one the names stay relative to the
// current directory.
#pragma once

#include <string>

// directory: an absolute folder, or nullptr / "" for "data/sd/" under the
// current directory.
void setSaveFolder(const char* directory);
const std::string& saveFolder();

// The path to open for a save file's name. A name under "data/sd/" must be a
// plain file name there (no "/", not "." or ".."): any other gives "", which
// opens nothing. Names outside "data/sd/" (a tool's own file) are kept.
std::string saveFileOnDisk(const char* name);

// Shareable replay files the game saves go into a folder of their own beside
// the saves: "shared/" in the save folder.
constexpr const char* kSharedFolderName = "shared";
// The path on disk of a file in that folder; "" when the name is not a plain
// file name (no "/", not "." or "..").
std::string sharedFileOnDisk(const char* fileName);
// A path on disk as the player can find it: a relative path is made
// absolute from the current directory.
std::string absolutePath(const std::string& path);
