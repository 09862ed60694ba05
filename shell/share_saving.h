// Saving a replay as a shareable file from the game's own screens (the
// replay screen, the practice screen): the replay is played once on the
// running game, unseen, and the file is written into the shared folder
// beside the saves (records/save_folder.h) through a temporary file and a
// rename, or, in the browser, handed to the page.
#pragma once

#include <cstdint>
#include <string>

struct ShareSaving {
    enum Kind : int32_t {
        Saved,       // written at `path`
        NotMade,     // the replay could not be read or played through (`reason`)
        NotWritten,  // the file could not be written at `path` (`reason`)
        GivenToPage, // the browser's page took it (a link), nothing written
    };
    Kind kind = NotMade;
    std::string path;    // on disk, absolute
    std::string reason;
};

// The file's name: the game's date text and its score, and for a practice
// game its start stage ("2026_12_16_05_03_59-2190.tvr",
// "2026_12_16_05_03_59-840-practice3.tvr"). Nothing the player types goes
// into it.
std::string sharedFileName(const char* dateText, int32_t score, int32_t startStage, bool takenOver = false);

// Makes the shareable file of a replay file and saves it. startStage: -1
// for a game from the title, else the stage a practice game began at;
// gameSpeed: the percent it was played at.
ShareSaving saveReplayAsShared(const char* replayFile, int32_t recordCount, const char* dateText,
                               int32_t startStage, int32_t gameSpeed, uint32_t takeOverFrame = 0);

// The share key: RIGHT (the player's own right key, or the pad's right)
// went down this frame. Menus use up and down, so right is free on the
// screens that offer it.
bool shareKeyPressed();
