// The SDL2 front end of the kit: the window (full screen on the desktop with
// the 640x480 picture scaled to fit, Alt+Enter for a window), presentation
// through a streaming texture, window messages, keyboard and first game
// controller, the audio device running the mixer, and the real clock.
#include <fcntl.h>
#include <limits.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <iterator>
#include <cmath>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include <SDL.h>

#include "kit/kit.h"
#include "kit/kit_internal.h"
#include "kit/sdl/sdl_front.h"
#include "kit/sound_internal.h"
#include "resources/resource_layer.h"

namespace {
SDL_Window* window = nullptr;
SDL_Renderer* renderer = nullptr;
SDL_Texture* texture = nullptr;
SDL_GameController* controller = nullptr;
SDL_JoystickID controllerId = -1;
SDL_AudioDeviceID audioDevice = 0;
bool windowClosed = false;
// Keys that went down since the last PumpMessages: a tap shorter than one
// frame still counts as held for the frame that follows it.
bool tappedKeys[256];
bool fullScreen = true;
// False where no window manager would answer a full-screen request: full
// screen is then a borderless window over the whole display.
bool managedFullScreen = true;
uint32_t lastAudioTick = 0;
int32_t lastInitFailure = KitInitOk;
std::string lastInitError;

void lockAudio() { SDL_LockAudioDevice(audioDevice); }
void unlockAudio() { SDL_UnlockAudioDevice(audioDevice); }

void audioCallback(void*, Uint8* stream, int bytes) {
    soundMix(reinterpret_cast<float*>(stream), bytes / static_cast<int>(2 * sizeof(float)));
}

// Play type 0 with a device: wait while the mixer plays the buffer out.
void waitOnDevice(int32_t handle, int32_t buffer) {
    uint32_t limit = SDL_GetTicks() + static_cast<uint32_t>(soundBufferRemainingMs(handle, buffer)) + 2000;
    while (soundBufferPlaying(handle, buffer) && SDL_TICKS_PASSED(limit, SDL_GetTicks()) == SDL_FALSE) {
        soundPump();
        SDL_Delay(2);
    }
}

// Play type 0 without a device: the sound takes its time on the real clock.
void waitSilently(int32_t handle, int32_t buffer) {
    int64_t left = soundBufferRemainingMs(handle, buffer);
    if (left > 0) SDL_Delay(static_cast<uint32_t>(std::min<int64_t>(left, 600000)));
    soundAdvanceTime(static_cast<uint32_t>(std::max<int64_t>(left, 0)));
    lastAudioTick = SDL_GetTicks();
    if (soundBufferPlaying(handle, buffer)) HaltSound(handle);
}

void openAudio() {
    SoundBackend silent;
    silent.waitUntilDone = waitSilently;
    soundSetBackend(silent);
    lastAudioTick = SDL_GetTicks();
    // The audio back ends report a missing device on stderr; the game shows
    // no messages, so their output is dropped while the device is opened.
    int savedStderr = dup(STDERR_FILENO);
    int devNull = open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (savedStderr >= 0 && devNull >= 0) dup2(devNull, STDERR_FILENO);
    if (devNull >= 0) close(devNull);
    struct RestoreStderr {
        int saved;
        ~RestoreStderr() {
            if (saved >= 0) {
                dup2(saved, STDERR_FILENO);
                close(saved);
            }
        }
    } restore{savedStderr};
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return;
    SDL_AudioSpec want{}, have{};
    want.freq = 48000;
    want.format = AUDIO_F32SYS;
    want.channels = 2;
    want.samples = 1024;
    want.callback = audioCallback;
    audioDevice = SDL_OpenAudioDevice(nullptr, 0, &want, &have, SDL_AUDIO_ALLOW_FREQUENCY_CHANGE);
    if (audioDevice == 0) return;
    SoundBackend live;
    live.deviceRate = have.freq;
    live.lock = lockAudio;
    live.unlock = unlockAudio;
    live.waitUntilDone = waitOnDevice;
    soundSetBackend(live);
    SDL_PauseAudioDevice(audioDevice, 0);
}

void openFirstController() {
    if (controller) return;
    for (int i = 0; i < SDL_NumJoysticks(); ++i) {
        if (!SDL_IsGameController(i)) continue;
        controller = SDL_GameControllerOpen(i);
        if (controller) {
            controllerId = SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(controller));
            return;
        }
    }
}

void closeController() {
    if (controller) SDL_GameControllerClose(controller);
    controller = nullptr;
    controllerId = -1;
}

// Window mode: twice the picture's size, or less where the display is small.
void windowedSize(int* w, int* h, double factor) {
    SDL_Rect usable;
    int display = window ? SDL_GetWindowDisplayIndex(window) : 0;
    int scale = std::max(1, static_cast<int>(factor));
    if (SDL_GetDisplayUsableBounds(display < 0 ? 0 : display, &usable) == 0)
        while (scale > 1 && (kScreenWidth * scale > usable.w || kScreenHeight * scale > usable.h)) --scale;
    *w = kScreenWidth * scale;
    *h = kScreenHeight * scale;
}

void setFullScreen(bool on) {
    if (!window) return;
    fullScreen = on;
    kitSettings().windowed = on ? 0 : 1;
    if (!managedFullScreen) {
        SDL_SetWindowBordered(window, on ? SDL_FALSE : SDL_TRUE);
        SDL_Rect bounds;
        int display = SDL_GetWindowDisplayIndex(window);
        if (on && SDL_GetDisplayBounds(display < 0 ? 0 : display, &bounds) == 0) {
            SDL_SetWindowPosition(window, bounds.x, bounds.y);
            SDL_SetWindowSize(window, bounds.w, bounds.h);
        } else if (!on) {
            int w, h;
            windowedSize(&w, &h, kitSettings().windowScale);
            SDL_SetWindowSize(window, w, h);
            SDL_SetWindowPosition(window, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED);
        }
        return;
    }
    if (on) {
        SDL_Rect bounds;  // cover the display even where no window manager does it
        int display = SDL_GetWindowDisplayIndex(window);
        if (SDL_GetDisplayBounds(display < 0 ? 0 : display, &bounds) == 0) {
            SDL_SetWindowPosition(window, bounds.x, bounds.y);
            SDL_SetWindowSize(window, bounds.w, bounds.h);
        }
        SDL_SetWindowFullscreen(window, SDL_WINDOW_FULLSCREEN_DESKTOP);
    } else {
        SDL_SetWindowFullscreen(window, 0);
        int w, h;
        windowedSize(&w, &h, kitSettings().windowScale);
        SDL_SetWindowSize(window, w, h);
        SDL_SetWindowPosition(window, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED);
    }
}

void setIcon() {
    static uint32_t pixels[32 * 32];
    buildWindowIcon(pixels);
    SDL_Surface* icon = SDL_CreateRGBSurfaceWithFormatFrom(pixels, 32, 32, 32, 32 * 4, SDL_PIXELFORMAT_ARGB8888);
    if (!icon) return;
    SDL_SetWindowIcon(window, icon);
    SDL_FreeSurface(icon);
}

// A window mode or scale set while the window is open takes effect at once.
void followWindowSettings() {
    if (!window) return;
    bool wantFullScreen = kitSettings().windowed == 0;
    if (wantFullScreen != fullScreen || !wantFullScreen) setFullScreen(wantFullScreen);
}

// The message box breaks lines only where the text does: wrap it at spaces.
std::string wrapForBox(const char* text, size_t width) {
    std::string out, line, word;
    auto flushWord = [&] {
        if (word.empty()) return;
        if (!line.empty() && line.size() + 1 + word.size() > width) {
            out += line + "\n";
            line.clear();
        }
        line += (line.empty() ? "" : " ") + word;
        word.clear();
    };
    for (const char* p = text; *p; ++p) {
        if (*p == ' ' || *p == '\n') flushWord();
        else word += *p;
    }
    flushWord();
    return out + line;
}

void advanceSilentAudio() {
    uint32_t now = SDL_GetTicks();
    soundAdvanceTime(now - lastAudioTick);
    lastAudioTick = now;
}
}  // namespace

int32_t InitKit() {
    const KitSettings& settings = kitSettings();
    lastInitFailure = KitInitOk;
    lastInitError.clear();
    if (!settings.allowMultipleInstances && !takeInstanceLock()) {
        lastInitFailure = KitInitAnotherCopy;
        return -1;
    }
    SDL_SetHint(SDL_HINT_VIDEO_MINIMIZE_ON_FOCUS_LOSS, settings.runWhileInactive ? "0" : "1");
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "0");
    SDL_SetHint(SDL_HINT_RENDER_VSYNC, settings.vsyncWait ? "1" : "0");
    if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
        lastInitFailure = KitInitNoDisplay;
        lastInitError = SDL_GetError();
        releaseInstanceLock();
        return -1;
    }
    SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER);
    const char* videoDriver = SDL_GetCurrentVideoDriver();
    const X11DisplayTraits x11 =
        videoDriver && std::strcmp(videoDriver, "x11") == 0 ? probeX11Display() : X11DisplayTraits();
    if (x11.known && !x11.directRendering) {
        // No graphics card behind the display: SDL's software renderer, and
        // the window's own pixels presented directly (SDL would otherwise
        // start OpenGL in software just to see whether it is fast). The
        // SDL_RENDER_DRIVER and SDL_FRAMEBUFFER_ACCELERATION variables of
        // the environment still win.
        SDL_SetHint(SDL_HINT_RENDER_DRIVER, "software");
        SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    }
    managedFullScreen = !x11.known || x11.windowManager;
    fullScreen = settings.windowed == 0;
    int w, h;
    windowedSize(&w, &h, settings.windowScale);
    int x = SDL_WINDOWPOS_CENTERED, y = SDL_WINDOWPOS_CENTERED;
    SDL_Rect desktop;
    if (fullScreen && SDL_GetDisplayBounds(0, &desktop) == 0) {
        // The desktop's size even before full screen takes effect, so the
        // picture fits also where no window manager handles full screen.
        x = desktop.x;
        y = desktop.y;
        w = desktop.w;
        h = desktop.h;
    }
    Uint32 flags = !fullScreen ? 0 : managedFullScreen ? SDL_WINDOW_FULLSCREEN_DESKTOP : SDL_WINDOW_BORDERLESS;
    window = SDL_CreateWindow(settings.title.c_str(), x, y, w, h, flags);
    if (window) renderer = SDL_CreateRenderer(window, -1, settings.vsyncWait ? SDL_RENDERER_PRESENTVSYNC : 0);
    if (!renderer && window) renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE);
    if (renderer) {
        // The window shows its first, black picture as soon as it can draw:
        // the first picture costs the most, in this process and in the
        // display's. The picture's texture, the icon, the audio device and
        // the joypads come after it.
        SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
        SDL_RenderClear(renderer);
        SDL_RenderPresent(renderer);
        frameLogPresented();
        texture = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, kScreenWidth,
                                    kScreenHeight);
    }
    if (!texture) {
        lastInitError = SDL_GetError();
        ShutdownKit();
        lastInitFailure = KitInitNoDisplay;
        return -1;
    }
    SDL_SetTextureBlendMode(texture, SDL_BLENDMODE_NONE);
    kitSetWindowSettingsHook(followWindowSettings);
    SDL_ShowCursor(SDL_DISABLE);
    windowClosed = false;
    kitResetRenderer();
    setIcon();
    openAudio();
    openFirstController();
    return 0;
}

int32_t ShutdownKit() {
    CloseFrameLog();
    kitSetWindowSettingsHook(nullptr);
    if (audioDevice) SDL_PauseAudioDevice(audioDevice, 1);
    soundReleaseAll();
    if (audioDevice) SDL_CloseAudioDevice(audioDevice);
    audioDevice = 0;
    soundSetBackend(SoundBackend());
    kitReleaseAllImages();
    resourceLayerShutdown();
    closeController();
    if (texture) SDL_DestroyTexture(texture);
    if (renderer) SDL_DestroyRenderer(renderer);
    if (window) SDL_DestroyWindow(window);
    texture = nullptr;
    renderer = nullptr;
    window = nullptr;
    SDL_Quit();
    releaseInstanceLock();
    return 0;
}

int32_t KitInitFailure() { return lastInitFailure; }
const char* KitInitError() { return lastInitError.c_str(); }

int32_t ShowErrorMessage(const char* text) {
    if (!text) return -1;
    std::fprintf(stderr, "%s\n", text);
    std::fflush(stderr);
    // A full-screen window would hide the box: it goes first.
    if (window) SDL_HideWindow(window);
    // Without a window system this fails at once, and the line above is all.
    std::string wrapped = wrapForBox(text, 64);
    return SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, kitSettings().title.c_str(), wrapped.c_str(), nullptr) == 0
               ? 0
               : -1;
}

int32_t PumpMessages() {
    std::fill(std::begin(tappedKeys), std::end(tappedKeys), false);
    SDL_Event event;
    while (SDL_PollEvent(&event)) {
        switch (event.type) {
            case SDL_QUIT: windowClosed = true; break;
            case SDL_WINDOWEVENT:
                if (event.window.event == SDL_WINDOWEVENT_CLOSE) windowClosed = true;
                break;
            case SDL_KEYDOWN:
                if (!event.key.repeat) {
                    int32_t code = kitKeyCodeForScancode(event.key.keysym.scancode);
                    if (code > 0 && code < 256) tappedKeys[code] = true;
                }
                if (event.key.keysym.scancode == SDL_SCANCODE_RETURN && (event.key.keysym.mod & KMOD_ALT) &&
                    !event.key.repeat)
                    setFullScreen(!fullScreen);
                break;
            case SDL_CONTROLLERDEVICEADDED: openFirstController(); break;
            case SDL_CONTROLLERDEVICEREMOVED:
                if (event.cdevice.which == controllerId) {
                    closeController();
                    openFirstController();
                }
                break;
            default: break;
        }
    }
    if (audioDevice) soundPump();
    else advanceSilentAudio();
    return windowClosed ? -1 : 0;
}

int32_t PresentFrame() {
    if (!renderer) return -1;
    SDL_UpdateTexture(texture, nullptr, kitBackBuffer(), kScreenWidth * 4);
    int outW = kScreenWidth, outH = kScreenHeight;
    SDL_GetRendererOutputSize(renderer, &outW, &outH);
    KitRect place = kitPictureRect(outW, outH);
    SDL_Rect target{place.x, place.y, place.width, place.height};
    SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
    SDL_RenderClear(renderer);
    SDL_RenderCopy(renderer, texture, nullptr, &target);
    SDL_RenderPresent(renderer);
    frameLogPresented();
    if (audioDevice) soundPump();
    return 0;
}

int32_t EnterProgramDirectory() {
    char path[PATH_MAX];
    ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
    if (n <= 0) return -1;
    path[n] = 0;
    std::string dir(path);
    size_t slash = dir.rfind('/');
    if (slash == std::string::npos) return -1;
    dir.resize(slash == 0 ? 1 : slash);
    return chdir(dir.c_str()) == 0 ? 0 : -1;
}


uint32_t timeGetTime() {
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<uint32_t>(static_cast<uint64_t>(now.tv_sec) * 1000u + static_cast<uint64_t>(now.tv_nsec) / 1000000u);
}

uint32_t SleepEx(uint32_t ms) {
    const int64_t began = frameLogOn() ? kitNowNs() : 0;
    timespec wait{static_cast<time_t>(ms / 1000), static_cast<long>(ms % 1000) * 1000000L};
    while (nanosleep(&wait, &wait) != 0 && errno == EINTR) {
    }
    if (began) frameLogSlept(kitNowNs() - began);
    return 0;
}

int32_t IsKeyDown(int32_t keyCode) {
    if (keyCode <= 0) return 0;
    if (keyCode < 256 && tappedKeys[keyCode]) return 1;
    int count = 0;
    const Uint8* state = SDL_GetKeyboardState(&count);
    const int32_t sc = kitScancodeForKeyCode(keyCode);
    return sc > 0 && sc < count && state[sc] ? 1 : 0;
}

int32_t ReadPadState(int32_t inputNumber) {
    if (inputNumber != 1 || !controller) return 0;
    KitPadSnapshot pad;
    pad.dpadUp = SDL_GameControllerGetButton(controller, SDL_CONTROLLER_BUTTON_DPAD_UP);
    pad.dpadDown = SDL_GameControllerGetButton(controller, SDL_CONTROLLER_BUTTON_DPAD_DOWN);
    pad.dpadLeft = SDL_GameControllerGetButton(controller, SDL_CONTROLLER_BUTTON_DPAD_LEFT);
    pad.dpadRight = SDL_GameControllerGetButton(controller, SDL_CONTROLLER_BUTTON_DPAD_RIGHT);
    pad.axisX = SDL_GameControllerGetAxis(controller, SDL_CONTROLLER_AXIS_LEFTX);
    pad.axisY = SDL_GameControllerGetAxis(controller, SDL_CONTROLLER_AXIS_LEFTY);
    for (int b = 0; b < SDL_CONTROLLER_BUTTON_MAX && b < 32; ++b)
        pad.buttons[b] = SDL_GameControllerGetButton(controller, static_cast<SDL_GameControllerButton>(b)) != 0;
    return kitPadBits(pad);
}
