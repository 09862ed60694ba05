// Where the game's files live: portable and installed copies, the XDG
// variables (an unset or relative one falls back to the home folder), and
// --data / --saves replacing the choice.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "shell/game_places.h"

namespace {

// Runs tables of made-up installations through chooseGamePlaces and refusalOfPlaces, with a set of
// folder names standing in for the disk. Each round fills gameDataAt, builds fresh default inputs,
// lets the row's adjust change them, and then makes the choice. The set is shared because holds
// receives only a folder name, so it must be filled before the choice or the previous row's
// folders would answer.
std::set<std::string> gameDataAt;
// The match is on the exact text: "/usr/share/torvane" is found, but "/usr/bin/../share/torvane"
// would not be.
bool holds(const std::string& dir) { return gameDataAt.count(dir) != 0; }

PlaceInputs inputs() {
    PlaceInputs in;
    in.programDir = "/usr/bin";
    in.home = "/home/ann";
    // Relative to programDir: from /usr/bin it leads to /usr/share/torvane. installedDir below is
    // a different folder, so the expected resources show which of the two was found.
    in.installedFromBin = "../share/torvane";
    in.installedDir = "/usr/local/share/torvane";
    in.holdsGameData = holds;
    return in;
}

struct PlaceCase {
    const char* name;
    std::set<std::string> data;  // folders holding data/res.am
    // A plain function pointer, so a row's lambda cannot capture anything and has to spell out its
    // values.
    void (*adjust)(PlaceInputs&);
    bool portable;
    // Empty when no folder holds the data.
    const char* resources;
    const char* saves;
    const char* options;
};

TEST(GamePlaces, FollowTheRule) {
    const PlaceCase cases[] = {
        {"installed beside bin", {"/usr/share/torvane"}, [](PlaceInputs&) {}, false, "/usr/share/torvane",
         "/home/ann/.local/share/torvane", "/home/ann/.config/torvane/options.txt"},
        {"installed, XDG set", {"/usr/share/torvane"},
         [](PlaceInputs& in) {
             in.xdgDataHome = "/x/data";
             // The trailing slash is deliberate: the expected path has a single slash before
             // torvane, as it does for the value without one.
             in.xdgConfigHome = "/x/config/";
         },
         false, "/usr/share/torvane", "/x/data/torvane", "/x/config/torvane/options.txt"},
        {"relative XDG ignored", {"/usr/share/torvane"},
         [](PlaceInputs& in) {
             in.xdgDataHome = "data";
             in.xdgConfigHome = "./config";
         },
         false, "/usr/share/torvane", "/home/ann/.local/share/torvane", "/home/ann/.config/torvane/options.txt"},
        {"moved prefix found from bin", {"/opt/t/share/torvane"},
         [](PlaceInputs& in) { in.programDir = "/opt/t/bin"; }, false, "/opt/t/share/torvane",
         "/home/ann/.local/share/torvane", "/home/ann/.config/torvane/options.txt"},
        {"configured place as fallback", {"/usr/local/share/torvane"}, [](PlaceInputs&) {}, false,
         "/usr/local/share/torvane", "/home/ann/.local/share/torvane", "/home/ann/.config/torvane/options.txt"},
        {"nothing found", {}, [](PlaceInputs&) {}, false, "", "/home/ann/.local/share/torvane",
         "/home/ann/.config/torvane/options.txt"},
        {"portable copy", {"/games/torvane", "/usr/share/torvane"},
         [](PlaceInputs& in) { in.programDir = "/games/torvane"; }, true, "/games/torvane",
         "/games/torvane/data/sd", "/games/torvane/data/sd/options.txt"},
        {"portable copy ignores XDG", {"/games/torvane"},
         [](PlaceInputs& in) {
             // The program's own folder holds the data here, and that makes the copy portable.
             in.programDir = "/games/torvane";
             in.xdgDataHome = "/x/data";
             in.xdgConfigHome = "/x/config";
         },
         true, "/games/torvane", "/games/torvane/data/sd", "/games/torvane/data/sd/options.txt"},
        {"--saves on a portable copy", {"/games/torvane"},
         [](PlaceInputs& in) {
             in.programDir = "/games/torvane";
             // On a portable copy the options file follows the saves folder; on an installed one
             // it stays in the configuration folder, as the next row shows.
             in.savesDir = "/tmp/s";
         },
         true, "/games/torvane", "/tmp/s", "/tmp/s/options.txt"},
        {"--data and --saves installed", {"/usr/share/torvane"},
         [](PlaceInputs& in) {
             // /mod is not in the row's data set and is still chosen: a given folder is taken as
             // it is, and refusalOfPlaces reports one without data.
             in.dataDir = "/mod";
             in.savesDir = "/tmp/s";
         },
         false, "/mod", "/tmp/s", "/home/ann/.config/torvane/options.txt"},
        {"no home", {"/usr/share/torvane"}, [](PlaceInputs& in) { in.home.clear(); }, false, "/usr/share/torvane",
         "", ""},
        {"no home, XDG set", {"/usr/share/torvane"},
         [](PlaceInputs& in) {
             in.home.clear();
             in.xdgDataHome = "/d";
             in.xdgConfigHome = "/c";
         },
         false, "/usr/share/torvane", "/d/torvane", "/c/torvane/options.txt"},
    };
    for (const PlaceCase& c : cases) {
        gameDataAt = c.data;
        PlaceInputs in = inputs();
        c.adjust(in);
        GamePlaces places = chooseGamePlaces(in);
        EXPECT_EQ(places.portable, c.portable) << c.name;
        EXPECT_EQ(places.resourceDir, c.resources) << c.name;
        EXPECT_EQ(places.saveDir, c.saves) << c.name;
        EXPECT_EQ(places.optionsFile, c.options) << c.name;
    }
}

// Places that cannot be used are refused with the statuses of the README's
// table: no data set is 3 (naming where it was looked for), no home folder
// for the saves of an installed copy is 6; a copy with both is not refused.
TEST(GamePlaces, RefusedWithTheStatusOfTheTable) {
    struct Case {
        const char* name;
        std::set<std::string> data;
        void (*adjust)(PlaceInputs&);
        // 0 means the places are accepted.
        int32_t failure;
        const char* path;
    };
    const Case cases[] = {
        {"no data anywhere", {}, [](PlaceInputs&) {}, 3, "/usr/bin/data/res.am"},
        {"--data without data", {"/usr"}, [](PlaceInputs& in) { in.dataDir = "/opt/mine"; }, 3,
         "/opt/mine/data/res.am"},
        {"installed, no home", {"/usr/share/torvane"}, [](PlaceInputs& in) { in.home.clear(); }, 6, ""},
        {"installed, no home but XDG_DATA_HOME", {"/usr/share/torvane"},
         [](PlaceInputs& in) {
             in.home.clear();
             // Only the saves need a place: the options still have none here, and the copy is
             // accepted.
             in.xdgDataHome = "/var/ann";
         },
         0, ""},
        {"portable, no home", {"/usr/bin"}, [](PlaceInputs& in) { in.home.clear(); }, 0, ""},
        {"installed, no home but --saves", {"/usr/share/torvane"},
         [](PlaceInputs& in) {
             in.home.clear();
             in.savesDir = "/tmp/s";
         },
         0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        gameDataAt = c.data;
        PlaceInputs in = inputs();
        c.adjust(in);
        // The inputs are passed as well because resourceDir is empty when nothing was found, yet
        // the refusal must name a file, /usr/bin/data/res.am in the first row.
        const PlacesRefusal refusal = refusalOfPlaces(chooseGamePlaces(in), in);
        EXPECT_EQ(refusal.failure, c.failure);
        EXPECT_EQ(refusal.path, c.path);
        // Only this refusal must tell the player the way out; the rest of its wording is left
        // free.
        if (c.failure == 6) {
            EXPECT_NE(refusal.detail.find("set HOME or use --saves DIR"), std::string::npos);
        }
    }
    // The set outlives the test, so it is emptied to keep the last row's folders from answering
    // later.
    gameDataAt.clear();
}

}  // namespace
