// The start-up settings of the kit (stored before InitKit, read by the front
// ends), the settings it accepts but that do nothing on our platforms, the
// picture's place on the screen, and the local date.
#include <algorithm>
#include <cmath>
#include <ctime>

#include "kit/kit.h"
#include "kit/kit_internal.h"

namespace {
KitSettings settings;
void (*windowSettingsHook)() = nullptr;

void kitWindowSettingsChanged() {
    if (windowSettingsHook) windowSettingsHook();
}
}  // namespace

void kitSetWindowSettingsHook(void (*hook)()) { windowSettingsHook = hook; }

KitSettings& kitSettings() { return settings; }
void kitResetSettings() { settings = KitSettings(); }

// The back buffer is always 640x480 of 32-bit pixels, and frames are paced
// by the game (SleepEx), not by the display's rate, so a mode is its size
// alone: any other than 640x480 is refused.
int32_t SetScreenMode(int32_t width, int32_t height) {
    return width == kScreenWidth && height == kScreenHeight ? 0 : -1;
}
int32_t ChangeWindowMode(int32_t windowed) {
    settings.windowed = windowed ? 1 : 0;
    kitWindowSettingsChanged();
    return 0;
}
int32_t GetWindowMode() { return settings.windowed; }
int32_t SetWindowTitle(const char* utf8Title) {
    if (!utf8Title) return -1;
    settings.title = utf8Title;
    return 0;
}
int32_t SetAllowMultipleInstances(int32_t allowed) { settings.allowMultipleInstances = allowed ? 1 : 0; return 0; }
int32_t SetWindowScale(double factor) {
    if (!(factor > 0.0 && factor <= 16.0)) return -1;
    settings.windowScale = factor;
    kitWindowSettingsChanged();
    return 0;
}
int32_t SetVSyncWait(int32_t wait) { settings.vsyncWait = wait ? 1 : 0; return 0; }
int32_t SetRunWhileInactive(int32_t flag) {
    settings.runWhileInactive = flag ? 1 : 0;
    return 0;
}

// ---- Accepted, with no effect on our platforms ----------------------------
// The game's start-up makes these calls, written for a system where each
// changes something. Here there is nothing for them to change, so the kit
// accepts each, stores nothing, and says why:
// - timeBeginPeriod / timeEndPeriod raise the system timer's precision for
//   the frame pacing. Our clocks (CLOCK_MONOTONIC, nanosleep, the browser's
//   performance.now) are already finer than a millisecond.
// - SetLogOutput turns a log file of the kit's own on or off. This kit
//   writes none; the frame log is opened on request (OpenFrameLog).
// - SetWindowIconResource names the icon compiled into the executable. The
//   desktop window's icon is built into the kit (sdl/window_icon.cpp), the
//   installed one comes with the desktop entry, and a page has its own.
// - SuppressSystemKeys keeps the system's own keys (the Windows key, sticky
//   keys) from leaving the game. Neither X11 nor a browser lets a window
//   take those, and the game needs none of them.
// - SetSamplingMode chooses how pictures are filtered when drawn scaled.
//   Pictures are drawn at whole pixels, unscaled; the finished frame is
//   scaled to the window by whole numbers, always without filtering. Modes
//   0 and 1 (point and linear) are accepted, any other refused.
uint32_t timeBeginPeriod(uint32_t) { return 0; }
uint32_t timeEndPeriod(uint32_t) { return 0; }
int32_t SetLogOutput(int32_t) { return 0; }
int32_t SetWindowIconResource(int32_t) { return 0; }
int32_t SuppressSystemKeys(int32_t) { return 0; }
int32_t SetSamplingMode(int32_t mode) { return mode == 0 || mode == 1 ? 0 : -1; }

int32_t GetLocalDateTime(KitDateTime* out) {
    if (!out) return -1;
    std::time_t now = std::time(nullptr);
    std::tm local{};
    if (!localtime_r(&now, &local)) return -1;
    *out = {local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec};
    return 0;
}

KitRect kitPictureRect(int32_t outW, int32_t outH) {
    if (outW <= 0 || outH <= 0) return {0, 0, kScreenWidth, kScreenHeight};
    double fit = std::min(outW / double(kScreenWidth), outH / double(kScreenHeight));
    double scale = fit >= 1.0 ? std::floor(fit) : fit;
    int32_t w = std::max(1, static_cast<int32_t>(kScreenWidth * scale));
    int32_t h = std::max(1, static_cast<int32_t>(kScreenHeight * scale));
    return {(outW - w) / 2, (outH - h) / 2, w, h};
}
