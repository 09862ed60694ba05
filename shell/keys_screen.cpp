// The keys screen. Rows: the seven actions, DEFAULT KEYS, BACK. Confirm on an
// action asks for its key: once every key is up, the first key pressed is
// taken (assignKey swaps it with the action that had it); nothing pressed
// for kKeyWaitFrames gives up. Escape cannot be taken: it opens the pause
// menu here as everywhere. Menus read the game buttons, so they follow the
// new keys at once.
#include "shell/keys_screen.h"

#include <initializer_list>

#include "kit/kit.h"
#include "shell/options.h"
#include "shell/title_menu.h"
#include "spine/audio.h"
#include "spine/frame_service.h"
#include "spine/input.h"

namespace {

constexpr int32_t kDefaultsRow = KeyActionCount;
constexpr int32_t kBackRow = KeyActionCount + 1;
constexpr int32_t kRowCount = KeyActionCount + 2;
constexpr float kRowTop = 100.0f;
constexpr float kRowStep = 35.0f;
constexpr float kLabelX = 90.0f;
constexpr float kKeyX = 362.0f;

struct KeysImages {
    int32_t background = -1, sheet = -1, names = -1;
    int32_t rows[kRowCount] = {-1, -1, -1, -1, -1, -1, -1, -1, -1};
    int32_t press = -1;
    int32_t optionsSheet = -1, cursor = -1;  // the options page's cursor
    int32_t keyNames[256];
};

void loadImages(KeysImages& im) {
    im.background = loadImageKeyed("data/res/options/keysback.jpg");
    im.sheet = loadImageKeyed("data/res/options/keys.png");
    im.names = loadImageKeyed("data/res/options/keynames.png");
    for (int32_t i = 0; i < kRowCount; ++i) im.rows[i] = DeriveSubImage(0, 34 * i, 250, 32, im.sheet);
    im.press = DeriveSubImage(0, 310, 240, 32, im.sheet);
    im.optionsSheet = loadImageKeyed("data/res/options/options.png");
    im.cursor = DeriveSubImage(0, 350, 22, 25, im.optionsSheet);
    for (int32_t code = 0; code < 256; ++code)
        im.keyNames[code] = DeriveSubImage(120 * (code % 8), 28 * (code / 8), 120, 28, im.names);
}

void releaseImages(KeysImages& im) {
    for (int32_t& h : im.keyNames) DeleteImage(h);
    for (int32_t& h : im.rows) DeleteImage(h);
    for (int32_t* h : {&im.press, &im.cursor, &im.optionsSheet, &im.names, &im.sheet, &im.background}) DeleteImage(*h);
}

float rowY(int32_t row) { return kRowTop + kRowStep * static_cast<float>(row); }

// Any key the kit reads that is down now, other than Escape; 0 when none.
int32_t keyDownNow() {
    for (int32_t code = KEY_ESCAPE + 1; code < 256; ++code)
        if (IsKeyDown(code)) return code;
    return 0;
}

void drawScreen(const KeysImages& im, int32_t cursor, int32_t waiting, int32_t waitLeft) {
    drawImageTinted(im.background, 0.0f, 0.0f, 255, 255, 255, 255);
    for (int32_t row = 0; row < kRowCount; ++row) drawImageTinted(im.rows[row], kLabelX, rowY(row), 255, 255, 255, 255);
    for (int32_t action = 0; action < KeyActionCount; ++action) {
        const float y = rowY(action) + 2.0f;
        if (action == waiting) {
            // The call for a key blinks; a bar under it shrinks to the time-out.
            if ((frameState.frameCounter / 8) % 2 == 0) drawImageTinted(im.press, kKeyX, y - 2.0f, 255, 255, 255, 255);
            const int32_t width = 200 * waitLeft / kKeyWaitFrames;
            drawColourBox(255, 210, 63, static_cast<int32_t>(kKeyX), static_cast<int32_t>(y) + 29,
                          static_cast<int32_t>(kKeyX) + width, static_cast<int32_t>(y) + 32, 255, 1);
            continue;
        }
        const int32_t key = keyOfAction(action);
        if (key > 0 && key < 256) drawImageTinted(im.keyNames[key], kKeyX, y, 255, 255, 255, 255);
    }
    drawImageTinted(im.cursor, kLabelX - 28.0f, rowY(cursor) + 4.0f, 255, 255, 255, 255);
}

}  // namespace

bool runKeysScreen() {
    KeysImages im;
    loadImages(im);
    menuCursor = 0;
    menuItemCount = kRowCount;
    int32_t cursor = 0;
    int32_t waiting = -1;       // the action waiting for its key
    int32_t waitLeft = 0;       // frames until the wait gives up
    bool allUp = false;         // every key has been up since the wait began
    bool holdMenu = false;      // the menu waits until the taken key is let go
    bool changed = false;
    while (!serviceFrame()) {
        if (waiting >= 0) {
            drawScreen(im, cursor, waiting, waitLeft);
            const int32_t key = keyDownNow();
            if (!allUp) {
                allUp = key == 0;
            } else if (key != 0) {
                if (assignKey(waiting, key)) {
                    changed = true;
                    playMenuSound(music.okSound);
                }
                waiting = -1;
                holdMenu = true;
                continue;
            }
            waitLeft -= 1;
            if (waitLeft <= 0) {
                playMenuSound(music.cancelSound);
                waiting = -1;
                holdMenu = true;
            }
            continue;
        }
        if (holdMenu) {
            // Until the key just taken (or any other) is let go, nothing it
            // now drives may act on this screen.
            holdMenu = keyDownNow() != 0;
            menuCursor = cursor;
            drawScreen(im, cursor, -1, 0);
            continue;
        }
        const int32_t step = menuCursorStep();
        cursor = menuCursor;
        drawScreen(im, cursor, -1, 0);
        if (step == MenuCancelled) break;
        if (step != MenuConfirmed) continue;
        if (cursor == kBackRow) break;
        if (cursor == kDefaultsRow) {
            restoreDefaultKeys();
            changed = true;
            continue;
        }
        waiting = cursor;
        waitLeft = kKeyWaitFrames;
        allUp = false;
    }
    releaseImages(im);
    takeKeysFromInput();
    return changed;
}
