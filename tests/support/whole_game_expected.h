// What the whole-game replay must play back to, as record_whole_game wrote it
// beside the replay in whole_game.txt: the replay's record count
// ("records=N") and the line `torvane-tool replay` prints for it
// ("frames=F score=S stage=T outcome=O"). Read by the tests and benchmarks
// that play that replay.
#pragma once

#include <cstdint>
#include <string>

struct WholeGameExpected {
    bool ok = false;     // both lines were there and read whole
    std::string file;    // the text file read
    std::string replay;  // the replay beside it, whole_game.am
    int32_t records = -1;
    std::string line;  // the tool's line, as it stands in the file
    uint32_t frames = 0;
    int32_t score = -1;
    int32_t stage = -1;
    std::string outcome;
};

// Reads DIR/whole_game.txt.
WholeGameExpected readWholeGameExpected(const std::string& dir);
// The committed one: tests/whole_game under $TORVANE_SOURCE_DIR (which
// ctest sets), or under the current directory without it.
WholeGameExpected wholeGameExpected();
