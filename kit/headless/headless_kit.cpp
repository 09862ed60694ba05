// The headless front end of the kit: no window and no audio device. A virtual
// millisecond clock (SleepEx advances it at once, and sounds advance with it),
// scripted keyboard and pad state, a frame hook on every PresentFrame, and the
// presented framebuffer for tests and tools.
#include <cstring>

#include "kit/kit.h"
#include "kit/kit_headless.h"
#include "kit/kit_internal.h"
#include "kit/sound_internal.h"
#include "resources/resource_layer.h"

namespace {
uint32_t virtualClock = 0;
uint32_t presented[kScreenWidth * kScreenHeight];
uint32_t presentedFrames = 0;
bool presentedWhileSkipping = false;
bool presentedClear = true;  // `presented` holds only zeros
HeadlessFrameHook frameHook = nullptr;
void* frameHookUser = nullptr;
bool keys[256];
int32_t padBits = 0;
bool windowClosed = false;
int32_t failNextInit = KitInitOk;
int32_t lastInitFailure = KitInitOk;

void advance(uint32_t ms) {
    virtualClock += ms;
    soundAdvanceTime(ms);
}

// Play type 0: the sound takes its time on the virtual clock.
void waitUntilDone(int32_t handle, int32_t buffer) {
    int64_t left = soundBufferRemainingMs(handle, buffer);
    if (soundBufferPlaying(handle, buffer) && left > 0) advance(static_cast<uint32_t>(left));
    if (soundBufferPlaying(handle, buffer)) HaltSound(handle);  // a loop would never end
}

void installBackend() {
    SoundBackend backend;
    backend.waitUntilDone = waitUntilDone;
    soundSetBackend(backend);
}

struct BackendInstaller {
    BackendInstaller() { installBackend(); }
} backendInstaller;
}  // namespace

int32_t InitKit() {
    lastInitFailure = failNextInit;
    if (failNextInit != KitInitOk) return -1;
    installBackend();
    kitResetRenderer();
    windowClosed = false;
    return 0;
}

int32_t ShutdownKit() {
    CloseFrameLog();
    soundReleaseAll();
    kitReleaseAllImages();
    resourceLayerShutdown();
    return 0;
}

int32_t PumpMessages() { return windowClosed ? -1 : 0; }

int32_t KitInitFailure() { return lastInitFailure; }
const char* KitInitError() { return lastInitFailure == KitInitNoDisplay ? "no display (headless test)" : ""; }

// No window system here: the message goes to standard error only.
int32_t ShowErrorMessage(const char* text) {
    if (!text) return -1;
    std::fprintf(stderr, "%s\n", text);
    std::fflush(stderr);
    return 0;
}

int32_t EnterProgramDirectory() { return 0; }  // tests keep their own working directory

int32_t PresentFrame() {
    // While nothing is drawn the back buffer stays as it was presented last.
    const bool skipping = kitSkipDrawing();
    // Copying zeros over zeros would only fault in 1.2 MB of pages.
    const bool copy = !skipping || !presentedWhileSkipping;
    if (copy && !(presentedClear && kitBackBufferClear())) {
        std::memcpy(presented, kitBackBufferPixels(), sizeof presented);
        presentedClear = kitBackBufferClear();
    }
    presentedWhileSkipping = skipping;
    ++presentedFrames;
    frameLogPresented();
    if (frameHook) frameHook(presentedFrames, frameHookUser);
    return 0;
}

uint32_t timeGetTime() { return virtualClock; }
uint32_t SleepEx(uint32_t ms) {
    advance(ms);
    return 0;
}

int32_t IsKeyDown(int32_t keyCode) {
    if (keyCode < 0 || keyCode > 255) return 0;
    return keys[keyCode] ? 1 : 0;
}

int32_t ReadPadState(int32_t inputNumber) { return inputNumber == 1 ? padBits : 0; }

void HeadlessSetFrameHook(HeadlessFrameHook hook, void* user) {
    frameHook = hook;
    frameHookUser = user;
}
uint32_t HeadlessPresentedFrames() { return presentedFrames; }

void HeadlessSetKey(int32_t keyCode, bool down) {
    if (keyCode >= 0 && keyCode <= 255) keys[keyCode] = down;
}
void HeadlessReleaseAllKeys() { std::memset(keys, 0, sizeof keys); }
void HeadlessSetPadState(int32_t bits) { padBits = bits; }
void HeadlessCloseWindow() { windowClosed = true; }
void HeadlessFailNextInit(int32_t outcome) { failNextInit = outcome; }
void HeadlessSetSkipDrawing(bool skip) { kitSetSkipDrawing(skip); }
void HeadlessSetMeasureOnly(bool measureOnly) { kitSetMeasureOnly(measureOnly); }

const uint32_t* HeadlessFramebuffer() { return presented; }
const uint32_t* HeadlessBackBuffer() { return kitBackBufferPixels(); }
uint32_t HeadlessPixel(int32_t x, int32_t y) {
    if (x < 0 || y < 0 || x >= kScreenWidth || y >= kScreenHeight) return 0;
    return presented[y * kScreenWidth + x];
}

void HeadlessAdvanceClock(uint32_t ms) { advance(ms); }
void HeadlessAdvanceAudio(uint32_t ms) { soundAdvanceTime(ms); }

void HeadlessReset() {
    soundReleaseAll();
    kitReleaseAllImages();
    resourceLayerShutdown();
    installBackend();
    kitSetSkipDrawing(false);
    kitSetMeasureOnly(false);
    kitResetRenderer();
    kitResetSettings();
    if (!presentedClear) std::memset(presented, 0, sizeof presented);
    presentedClear = true;
    presentedFrames = 0;
    presentedWhileSkipping = false;
    frameHook = nullptr;
    frameHookUser = nullptr;
    HeadlessReleaseAllKeys();
    padBits = 0;
    windowClosed = false;
    failNextInit = KitInitOk;
    lastInitFailure = KitInitOk;
    virtualClock = 0;
}
