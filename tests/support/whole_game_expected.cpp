// Reads whole_game.txt, the whole-game replay's expected record count and
// outcome line; see whole_game_expected.h.
#include "tests/support/whole_game_expected.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>

namespace {
// Whether the text is wholly "records=N" with N > 0.
bool readRecords(const std::string& text, int32_t* records) {
    int used = -1;
    return std::sscanf(text.c_str(), "records=%d%n", records, &used) == 1 && used == int(text.size()) &&
           *records > 0;
}

// Whether the text is wholly "frames=F score=S stage=T outcome=O", O a word.
bool readOutcomeLine(const std::string& text, WholeGameExpected* e) {
    char outcome[32] = {};
    int used = -1;
    if (std::sscanf(text.c_str(), "frames=%u score=%d stage=%d outcome=%31[a-z]%n", &e->frames, &e->score,
                    &e->stage, outcome, &used) != 4 ||
        used != int(text.size()))
        return false;
    e->outcome = outcome;
    return true;
}
}  // namespace

WholeGameExpected readWholeGameExpected(const std::string& dir) {
    WholeGameExpected e;
    e.file = dir + "/whole_game.txt";
    e.replay = dir + "/whole_game.am";
    std::ifstream in(e.file);
    std::string first;
    if (!std::getline(in, first) || !std::getline(in, e.line)) return e;
    e.ok = readRecords(first, &e.records) && readOutcomeLine(e.line, &e);
    return e;
}

WholeGameExpected wholeGameExpected() {
    const char* source = std::getenv("TORVANE_SOURCE_DIR");
    return readWholeGameExpected(std::string(source ? source : ".") + "/tests/whole_game");
}
