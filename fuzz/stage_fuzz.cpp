// Fuzz target: the token reader and the stage files. The input holds the
// block table, stage 0's map and schedule, stage 1's map and schedule and a
// key script. The token reader reads the map with small and odd buffer
// sizes; the three loaders read their files; then a real game plays the
// stages for a bounded number of frames (spawning what the schedule says).
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "fuzz/fuzz_files.h"
#include "gameplay/block_field.h"
#include "gameplay/play_loop.h"
#include "gameplay/stage_files.h"
#include "kit/kit.h"
#include "spine/record_list.h"
#include "spine/token_reader.h"

namespace {
int32_t dispatched;
void countEvent(char, int32_t paramCount, const int32_t* params) {
    dispatched += paramCount > 0 ? params[paramCount - 1] & 1 : 1;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const auto files = splitSections(data, size, 6);
    enterFreshGameDirectory();
    writeGameFile("data/res/game/blocktable.txt", files[0]);
    writeGameFile("data/res/game/stage0.txt", files[1]);
    writeGameFile("data/res/game/stagee0.txt", files[2]);
    writeGameFile("data/res/game/stage1.txt", files[3]);
    writeGameFile("data/res/game/stagee1.txt", files[4]);
    startHeadlessGame(false);

    for (int32_t bufferSize : {1, 2, 7, 32}) {
        int32_t stream = OpenStream("data/res/game/stage0.txt");
        char token[32];
        for (int i = 0; i < 4096 && stream && !StreamAtEnd(stream); ++i) {
            readToken(stream, token, bufferSize);
            if (!std::memchr(token, 0, static_cast<size_t>(bufferSize))) abort();  // terminated inside its buffer
            readSymbol(stream);
        }
        if (stream) CloseStream(stream);
    }

    BlockImageTable table;
    loadBlockImageTable(table);
    BlockField field{};
    loadBlockField("data/res/game/stage0.txt", field);
    int32_t col, row;
    findStartCell(field, col, row);
    if (field.cells) KitFree(field.cells);

    StageSchedule schedule{};
    loadStageSchedule(schedule, "data/res/game/stagee0.txt");
    schedule.dispatcher = countEvent;
    for (int i = 0; i < 200; ++i) dispatchStageEvents(schedule);
    deleteRecordList(schedule.events);

    scriptFrames(files[5], 240);
    runGame();
    stopHeadlessGame();
    return 0;
}
