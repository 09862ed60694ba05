// The data set the archive benchmark compresses: the game's generated
// resources when they exist, else a generated mix of text, PNG and JPEG.
#pragma once

#include <string>
#include <vector>

struct CorpusFile {
    std::string name;
    std::string data;
    bool isText;
};

// Files of the first resource directory found (TORVANE_BENCH_DATA, the
// game directory's data/res, build/data-res), or the generated mix.
std::vector<CorpusFile> loadBenchCorpus(std::string* description);
