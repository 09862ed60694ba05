// Fuzz target: the story texts. The input holds the novel script
// (game/nv0.txt), the music room list (listen/listen.txt), the staff roll
// timing (roll/roll.txt) and a key script; the novel scene, the music room
// and the staff roll each run on them for a bounded number of frames.
#include <cstdint>

#include "fuzz/fuzz_files.h"
#include "story/music_room.h"
#include "story/novel.h"
#include "story/staff_roll.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const auto files = splitSections(data, size, 4);
    enterFreshGameDirectory();
    writeGameFile("data/res/game/nv0.txt", files[0]);
    writeGameFile("data/res/listen/listen.txt", files[1]);
    writeGameFile("data/res/roll/roll.txt", files[2]);
    startHeadlessGame(false);

    scriptFrames(files[3], 150);
    runNovelScene();
    scriptFrames(files[3], 90);
    runMusicRoom();
    scriptFrames(files[3], 150);
    runStaffRoll();
    // The scroll offset over the first frames of whatever the roll said.
    for (int32_t frames : {1, 7, 2200})
        for (int32_t j = 0; j < 3; ++j) staffRollScrollOffset(static_cast<int32_t>(size) - 5, frames, j);
    stopHeadlessGame();
    return 0;
}
