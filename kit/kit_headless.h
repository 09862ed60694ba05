// Controls of the headless kit (kit_headless): no window, no audio device,
// a virtual clock, scripted input and access to the framebuffer. Tests and
// tools link kit_headless instead of kit_sdl and steer it through these.
#pragma once

#include <cstdint>

// Called at the end of every PresentFrame with the number of frames
// presented so far (1 for the first). Tests use it to script input per
// frame, to look at pixels, or to close the window.
typedef void (*HeadlessFrameHook)(uint32_t presentedFrames, void* user);
void HeadlessSetFrameHook(HeadlessFrameHook hook, void* user);
uint32_t HeadlessPresentedFrames();

// Scripted input: the state IsKeyDown and ReadPadState report.
void HeadlessSetKey(int32_t keyCode, bool down);
void HeadlessReleaseAllKeys();
void HeadlessSetPadState(int32_t bits);

// Makes the next InitKit fail the given way (KitInitAnotherCopy or
// KitInitNoDisplay); KitInitOk lets it succeed again.
void HeadlessFailNextInit(int32_t outcome);

// Makes PumpMessages report a closed window from now on.
void HeadlessCloseWindow();

// Skips all drawing (images still load, so handles stay valid): for tools
// that need only the outcome of play.
void HeadlessSetSkipDrawing(bool skip);
// Pictures are only measured (size, no pixels) and sounds not decoded (they
// play for no time): for a run that draws nothing and plays no sound, such
// as checking a replay, where only the outcome of play counts. Set it before
// loading anything, together with skipping drawing.
void HeadlessSetMeasureOnly(bool measureOnly);

// The back buffer as presented last: 640 * 480 pixels, 0x00RRGGBB.
const uint32_t* HeadlessFramebuffer();
// The back buffer as it stands now (not yet presented).
const uint32_t* HeadlessBackBuffer();
uint32_t HeadlessPixel(int32_t x, int32_t y);  // of the last presented frame
int32_t HeadlessWritePng(const char* path);     // the last presented frame

// The virtual millisecond clock: SleepEx advances it at once.
void HeadlessAdvanceClock(uint32_t ms);

// Sound bookkeeping, for tests.
struct HeadlessSoundInfo {
    int32_t copies;          // play buffers
    int32_t nextBuffer;      // buffer the next StartSound uses
    int32_t playingBuffers;  // buffers playing now
    int32_t looping;         // buffers playing looped
    int32_t volume;          // the last SetSoundLevel value, 0..10000
    double gain;             // linear gain that volume gives
    double mixGain;          // gain times the player's music or effects volume
    int32_t startCount;      // StartSound calls so far
    int32_t loadMode;        // 0 decoded, 3 streamed
    int64_t frames;          // length in sample frames (0 if unknown)
};
int32_t HeadlessGetSoundInfo(int32_t handle, HeadlessSoundInfo* info);
// Advances every playing sound by this many milliseconds of audio.
void HeadlessAdvanceAudio(uint32_t ms);

// Resets the whole headless kit to its state before InitKit (for tests that
// start the kit more than once in one process).
void HeadlessReset();
