// The title menu (fade-in, blinking prompt, the six-item menu with its box
// animation, fade-out), the two information pages shown before a game, and
// the cursor step the title menu shares with the replay screen.
#include "shell/title_menu.h"

#include <initializer_list>
#include <string>

#include "gameplay/preparation.h"
#include "shell/board_client.h"
#include "shell/offered_replay.h"
#include "shell/share_notice.h"
#include "kit/kit.h"
#include "spine/audio.h"
#include "spine/frame_service.h"
#include "spine/key_hints.h"
#include "spine/input.h"

int32_t menuCursor;
int32_t menuItemCount;

namespace {

constexpr int32_t kFadeFrames = 15;
constexpr int32_t kDemoTimeout = 660;     // prompt frames before the demonstration
constexpr int32_t kMenuIdleTimeout = 330;  // menu frames before it closes by itself
constexpr int32_t kAnimationFrames = 5;    // each half of the open and close animation
// The menu box: below the subtitle, which the title picture carries down to
// y 130, and above the foot of the screen (six items 43 pixels apart).
constexpr int32_t kBoxTop = 138;
constexpr int32_t kBoxBottom = 404;
constexpr int32_t kBoxMiddle = (kBoxTop + kBoxBottom) / 2;

int32_t titleBackground = -1;
int32_t titleSheet = -1;
int32_t panelImage = -1;
int32_t cursorImage = -1;

void loadTitleImages() {
    titleBackground = loadImageKeyed("data/res/title/title.jpg");
    titleSheet = loadImageKeyed("data/res/title/menu.png");
    useKeyHints();  // the prompt names the lift key
    panelImage = DeriveSubImage(0, 80, 220, 262, titleSheet);
    cursorImage = DeriveSubImage(0, 480, 22, 25, titleSheet);
    loadShareNotice();
}

void releaseTitleImages() {
    for (int32_t* handle : {&cursorImage, &panelImage, &titleSheet, &titleBackground}) {
        DeleteImage(*handle);
        *handle = -1;
    }
    doneWithKeyHints();
    releaseShareNotice();
}

void drawBackground(int32_t brightness) {
    drawImageTinted(titleBackground, 0.0f, 0.0f, 255, brightness, brightness, brightness);
}

void drawShade(int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
    drawColourBox(0, 0, 0, x1, y1, x2, y2, 150, 1);
}

// The open animation's first half: a line growing sideways from the centre.
void drawShadeLine(int32_t k) {
    drawBackground(255);
    drawShade(320 - 29 * k, kBoxMiddle - 2, 320 + 29 * k, kBoxMiddle + 2);
}

// The second half: the line growing up and down into the menu box.
void drawShadeBox(int32_t k) {
    drawBackground(255);
    drawShade(175, kBoxMiddle - 2 - 22 * k, 465, kBoxMiddle + 2 + 22 * k);
}

// Each phase returns false when a screen-leave request cut it short.

bool fadeTitle(bool in) {
    for (int32_t i = 0; i < kFadeFrames; ++i) {
        if (serviceFrame()) return false;
        int32_t n = in ? i : kFadeFrames - 1 - i;
        drawBackground(n * 17);
    }
    return true;
}

// The attract state: true with `confirmed` set when the menu is to open,
// true with it clear when the demonstration time is up (or a replay the
// page handed over is waiting: `offered`).
bool runPrompt(bool& confirmed, bool& offered) {
    for (int32_t j = 0;;) {
        if (serviceFrame()) return false;
        probeBoardPage();
        if (offeredReplayWaiting()) {
            offered = true;
            return true;
        }
        drawBackground(255);
        if ((frameState.frameCounter / 10) % 2 == 0) drawKeyHint("title.prompt", HintPrompt, 320.0f, 432.0f, HintCentre);
        if (input.buttonState[ButtonFirst] == 1) {
            confirmed = true;
            return true;
        }
        j += 1;
        if (j == kDemoTimeout) {
            confirmed = false;
            return true;
        }
    }
}

bool animateMenuBox(bool opening) {
    for (int32_t half = 0; half < 2; ++half) {
        bool line = opening ? half == 0 : half == 1;
        for (int32_t i = 0; i < kAnimationFrames; ++i) {
            if (serviceFrame()) return false;
            int32_t k = opening ? i : kAnimationFrames - 1 - i;
            if (line) {
                drawShadeLine(k);
            } else {
                drawShadeBox(k);
            }
        }
    }
    return true;
}

// The open menu; `result` is the chosen item or Abort (cancel, idle time-out).
bool runMenu(int32_t& result) {
    // The items in cursor order; PRACTICE sits before QUIT.
    // With a board known, BOARD follows QUIT, in the share sheet's letters.
    static const int32_t kItemResults[] = {StartGame, Replays, Configuration, MusicRoom, Practice, Quit, Board};
    const bool board = boardKnown();
    menuCursor = 0;
    menuItemCount = board ? 7 : 6;
    for (int32_t idle = 0;;) {
        if (serviceFrame()) return false;
        if (offeredReplayWaiting()) {
            result = OfferedReplay;
            return true;
        }
        drawBackground(255);
        drawShade(175, kBoxTop, 465, board ? kBoxBottom + 43 : kBoxBottom);
        drawImageTinted(panelImage, 245.0f, static_cast<float>(kBoxTop + 2), 255, 255, 255, 255);
        if (board) drawShareText("BOARD", 258.0f, static_cast<float>(kBoxTop + 276), 255, 210, 63);
        int32_t step = menuCursorStep();
        drawImageTinted(cursorImage, 215.0f, static_cast<float>(kBoxTop + 14 + 43 * menuCursor), 255, 255, 255, 255);
        if (step == MenuConfirmed) {
            result = kItemResults[menuCursor];
            return true;
        }
        if (step == MenuCancelled) {
            result = Abort;
            return true;
        }
        idle += 1;
        if (idle == kMenuIdleTimeout) {
            result = Abort;
            return true;
        }
    }
}

// Everything between loading and release; the TitleResult.
int32_t runTitlePhases() {
    if (!fadeTitle(true)) return Abort;
    for (;;) {
        bool confirmed = false, offered = false;
        if (!runPrompt(confirmed, offered)) return Abort;
        if (offered) {
            fadeOutMusic();
            return OfferedReplay;
        }
        if (!confirmed) return Demo;
        playMenuSound(music.okSound);
        if (!animateMenuBox(true)) return Abort;
        int32_t result = Abort;
        if (!runMenu(result)) return Abort;
        if (result == OfferedReplay) {
            fadeOutMusic();
            return OfferedReplay;
        }
        if (!animateMenuBox(false)) return Abort;
        if (result == Abort) continue;
        fadeOutMusic();
        if (!fadeTitle(false)) return Abort;
        return result;
    }
}

// What the two pages say with the player's keys: the names on the first
// four key caps of the first page (the fifth, the joypad, is in the
// picture) and each page's footer.
constexpr const char* kKeyCapHints[4] = {"howto.0", "howto.1", "howto.2", "howto.3"};

void drawPageKeys(bool howto, int32_t alpha, int32_t brightness) {
    if (howto) {
        for (int32_t i = 0; i < 4; ++i) {
            std::string name = keyHintText(kKeyCapHints[i]);
            name = name.substr(0, name.find('|'));  // the cap's part; the words after it are in the picture
            drawKeyHintText(name, HintBody, 119.0f, static_cast<float>(131 + 60 * i), HintCentre, alpha, brightness,
                            140.0f);
        }
    }
    drawKeyHint(howto ? "howto.footer" : "purpose.footer", HintBody, 600.0f, 464.0f, HintRight, alpha, brightness);
}

void drawPage(int32_t page, bool howto, int32_t alpha, int32_t brightness) {
    drawImageTinted(page, 0.0f, 0.0f, alpha, brightness, brightness, brightness);
    drawPageKeys(howto, alpha, brightness);
}

bool waitForPageButton(int32_t page, bool howto) {
    for (;;) {
        if (serviceFrame()) return false;
        drawPage(page, howto, 255, 255);
        if (input.buttonState[ButtonFirst] == 1 || input.buttonState[ButtonSecond] == 1) {
            playMenuSound(music.okSound);
            return true;
        }
    }
}

bool runInfoPages(int32_t howto, int32_t purpose) {
    for (int32_t i = 0; i < 10; ++i) {
        if (serviceFrame()) return false;
        int32_t v = static_cast<int32_t>(i * 25.5);
        drawPage(howto, true, 255, v);
    }
    if (!waitForPageButton(howto, true)) return false;
    for (int32_t j = 0; j < 10; ++j) {
        if (serviceFrame()) return false;
        int32_t c = static_cast<int32_t>(j * 25.5);
        drawPage(howto, true, 255 - c, 255);
        drawPage(purpose, false, c, 255);
    }
    if (!waitForPageButton(purpose, false)) return false;
    for (int32_t n = 9; n >= 0; --n) {
        if (serviceFrame()) return false;
        int32_t v = static_cast<int32_t>(n * 25.5);
        drawPage(purpose, false, 255, v);
    }
    return true;
}

}  // namespace

int32_t menuCursorStep() {
    if (input.buttonState[ButtonUp] == 1) {
        menuCursor -= 1;
        playMenuSound(music.selectSound);
    }
    if (input.buttonState[ButtonDown] == 1) {
        menuCursor += 1;
        playMenuSound(music.selectSound);
    }
    if (menuCursor == -1) menuCursor = menuItemCount - 1;
    if (menuCursor == menuItemCount) menuCursor = 0;
    if (input.buttonState[ButtonFirst] == 1) {
        playMenuSound(music.okSound);
        return MenuConfirmed;
    }
    if (input.buttonState[ButtonSecond] == 1) {
        playMenuSound(music.cancelSound);
        return MenuCancelled;
    }
    return MenuBrowsing;
}

int32_t runTitleMenu() {
    loadTitleImages();
    playMusic("data/res/title/title.ogg");
    // A game or the demonstration starts from here: what it loads first is
    // decoded in the background while the title shows.
    prepareGameOpening();
    int32_t result = runTitlePhases();
    releaseTitleImages();
    return result;
}

void showInfoPages() {
    int32_t howto = loadImageKeyed("data/res/title/howto.jpg");
    int32_t purpose = loadImageKeyed("data/res/title/purpose.jpg");
    useKeyHints();
    runInfoPages(howto, purpose);
    doneWithKeyHints();
    DeleteImage(howto);
    DeleteImage(purpose);
}
