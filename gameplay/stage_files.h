// Stage files: reading the block map, the block picture table and the spawn
// schedule, and running the schedule.
#pragma once

#include <cstdint>

#include "gameplay/play_state.h"

#include "spine/record_list.h"

struct BlockField;

struct BlockImageTable {
    int32_t imageKind[128];  // block picture kind 0..16, or -1
    int32_t entryCount;
};

constexpr int32_t kMaxEventParams = 32;
struct StageEvent {
    uint32_t frame;
    char code;
    int32_t paramCount;
    int32_t params[kMaxEventParams];
};

typedef void (*SpawnDispatcher)(char code, int32_t paramCount, const int32_t* params);
struct StageSchedule {
    RecordList* events;
    SpawnDispatcher dispatcher;
    uint32_t scheduleFrame;
};

void loadBlockImageTable(BlockImageTable& table);
void loadBlockField(const char* path, BlockField& field);
// Finds the first 's' in row-major order, replaces it by '.'; false if none.
bool findStartCell(BlockField& field, int32_t& col, int32_t& row);
void loadStageSchedule(StageSchedule& schedule, const char* path);
void dispatchStageEvents(StageSchedule& schedule);
