// The kit's clock, date and random numbers: the millisecond clock and sleep
// the frame pacing runs on, the local date, the MT19937 generator, and the
// frame log that measures the frames. Part of kit/kit.h.
#pragma once

#include <cstdint>

struct KitDateTime {
    int32_t year, month, day, hour, minute, second;
};
int32_t GetLocalDateTime(KitDateTime* out);
int32_t RandomUpTo(int32_t n);  // MT19937, high 32 bits of output * (n + 1)
int32_t SeedRandom(int32_t seed);

// The timer calls the frame pacing was written against. timeBeginPeriod and
// timeEndPeriod ask for the timer's precision and change nothing here (see
// settings.cpp); timeGetTime is a monotonic millisecond clock; SleepEx waits
// ms milliseconds (the headless kit's virtual clock moves on at once, the
// browser's page runs meanwhile) and returns 0.
uint32_t timeBeginPeriod(uint32_t ms);
uint32_t timeEndPeriod(uint32_t ms);
uint32_t timeGetTime();
uint32_t SleepEx(uint32_t ms);

// Frame log.
// A text file with one line per presented frame (when it was presented, how
// long it worked and slept, the pictures and sounds loaded in it, the notes
// below) and the memory held every 100 frames; for measuring smoothness.
// Off until opened; -1 when the file cannot be written.
int32_t OpenFrameLog(const char* path);
int32_t CloseFrameLog();
// What the game is doing, written on the next presented frame's line
// ("stage 2", "screen title"). Does nothing while no log is open.
int32_t NoteFrameEvent(const char* text);
