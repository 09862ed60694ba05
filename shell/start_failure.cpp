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
#include "shell/startup.h"

namespace {
const char* const kSaveFolder = "data/sd";
const char* const kConfigFile = "data/sd/cfg.am";

std::string messageText;

// The path as the player finds it: relative paths are taken from the game's
// directory, where the program runs.
std::string absolute(const char* path) {
    if (!path || !path[0]) return "";
    if (path[0] == '/') return path;
    char cwd[4096];
    if (!getcwd(cwd, sizeof cwd)) return path;
    std::string out = cwd;
    if (out.empty() || out.back() != '/') out += '/';
    return out + path;
}

bool isFolder(const char* path) {
    struct stat info;
    return stat(path, &info) == 0 && S_ISDIR(info.st_mode);
}

bool exists(const char* path) {
    struct stat info;
    return stat(path, &info) == 0;
}

bool sameFile(const char* a, const char* b) {
    struct stat x, y;
    return stat(a, &x) == 0 && stat(b, &y) == 0 && x.st_dev == y.st_dev && x.st_ino == y.st_ino;
}
}  // namespace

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
            if (sameFile(path, kConfigFile)) {
                text += "the configuration " + where + " cannot be used" + why +
                        ". Move it away (the game leaves it as it is) to start with the default joypad buttons.";
            } else {
                text += "the score table " + where + " cannot be used" + why +
                        ". Move it away (the game leaves it as it is) to start with an empty score table.";
            }
            break;
        case SaveFolderMissing:
            text += "the save folder " + where + " cannot be created" + why +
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
    endProgram(static_cast<int32_t>(failure), text.c_str());
}

void refuseKitStart() {
    if (KitInitFailure() == KitInitAnotherCopy) endProgram(0, nullptr);
    refuseStart(NoDisplay, "", KitInitError());
}

void refuseDataSet(bool markerFound) {
    if (markerFound) refuseStart(DataSetDamaged, "data/res/velto.vlt", "its marker does not match this program");
    if (exists("data/res.am")) refuseStart(DataSetDamaged, "data/res.am", "the marker data/res/velto.vlt cannot be read from it");
    if (isFolder("data/res")) refuseStart(DataSetMissing, "data/res/velto.vlt", "");
    refuseStart(DataSetMissing, "data/res.am", "and there is no data/res folder either");
}

void refuseDamagedSave(const char* path) {
    FILE* file = std::fopen(path, "rb");
    if (!file) refuseStart(SaveFileDamaged, path, std::strerror(errno));
    std::fclose(file);
    refuseStart(SaveFileDamaged, path, "it fails its check");
}

void ensureSaveFolder() {
    for (const char* folder : {"data", kSaveFolder}) {
        if (isFolder(folder)) continue;
        if (mkdir(folder, 0777) != 0 && !isFolder(folder)) {
            const char* why = errno == EEXIST ? "a file of that name is in the way" : std::strerror(errno);
            refuseStart(SaveFolderMissing, kSaveFolder, why);
        }
    }
}
