// Placeholder until the stage files are built.
#include "gameplay/stage_files.h"

// Do-nothing versions of the stage file calls: the loaders leave their arguments untouched, tokens
// read as empty and symbols as 0, and the start cell search reports none with column and row at
// -1.
BlockImageTable* blockImageTable;
StageSchedule* stageSchedule;
bool isTokenSeparator(uint8_t b) { return b == 0 || b == '\n' || b == '\r' || b == ' ' || b == ','; }
void readToken(int32_t, char* buffer, int32_t) { buffer[0] = 0; }
uint8_t readSymbol(int32_t) { return 0; }
void loadBlockImageTable(BlockImageTable&) {}
void loadBlockField(const char*, BlockField&) {}
bool findStartCell(BlockField&, int32_t& c, int32_t& r) { c = r = -1; return false; }
void loadStageSchedule(StageSchedule&, const char*) {}
void dispatchStageEvents(StageSchedule&) {}
void loadStage(int32_t) {}
