// The web front end of the kit, for the browser build (Emscripten with
// Asyncify): the picture goes to the page's canvas, keys and the Gamepad API
// come in, the kit's own mixer feeds Web Audio, and the clock is the page's.
// SleepEx yields to the browser, so the game's own nested loops run as they
// are. The page side (web_page.js) fetches the resource files in the order
// play needs them, keeps data/sd in IndexedDB and flushes it after every
// save; a file the game opens before its group has arrived is waited for
// here, with the page's loading indicator.
#include <cstdio>
#include <emscripten.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "kit/kit.h"
#include "kit/kit_internal.h"
#include "kit/sound_internal.h"
#include "kit/web/web_front.h"
#include "resources/resource_layer.h"

// ---- The page side ------------------------------------------------------
EM_JS(int, webStart, (const char* title), { return Module.torvane.start(UTF8ToString(title)); });
EM_JS(void, webStop, (), { Module.torvane.stop(); });
EM_JS(void, webShowMessage, (const char* text), {
    if (Module.torvane && Module.torvane.showMessage) Module.torvane.showMessage(UTF8ToString(text));
});
EM_JS(void, webPresent, (const uint32_t* pixels), { Module.torvane.present(pixels); });
EM_JS(void, webTakeInput, (), { Module.torvane.takeInput(); });
EM_JS(int, webKeyDown, (int code), { return Module.torvane.keyDown(code); });
EM_JS(int, webReadPad, (uint8_t* buttons, double* axes), { return Module.torvane.readPad(buttons, axes); });
EM_JS(int, webAudioWanted, (int rate), { return Module.torvane.audioWanted(rate); });
EM_JS(int, webFileState, (const char* path), { return Module.torvane.fileState(UTF8ToString(path)); });
EM_JS(void, webAudioPush, (const float* samples, int frames), { Module.torvane.audioPush(samples, frames); });
// The share page (share_page.js): the share button, a shareable file handed
// over (the page makes and copies its link), and what became of a replay the
// page handed the game.
EM_JS(void, webOfferShare, (int offered), { Module.torvane.share('offer', offered); });
EM_JS(void, webViewerControls, (int on), { Module.torvane.viewerControls(on); });
EM_JS(int, webTakeSharedFile, (const char* name, const uint8_t* bytes, int size), {
    return Module.torvane.share('file', UTF8ToString(name), HEAPU8.slice(bytes, bytes + size)) ? 1 : 0;
});
EM_JS(void, webReportReplay, (int state, const char* text, int ms), {
    Module.torvane.share('report', state, UTF8ToString(text), ms);
});

// The page's way in (exported, documented in docs/web-build.md): a replay
// handed over in two steps, a buffer of its size asked for (0 when the size
// is over the bound; nothing is decoded here) and filled, then handed over;
// and the share button's press.
namespace {
std::vector<uint8_t> offerStaging;
}
extern "C" EMSCRIPTEN_KEEPALIVE uint8_t* torvane_offer_buffer(int size) {
    if (size <= 0 || static_cast<size_t>(size) > kMaxOfferedReplayBytes) return nullptr;
    offerStaging.assign(static_cast<size_t>(size), 0);
    return offerStaging.data();
}
extern "C" EMSCRIPTEN_KEEPALIVE int torvane_offer_commit(int isLink) {
    const int result = OfferReplayToGame(offerStaging.data(), offerStaging.size(), isLink);
    offerStaging.clear();
    offerStaging.shrink_to_fit();
    return result;
}
extern "C" EMSCRIPTEN_KEEPALIVE void torvane_press_share() { PressPageShareButton(); }

namespace {
constexpr int32_t kDeviceRate = 48000;
constexpr int32_t kMixChunk = 1024;
constexpr double kDisplayFrameMs = 1000.0 / 60.0;
float mixBuffer[kMixChunk * 2];
double lastYield = 0;

// Mixes as much as the page's audio queue wants (or, before the page may
// play sound, as much as time has passed, so sounds still run their course).
void topUpAudio() {
    int wanted = webAudioWanted(kDeviceRate);
    while (wanted > 0) {
        int n = std::min(wanted, kMixChunk);
        std::fill(mixBuffer, mixBuffer + n * 2, 0.0f);
        soundMix(mixBuffer, n);
        webAudioPush(mixBuffer, n);
        wanted -= n;
    }
    soundPump();
}

void yieldToBrowser(uint32_t ms) {
    topUpAudio();
    emscripten_sleep(ms);
    lastYield = emscripten_get_now();
}

// Before every resource open: while the page still fetches the file's group
// (bit 0 of the page's answer), the game waits here, the picture standing and
// the sound playing on. The groups are cut so that this happens only where a
// screen changes. Bit 1: files have arrived since the last open, so the
// layer's kept directory listings are out of date.
void waitForResource(const char* path) {
    int state = webFileState(path);
    int seen = state;
    while (state & 1) {
        yieldToBrowser(20);
        state = webFileState(path);
        seen |= state;
    }
    if (seen & 2) resourceLayerForgetFiles();
}

// Play type 0: the mixer plays the buffer out while the page runs.
void waitOnMixer(int32_t handle, int32_t buffer) {
    double limit = emscripten_get_now() + static_cast<double>(soundBufferRemainingMs(handle, buffer)) + 2000.0;
    while (soundBufferPlaying(handle, buffer) && emscripten_get_now() < limit) yieldToBrowser(4);
    if (soundBufferPlaying(handle, buffer)) HaltSound(handle);
}
}  // namespace

namespace {
int32_t lastInitFailure = KitInitOk;
}  // namespace

// In the browser the only refused start is a second tab.
int32_t KitInitFailure() { return lastInitFailure; }
const char* KitInitError() { return ""; }

int32_t ShowErrorMessage(const char* text) {
    if (!text) return -1;
    std::fprintf(stderr, "%s\n", text);
    webShowMessage(text);
    return 0;
}

int32_t InitKit() {
    lastInitFailure = KitInitOk;
    if (!webStart(kitSettings().title.c_str())) {  // the game is open in another tab
        lastInitFailure = KitInitAnotherCopy;
        return -1;
    }
    setResourceOpenWait(waitForResource);
    PageHooks page;
    page.offerShare = [](int32_t offered) { webOfferShare(offered); };
    page.viewerControls = [](int32_t on) { webViewerControls(on); };
    page.takeFile = [](const char* name, const uint8_t* bytes, int32_t size) -> int32_t {
        return webTakeSharedFile(name, bytes, size);
    };
    page.report = [](int32_t state, const char* text, int32_t ms) { webReportReplay(state, text, ms); };
    SetPageHooks(page);
    kitResetRenderer();
    SoundBackend live;
    live.deviceRate = kDeviceRate;
    live.waitUntilDone = waitOnMixer;
    soundSetBackend(live);
    lastYield = emscripten_get_now();
    return 0;
}

int32_t ShutdownKit() {
    SetPageHooks(PageHooks());
    soundReleaseAll();
    soundSetBackend(SoundBackend());
    kitReleaseAllImages();
    resourceLayerShutdown();
    webStop();
    return 0;
}

int32_t PumpMessages() {
    // A screen that never sleeps still lets the page breathe now and then.
    if (emscripten_get_now() - lastYield > 100.0) yieldToBrowser(0);
    webTakeInput();
    topUpAudio();
    return 0;
}

int32_t PresentFrame() {
    webPresent(kitBackBuffer());
    frameLogPresented();
    // A screen that presents without sleeping (a replay watched at max
    // speed, a machine slower than the frame pace) hands the page a turn
    // once a display frame, so the picture is painted and keys come in as
    // often as the screen can show them, not only every 100 ms.
    if (emscripten_get_now() - lastYield >= kDisplayFrameMs) yieldToBrowser(0);
    return 0;
}

int32_t EnterProgramDirectory() { return chdir("/game") == 0 ? 0 : -1; }

uint32_t timeGetTime() { return static_cast<uint32_t>(static_cast<uint64_t>(emscripten_get_now())); }

// A browser timer wakes the page late, by a few milliseconds each time (the
// timer's clamping, the unwinding and rewinding of the game's stack, the
// page's own work), and the frame pacing would add that to every frame: the
// game ran about a sixth slower than on the desktop. So each sleep asks for
// that much less, by a running average of how late the sleeps before it
// woke, and the frames keep their length on average.
uint32_t SleepEx(uint32_t ms) {
    static double lateBy = 0.0;
    const auto asked = static_cast<uint32_t>(std::max(0.0, static_cast<double>(ms) - lateBy) + 0.5);
    const double start = emscripten_get_now();
    yieldToBrowser(asked);
    const double late = emscripten_get_now() - start - asked;
    lateBy = std::clamp(lateBy * 0.875 + late * 0.125, 0.0, 12.0);
    return 0;
}

int32_t IsKeyDown(int32_t keyCode) {
    if (keyCode <= 0 || keyCode > 255) return 0;
    return webKeyDown(keyCode) ? 1 : 0;
}

int32_t ReadPadState(int32_t inputNumber) {
    if (inputNumber != 1) return 0;
    uint8_t buttons[17] = {};
    double axes[2] = {0, 0};
    if (!webReadPad(buttons, axes)) return 0;
    WebPadSnapshot pad;
    for (int i = 0; i < 17; ++i) pad.buttons[i] = buttons[i] != 0;
    pad.axisX = axes[0];
    pad.axisY = axes[1];
    return webPadBits(pad);
}
