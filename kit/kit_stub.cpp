// Placeholder kit: every operation does nothing and fails harmlessly.
// Replaced by the real kit (software drawing, sound, SDL and headless).
#include <cstdlib>

#include "kit/kit.h"
#include "kit/kit_headless.h"

// Answers the kit's calls with fixed values, so a program can link and run with no window, sound
// or input behind them. Set-up and drawing-state calls report 0, while calls that load or use an
// image or sound report -1, so no handle is ever given out. The one value that changes is the
// clock, which SleepEx and HeadlessAdvanceClock move and timeGetTime reads.
int32_t SetScreenMode(int32_t, int32_t, int32_t, int32_t) { return 0; }
int32_t ChangeWindowMode(int32_t) { return 0; }
int32_t SetWindowTitle(const char*) { return 0; }
int32_t SetLogOutput(int32_t) { return 0; }
int32_t SetAllowMultipleInstances(int32_t) { return 0; }
int32_t SetWindowScale(double) { return 0; }
int32_t SetVSyncWait(int32_t) { return 0; }
int32_t SetWindowIconResource(int32_t) { return 0; }
int32_t SetRunWhileInactive(int32_t) { return 0; }
int32_t SuppressSystemKeys(int32_t) { return 0; }
int32_t InitKit() { return 0; }
int32_t ShutdownKit() { return 0; }
int32_t PumpMessages() { return 0; }
int32_t EnterProgramDirectory() { return 0; }
// A size of 0 still asks for one byte, because calloc may return null for an empty block and a
// caller could take that for a failure.
void* KitAlloc(size_t size, const char*, int32_t) { return std::calloc(1, size ? size : 1); }
void KitFree(void* p) { std::free(p); }
// The date is constant, so results that depend on it repeat; out is written unchecked and must not
// be null.
int32_t GetLocalDateTime(KitDateTime* out) { *out = {2026, 1, 1, 0, 0, 0}; return 0; }
int32_t RandomUpTo(int32_t) { return 0; }
int32_t SeedRandom(int32_t) { return 0; }
// Milliseconds, starting at 0 and wrapping at 2^32; unsigned differences between two readings stay
// right across the wrap.
static uint32_t stubClock;
uint32_t timeBeginPeriod(uint32_t) { return 0; }
uint32_t timeEndPeriod(uint32_t) { return 0; }
uint32_t timeGetTime() { return stubClock; }
// Returns at once: two sleeps of 16 move timeGetTime on by 32 without any real waiting.
uint32_t SleepEx(uint32_t ms, int32_t) { stubClock += ms; return 0; }
int32_t IsKeyDown(int32_t) { return 0; }
int32_t ReadPadState(int32_t) { return 0; }
int32_t SetTransparentColor(int32_t, int32_t, int32_t) { return 0; }
int32_t LoadImageFile(const char*, int32_t) { return -1; }
int32_t DeriveSubImage(int32_t, int32_t, int32_t, int32_t, int32_t) { return -1; }
int32_t DeleteImage(int32_t, int32_t) { return -1; }
// Width and height are left unwritten, so a caller must look at the result before using them.
int32_t GetImageSize(int32_t, int32_t*, int32_t*) { return -1; }
int32_t DrawImageAt(float, float, int32_t, int32_t) { return -1; }
int32_t DrawRectangle(int32_t, int32_t, int32_t, int32_t, uint32_t, int32_t) { return 0; }
// Packs 0x00RRGGBB: (255, 128, 0) gives 0xFF8000. Nothing is masked, so a part above 255 spills
// into its neighbour.
uint32_t MakeColor(int32_t r, int32_t g, int32_t b) { return (uint32_t(r) << 16) | (uint32_t(g) << 8) | uint32_t(b); }
int32_t SetBlend(int32_t, int32_t) { return 0; }
int32_t SetBrightness(int32_t, int32_t, int32_t) { return 0; }
int32_t SetSamplingMode(int32_t) { return 0; }
int32_t SetRenderTarget(int32_t) { return 0; }
int32_t SetClipArea(int32_t, int32_t, int32_t, int32_t) { return 0; }
int32_t PresentFrame() { return 0; }
int32_t SetSoundLoadMode(int32_t) { return 0; }
int32_t LoadSoundFile(const char*, int32_t, int32_t) { return -1; }
int32_t StartSound(int32_t, int32_t, int32_t) { return -1; }
int32_t HaltSound(int32_t) { return -1; }
int32_t IsSoundPlaying(int32_t) { return -1; }
int32_t SetSoundLevel(int32_t, int32_t) { return -1; }
int32_t ReleaseSound(int32_t, int32_t) { return -1; }

void HeadlessSetFrameHook(HeadlessFrameHook, void*) {}
uint32_t HeadlessPresentedFrames() { return 0; }
void HeadlessSetKey(int32_t, bool) {}
void HeadlessReleaseAllKeys() {}
void HeadlessSetPadState(int32_t) {}
void HeadlessCloseWindow() {}
void HeadlessSetSkipDrawing(bool) {}
// Static storage makes this black from the start; both framebuffer getters return it.
static uint32_t stubPixels[640 * 480];
const uint32_t* HeadlessFramebuffer() { return stubPixels; }
const uint32_t* HeadlessBackBuffer() { return stubPixels; }
uint32_t HeadlessPixel(int32_t, int32_t) { return 0; }
int32_t HeadlessWritePng(const char*) { return -1; }
void HeadlessAdvanceClock(uint32_t ms) { stubClock += ms; }
int32_t HeadlessGetSoundInfo(int32_t, HeadlessSoundInfo*) { return -1; }
void HeadlessAdvanceAudio(uint32_t) {}
void HeadlessReset() {}
