// The messages and exit statuses of a refused start, and the checks that
// tell one failure from another (see start_failure.h).
#include "shell/start_failure.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include <sys/stat.h>
#include <unistd.h>

#include "kit/kit.h"
#include "records/save_folder.h"
#include "shell/startup.h"

namespace {
// Turns a reason the game cannot start into a sentence for the player and ends the program with
// the matching status. The refuse functions choose a failure, a path and a detail; refuseStart has
// the text made from them and passes it to endProgramWith, which does not return. Paths go through
// onDisk, so the checks here look at the same place the message names. ensureSaveFolder differs in
// that it returns when the folder is there or could be made.
const char* const kConfigFile = "data/sd/cfg.am";

// Holds the last text made, so the pointer startFailureText returns stays valid until the next
// call replaces it.
std::string messageText;
std::string resourceFolder;  // the folder that holds data/ ("" for the current one)

// Where a name the game uses lies on disk: "data/sd/..." in the save folder,
// any other "data/..." under the resource folder.
std::string onDisk(const char* path) {
    const std::string name = path ? path : "";
    if (name == "data/sd" || name == "data/sd/") return saveFolder().empty() ? "data/sd" : saveFolder();
    if (name.rfind("data/sd/", 0) == 0) return saveFileOnDisk(path);
    // With the resource folder "/opt/game", "data/res.am" becomes "/opt/game/data/res.am". Save
    // names have already returned above, so they do not land under it.
    if (name.rfind("data/", 0) == 0 && !resourceFolder.empty()) return resourceFolder + "/" + name;
    return name;
}

// The path as the player finds it, made absolute.
std::string absolute(const char* name) {
    const std::string disk = onDisk(name);
    const char* path = disk.c_str();
    if (!path[0]) return "";
    if (path[0] == '/') return path;
    char cwd[4096];
    // Without a current directory to put in front, the message still shows the relative path.
    if (!getcwd(cwd, sizeof cwd)) return path;
    std::string out = cwd;
    if (out.empty() || out.back() != '/') out += '/';
    return out + path;
}

bool isFolder(const char* name) {
    struct stat info;
    return stat(onDisk(name).c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool exists(const char* name) {
    struct stat info;
    return stat(onDisk(name).c_str(), &info) == 0;
}
}  // namespace

void setStartFailureResourceFolder(const std::string& folder) { resourceFolder = folder; }

const char* startFailureText(StartFailure failure, const char* path, const char* detail) {
    const std::string where = absolute(path);
    const std::string why = detail && detail[0] ? std::string(" (") + detail + ")" : std::string();
    std::string text = "Torvane cannot start: ";
    switch (failure) {
        case NoDisplay:
            text += "no window could be opened" + why +
                    ". Start it from a desktop session with a working display.";
            break;
        case DataSetMissing:
            text += "its data set is missing: " + where + why +
                    ". Reinstall the game, or put its data folder back next to the program.";
            break;
        case DataSetDamaged:
            text += "the data set " + where + " is damaged or belongs to another version of the game" + why +
                    ". Reinstall the data that came with this version.";
            break;
        case SaveFileDamaged:
            // Both save files share one failure and exit status; the path alone decides whether
            // the advice speaks of joypad buttons or of the score table.
            if (path && std::strcmp(path, kConfigFile) == 0) {
                text += "the configuration " + where + " cannot be used" + why +
                        ". Move it away (the game leaves it as it is) to start with the default joypad buttons.";
            } else {
                text += "the score table " + where + " cannot be used" + why +
                        ". Move it away (the game leaves it as it is) to start with an empty score table.";
            }
            break;
        case SaveFolderMissing:
            text += "the save folder" + (where.empty() ? std::string() : " " + where) + " cannot be created" + why +
                    ". Make the game's folder writable, or move away what is in the way.";
            break;
    }
    messageText = text;
    return messageText.c_str();
}

void refuseStart(StartFailure failure, const char* path, const char* detail) {
    // The text is made before the kit ends (the path is taken from the game's
    // directory) and shown after, so no full-screen window hides the box.
    std::string text = startFailureText(failure, path, detail);
    endProgramWith(static_cast<int32_t>(failure), text.c_str());
}

void refuseKitStart() {
    if (KitInitFailure() == KitInitAnotherCopy) endProgramWith(0, nullptr);
    refuseStart(NoDisplay, "", KitInitError());
}

// refuseStart does not return, so each test runs when those above it did not hold: a marker with a
// wrong value, then an archive without a readable marker, then a data folder without one, then
// neither.
void refuseDataSet(bool markerFound) {
    if (markerFound) refuseStart(DataSetDamaged, "data/res/velto.vlt", "its marker does not match this program");
    if (exists("data/res.am")) refuseStart(DataSetDamaged, "data/res.am", "the marker data/res/velto.vlt cannot be read from it");
    if (isFolder("data/res")) refuseStart(DataSetMissing, "data/res/velto.vlt", "");
    refuseStart(DataSetMissing, "data/res.am", "and there is no data/res folder either");
}

// Opens the file again, for reading, just to tell a file that cannot be opened from one that opens
// but was rejected.
void refuseDamagedSave(const char* path) {
    FILE* file = std::fopen(onDisk(path).c_str(), "rb");
    if (!file) refuseStart(SaveFileDamaged, path, std::strerror(errno));
    std::fclose(file);
    refuseStart(SaveFileDamaged, path, "it fails its check");
}

void ensureSaveFolder() {
    // The save folder and every missing folder above it.
    const std::string folder = onDisk("data/sd");
    // Tries each prefix that ends at a '/' or at the end of the path, parents first because mkdir
    // makes one level: "/home/a/sd" gives "/home", "/home/a" and "/home/a/sd". Starting at 1 skips
    // the empty prefix before a leading '/'.
    for (size_t end = 1; end <= folder.size(); ++end) {
        if (end < folder.size() && folder[end] != '/') continue;
        const std::string part = folder.substr(0, end);
        struct stat info;
        if (stat(part.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) continue;
        // A failed mkdir is accepted if the folder is there by now, as when another process made
        // it between the two calls.
        if (mkdir(part.c_str(), 0777) != 0 && !(stat(part.c_str(), &info) == 0 && S_ISDIR(info.st_mode))) {
            const char* why = errno == EEXIST ? "a file of that name is in the way" : std::strerror(errno);
            refuseStart(SaveFolderMissing, "data/sd", why);
        }
    }
}
