// The start-up settings of the kit (stored before InitKit, read by the front
// ends), the picture's place on the screen, and the local date.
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

int32_t SetScreenMode(int32_t width, int32_t height, int32_t colourBits, int32_t refreshHz) {
    if (width != kScreenWidth || height != kScreenHeight) return -1;
    settings.width = width;
    settings.height = height;
    settings.colourBits = colourBits;
    settings.refreshHz = refreshHz;
    return 0;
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
int32_t SetLogOutput(int32_t enabled) { settings.logOutput = enabled ? 1 : 0; return 0; }
int32_t SetAllowMultipleInstances(int32_t allowed) { settings.allowMultipleInstances = allowed ? 1 : 0; return 0; }
int32_t SetWindowScale(double factor) {
    if (!(factor > 0.0 && factor <= 16.0)) return -1;
    settings.windowScale = factor;
    kitWindowSettingsChanged();
    return 0;
}
int32_t SetVSyncWait(int32_t wait) { settings.vsyncWait = wait ? 1 : 0; return 0; }
int32_t SetWindowIconResource(int32_t resourceId) { settings.iconResource = resourceId; return 0; }
int32_t SetRunWhileInactive(int32_t flag) { settings.runWhileInactive = flag ? 1 : 0; return 0; }
int32_t SuppressSystemKeys(int32_t flag) { settings.suppressSystemKeys = flag ? 1 : 0; return 0; }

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
