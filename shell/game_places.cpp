// Choosing where the game's files live and handing the choice on: the
// resource root to the kit, the save folder to the save files, the options
// file to the options.
#include "shell/game_places.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include "build_config.h"
#include "kit/kit.h"
#include "records/save_folder.h"
#include "shell/start_failure.h"
#include "shell/command_line.h"

namespace {
// Works out three locations from plain inputs and passes them on. setUpGamePlaces gathers the
// inputs, chooseGamePlaces turns them into a choice, and refusalOfPlaces judges that choice before
// anything receives it. The last two touch the disk only through the holdsGameData pointer, so the
// rules can run on made-up inputs. An empty string stands for "not given" or "not found"
// throughout.
std::string joined(const std::string& dir, const std::string& rest) {
    if (dir.empty()) return rest;
    std::string out = dir;
    if (out.back() != '/') out += '/';
    return std::filesystem::path(out + rest).lexically_normal().string();
}

// An XDG base directory counts only when absolute.
std::string xdgBase(const std::string& variable, const std::string& home, const char* fallback) {
    if (!variable.empty() && variable[0] == '/') return variable;
    if (home.empty()) return std::string();
    return joined(home, fallback);
}

std::string environment(const char* name) {
    const char* value = std::getenv(name);
    // Unset and set-but-empty look the same to the callers.
    return value ? value : "";
}

std::string homeFolder() {
    std::string home = environment("HOME");
    if (!home.empty()) return home;
    if (passwd* account = getpwuid(getuid()); account && account->pw_dir) return account->pw_dir;
    return std::string();
}

// An empty path stays empty, because resolving it would turn "option not given" into the current
// folder. If the current folder cannot be read, the path is kept as typed.
std::string absolute(const std::string& path) {
    if (path.empty() || path[0] == '/') return path;
    std::error_code error;
    std::filesystem::path full = std::filesystem::absolute(path, error);
    return error ? path : full.lexically_normal().string();
}
}  // namespace

bool folderHoldsGameData(const std::string& dir) {
    struct stat info;
    // stat follows symbolic links, so a link to the packed file or to the folder counts as well.
    if (stat(joined(dir, "data/res.am").c_str(), &info) == 0 && S_ISREG(info.st_mode)) return true;
    return stat(joined(dir, "data/res").c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

GamePlaces chooseGamePlaces(const PlaceInputs& in) {
    GamePlaces places;
    auto holds = [&](const std::string& dir) { return !dir.empty() && in.holdsGameData && in.holdsGameData(dir); };
    // Tested even when --data is given: that option moves the resources alone, and a portable copy
    // still keeps its saves beside the program.
    places.portable = holds(in.programDir);
    if (!in.dataDir.empty()) {
        // Taken without a look at the disk; refusalOfPlaces does that, so a wrong --data is
        // refused and not quietly replaced by another folder.
        places.resourceDir = in.dataDir;
    } else if (places.portable) {
        places.resourceDir = in.programDir;
    } else if (std::string beside = joined(in.programDir, in.installedFromBin); holds(beside)) {
        places.resourceDir = beside;
    } else if (holds(in.installedDir)) {
        places.resourceDir = in.installedDir;
    }
    if (places.portable) {
        places.saveDir = in.savesDir.empty() ? joined(in.programDir, "data/sd") : in.savesDir;
        // The options follow the save folder here, so --saves /tmp/s gives /tmp/s/options.txt. In
        // the installed case below, --saves leaves the options file where it was.
        places.optionsFile = joined(places.saveDir, "options.txt");
    } else {
        std::string data = xdgBase(in.xdgDataHome, in.home, ".local/share");
        std::string config = xdgBase(in.xdgConfigHome, in.home, ".config");
        // Without the test for an empty base, joined would return the bare relative name
        // "torvane", and the saves would land in the current folder.
        places.saveDir = !in.savesDir.empty() ? in.savesDir : data.empty() ? std::string() : joined(data, "torvane");
        places.optionsFile = config.empty() ? std::string() : joined(config, "torvane/options.txt");
    }
    return places;
}

PlacesRefusal refusalOfPlaces(const GamePlaces& places, const PlaceInputs& in) {
    PlacesRefusal refusal;
    const bool found = !places.resourceDir.empty() && in.holdsGameData && in.holdsGameData(places.resourceDir);
    if (!found && !in.dataDir.empty()) {
        refusal = {DataSetMissing, joined(in.dataDir, "data/res.am"), "and there is no data/res folder either"};
    } else if (!found) {
        refusal = {DataSetMissing, joined(in.programDir, "data/res.am"),
                   "nor " + joined(joined(in.programDir, in.installedFromBin), "data/res.am") +
                       ", and no data/res folder either; see torvane --help"};
    } else if (places.saveDir.empty()) {
        // An empty optionsFile alone is no refusal: loadOptions then keeps the defaults.
        refusal = {SaveFolderMissing, "", "there is no home folder to keep it in: set HOME or use --saves DIR"};
    }
    return refusal;
}

void setUpGamePlaces(const CommandLine& commandLine, GamePlaces* chosen) {
    PlaceInputs in;
    char programDir[4096];
    // On failure programDir stays empty, which rules out a portable copy.
    if (GetProgramDirectory(programDir, sizeof programDir) == 0) in.programDir = programDir;
    in.dataDir = absolute(commandLine.dataDir);
    in.savesDir = absolute(commandLine.savesDir);
    in.xdgDataHome = environment("XDG_DATA_HOME");
    in.xdgConfigHome = environment("XDG_CONFIG_HOME");
    in.home = homeFolder();
    in.installedFromBin = TORVANE_DATA_FROM_BIN;
    in.installedDir = TORVANE_INSTALLED_DATA_DIR;
    in.holdsGameData = folderHoldsGameData;
    GamePlaces places = chooseGamePlaces(in);
    const PlacesRefusal refusal = refusalOfPlaces(places, in);
    if (refusal.failure != 0)
        refuseStart(static_cast<StartFailure>(refusal.failure), refusal.path.c_str(), refusal.detail.c_str());
    // Reached only with usable places, since refuseStart does not return.
    SetResourceRoot(places.resourceDir.c_str());
    setStartFailureResourceFolder(places.resourceDir);
    setSaveFolder(places.saveDir.c_str());
    if (chosen) *chosen = places;
}
