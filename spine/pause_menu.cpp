// The pause menu: resume, return to the title, quit. It runs its own frame
// loop inside the frame service of the screen it interrupted.
#include "spine/pause_menu.h"

#include <cstdint>

#include "kit/kit.h"
#include "spine/audio.h"
#include "spine/frame_service.h"
#include "spine/input.h"

namespace {

enum PauseItem : int32_t { ResumeItem = 0, TitleItem = 1, QuitItem = 2 };
constexpr int32_t kPauseItemCount = 3;

void drawPlain(int32_t handle, float x, float y) { drawImageTinted(handle, x, y, 255, 255, 255, 255); }

}  // namespace

bool runPauseMenu() {
    if (frameState.paused) return false;
    frameState.paused = true;
    // The sheet was loaded at start with the menu sounds: nothing is
    // decoded in the frame Escape is pressed.
    const int32_t heading = music.pauseHeading, panel = music.pausePanel, cursor = music.pauseCursor;
    playMenuSound(music.okSound);

    int32_t item = ResumeItem;
    for (;;) {
        // No leave request can be raised while paused; should one be standing
        // anyway, resume rather than spin without presenting frames.
        if (serviceFrame()) {
            item = ResumeItem;
            break;
        }
        drawPlain(music.systemBackImage, 0.0f, 0.0f);
        drawPlain(heading, 125.5f, 90.0f);
        drawPlain(panel, 278.0f, 245.0f);
        if (input.buttonState[ButtonUp] == 1) {
            item -= 1;
            playMenuSound(music.selectSound);
        }
        if (input.buttonState[ButtonDown] == 1) {
            item += 1;
            playMenuSound(music.selectSound);
        }
        if (item == -1) item = kPauseItemCount - 1;
        if (item == kPauseItemCount) item = 0;
        drawPlain(cursor, 232.0f, static_cast<float>(249 + 58 * item));
        if (input.buttonState[ButtonFirst] == 1) {
            playMenuSound(music.okSound);
            break;
        }
        if (input.buttonState[ButtonSecond] == 1) {
            playMenuSound(music.cancelSound);
            item = ResumeItem;
            break;
        }
    }

    frameState.paused = false;
    if (item == TitleItem) frameState.returnToTitle = true;
    return item == QuitItem;
}
