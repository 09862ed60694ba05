// Stage files as datagen reads them back: the block map and the spawn
// schedule in the game's token format, and the checks run on them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct StageMap {
    int reserved = 0, width = 0, height = 0;
    std::vector<char> cells;  // row-major
    char at(int col, int row) const {  // edge cells repeat outside the field
        col = col < 0 ? 0 : (col >= width ? width - 1 : col);
        row = row < 0 ? 0 : (row >= height ? height - 1 : row);
        return cells[static_cast<size_t>(row) * width + col];
    }
};

struct StageEventRow {
    uint32_t frame = 0;
    char code = 0;
    std::vector<int32_t> params;
};

// Readers following the game's rules (separators NUL LF CR space comma).
bool readStageMap(const std::string& path, StageMap& map);
bool readStageSchedule(const std::string& path, std::vector<StageEventRow>& events);

bool isWallCell(char c);

// Checks every generated stage of dataDir ("data/res"): sizes, codes, event
// order, the stage flow, the boss arenas, and that the scrolling view always
// leaves the player a reachable free place. Prints a summary; false on faults.
bool checkStages(const std::string& dataDir);
