// datagen SOURCE_DIR OUTPUT_DIR [pictures|sounds|stages|icons]...: generates
// the game's resources. With no part named, every part of data/res is
// generated; the desktop icons only when "icons" is named.
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "tools/datagen/datagen.h"

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: datagen SOURCE_DIR OUTPUT_DIR [pictures|sounds|stages|icons]...\n");
        return 2;
    }
    DatagenPaths paths{argv[1], argv[2]};
    std::filesystem::create_directories(paths.output);
    auto wanted = [&](const char* part) {
        if (argc == 3) return std::strcmp(part, "icons") != 0;
        for (int i = 3; i < argc; ++i)
            if (!std::strcmp(argv[i], part)) return true;
        return false;
    };
    int status = 0;
    if (wanted("pictures") && generatePictures(paths) != 0) status = 1;
    if (wanted("sounds") && generateSounds(paths) != 0) status = 1;
    if (wanted("stages") && generateStageFiles(paths) != 0) status = 1;
    if (wanted("icons") && generateIcons(paths) != 0) status = 1;
    return status;
}
