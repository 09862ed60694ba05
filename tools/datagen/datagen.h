// datagen: turns the sources under data-src/ into the game's data/res tree.
// Every generator writes deterministically (same bytes on every run).
#pragma once

#include <string>

struct DatagenPaths {
    std::string source;  // the data-src directory
    std::string output;  // the data/res directory to fill
};

// Pictures: every PNG and JPEG of the game, text cells included.
int generatePictures(const DatagenPaths& paths);
// Music and sound effects (Ogg Vorbis from our own synthesizer).
int generateSounds(const DatagenPaths& paths);
// Stage maps, schedules, the block table, and the data marker.
int generateStageFiles(const DatagenPaths& paths);
// The desktop icons, <size>.png for the usual sizes (not part of data/res:
// made only when asked for by name).
int generateIcons(const DatagenPaths& paths);
