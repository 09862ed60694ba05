// The stage files: block map, block picture table and spawn schedule loaders,
// the per-frame dispatch of due spawn events.
#include "gameplay/stage_files.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "actors/spawn_dispatch.h"
#include "gameplay/block_field.h"
#include "kit/kit.h"
#include "spine/record_list.h"
#include "spine/token_reader.h"


namespace {
constexpr int32_t kTokenSize = 32;
// The largest block map we accept (cells). Real stages hold a few thousand;
// anything beyond this is damaged data and loads as an empty field.
constexpr int64_t kMaxFieldCells = int64_t{1} << 24;

int32_t readInt(int32_t stream) {
    char token[kTokenSize];
    readToken(stream, token, kTokenSize);
    return std::atoi(token);
}

// trunc(single(d) * single(scale)), formed exactly and clamped into int32.
int32_t scaledFrames(double delta, int32_t scale) {
    double product = static_cast<double>(static_cast<float>(delta)) *
                     static_cast<double>(static_cast<float>(scale));
    if (std::isnan(product)) return 0;
    if (product >= 2147483647.0) return 2147483647;
    if (product <= -2147483648.0) return INT32_MIN;
    return static_cast<int32_t>(product);
}
}  // namespace

void loadBlockImageTable(BlockImageTable& table) {
    table.entryCount = 0;
    for (int32_t& kind : table.imageKind) kind = -1;
    int32_t stream = OpenStream("data/res/game/blocktable.txt");
    int32_t n = readInt(stream);
    char token[kTokenSize];
    for (int32_t i = 0; i < n; ++i) {
        if (stream == 0 || StreamAtEnd(stream)) {
            // Every entry past the end reads as character 0 with kind 0.
            table.imageKind[0] = 0;
            table.entryCount += n - i;
            break;
        }
        uint8_t c = readSymbol(stream);
        readToken(stream, token, kTokenSize);
        int32_t v = std::atoi(token);
        if (c < 128) table.imageKind[c] = v;
        table.entryCount += 1;
    }
    if (stream) CloseStream(stream);
}

void loadBlockField(const char* path, BlockField& field) {
    if (field.cells) KitFree(field.cells);
    field.cells = nullptr;
    field.width = field.height = 0;
    int32_t stream = OpenStream(path);
    field.reserved = readInt(stream);
    int32_t width = readInt(stream);
    int32_t height = readInt(stream);
    int64_t count = int64_t{width} * int64_t{height};
    // Every cell takes at least one byte of the file: a map whose size line
    // promises more than the file holds is damaged, and loads as no field.
    const int64_t fileBytes = stream ? StreamSize(stream) : 0;
    if (width > 0 && height > 0 && count <= kMaxFieldCells && count <= fileBytes) {
        auto* cells = static_cast<uint8_t*>(KitAlloc(static_cast<size_t>(count)));
        if (cells) {
            for (int64_t i = 0; i < count; ++i) {
                if (stream == 0 || StreamAtEnd(stream)) {
                    std::memset(cells + i, 0, static_cast<size_t>(count - i));
                    break;
                }
                cells[i] = readSymbol(stream);
            }
            field.cells = cells;
            field.width = width;
            field.height = height;
        }
    }
    if (stream) CloseStream(stream);
}

bool findStartCell(BlockField& field, int32_t& col, int32_t& row) {
    col = row = -1;
    if (!field.cells) return false;
    for (int32_t r = 0; r < field.height; ++r) {
        for (int32_t c = 0; c < field.width; ++c) {
            uint8_t& cell = field.cells[static_cast<size_t>(r) * field.width + c];
            if (cell == 's') {
                cell = '.';
                col = c;
                row = r;
                return true;
            }
        }
    }
    return false;
}

void loadStageSchedule(StageSchedule& schedule, const char* path) {
    if (schedule.events) {
        clearList(*schedule.events);
    } else {
        schedule.events = newRecordList();
    }
    schedule.dispatcher = dispatchSpawnCode;
    schedule.scheduleFrame = 0;

    int32_t stream = OpenStream(path);
    int32_t n = readInt(stream);
    int32_t scale = readInt(stream);
    // The running sum of the deltas; a negative delta can bring an event
    // forward, but never before frame 0 (a wrapped sum would block this
    // event and every later one).
    int64_t frame = 0;
    char token[kTokenSize];
    for (int32_t i = 0; i < n; ++i) {
        // Past the end every further event would be an empty no-op; a count
        // far beyond the file must not allocate or loop for nothing.
        if (stream == 0 || StreamAtEnd(stream)) break;
        readToken(stream, token, kTokenSize);
        frame += scaledFrames(std::atof(token), scale);
        if (frame < 0) frame = 0;
        if (frame > INT32_MAX) frame = INT32_MAX;
        StageEvent event{};
        event.frame = static_cast<uint32_t>(frame);
        event.code = static_cast<char>(readSymbol(stream));
        event.paramCount = 0;
        for (;;) {
            readToken(stream, token, kTokenSize);
            if (token[0] == 0 || token[0] == 'e') break;  // end of stream, or e/end
            int32_t value = std::atoi(token);
            if (event.paramCount < kMaxEventParams) event.params[event.paramCount++] = value;
        }
        int32_t size = static_cast<int32_t>(offsetof(StageEvent, params) +
                                            sizeof(int32_t) * static_cast<size_t>(event.paramCount));
        appendRecord(*schedule.events, size, &event);
    }
    if (stream) CloseStream(stream);
}

void dispatchStageEvents(StageSchedule& schedule) {
    RecordList* events = schedule.events;
    while (events && events->head) {
        RecordNode* node = events->head;
        StageEvent event{};
        std::memcpy(&event, node->data, static_cast<size_t>(node->size));
        if (event.frame > schedule.scheduleFrame) break;
        // The event leaves the list before its spawn runs, so nothing the
        // dispatcher does can leave a dangling node behind.
        events->forward = true;
        removeRecord(*events, node);
        int32_t params[kMaxEventParams] = {};
        std::memcpy(params, event.params, sizeof(int32_t) * static_cast<size_t>(event.paramCount));
        if (schedule.dispatcher) schedule.dispatcher(event.code, event.paramCount, params);
    }
    schedule.scheduleFrame += 1;
}
