// The options page: ten rows chosen with up and down; left and right change
// a value (Z steps it too), Z on PAD BUTTONS opens the joypad configuration
// and Z on KEYS the keys screen, Z on BACK or X leaves. REDUCE FLASHING and
// GAME SPEED change only how the game is shown and paced; BOARD sends
// games to the board (Z there enters the name shown on it). Every change takes
// effect at once; the options file is written when the page is left and
// something changed, and when it cannot be, the page says so before it
// closes. The title music
// plays, so the music volume can be heard while it is set.
#include "shell/options_screen.h"

#include <cstdint>
#include <initializer_list>

#include "kit/kit.h"
#include "spine/input.h"
#include "spine/audio.h"
#include "shell/command_line.h"
#include "shell/configuration.h"
#include "shell/keys_screen.h"
#include "spine/frame_service.h"
#include "spine/key_hints.h"
#include "spine/presentation.h"
#include "shell/options.h"
#include "shell/title_menu.h"
#include "records/board_player.h"
#include "shell/board_client.h"
#include "shell/name_entry.h"
#include "shell/share_notice.h"

#include <algorithm>
#include <cstdio>
#include <string>

namespace {

enum OptionRow : int32_t {
    MusicRow, EffectsRow, DisplayRow, ScaleRow, PadRow, KeysRow, FlashRow, SpeedRow, BoardRow, BackRow, RowCount
};
// Where each row's label is: a cell of options.png (the first rows) or of
// more.png (the rows added later).
constexpr int32_t kFirstSheetLabel[RowCount] = {0, 1, 2, 3, 4, -1, -1, -1, -1, 5};
constexpr int32_t kSecondSheetLabel[RowCount] = {-1, -1, -1, -1, -1, 0, 1, 2, 3, -1};
constexpr int32_t kSpeedSteps = 5;  // 60% .. 100%

// Ten rows in the page's panel (100 to 415).
constexpr float kRowTop = 98.0f;
constexpr float kRowStep = 32.0f;
constexpr float kLabelX = 90.0f;
constexpr float kValueX = 362.0f;
constexpr float kValueWidth = 196.0f;  // ten pips, a display word, four scales
constexpr float kPipStep = 19.0f;
constexpr float kScaleStep = 47.0f;
constexpr int32_t kRepeatDelay = 20;  // frames a held arrow waits before repeating
constexpr int32_t kRepeatEvery = 4;
bool nameWanted = false;  // the name-entry screen is to open (BOARD)

struct OptionImages {
    int32_t background = -1;
    int32_t sheet = -1;
    int32_t labels[RowCount] = {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1};
    int32_t firstLabels[6] = {-1, -1, -1, -1, -1, -1};
    int32_t more = -1;
    int32_t moreLabels[4] = {-1, -1, -1, -1};
    int32_t on = -1, off = -1;
    int32_t speeds[kSpeedSteps] = {-1, -1, -1, -1, -1};
    int32_t fullScreen = -1, window = -1;
    int32_t scales[4] = {-1, -1, -1, -1};
    int32_t pipOn = -1, pipOff = -1, left = -1, right = -1, cursor = -1;
    int32_t notSaved = -1;  // the line that the options could not be saved
};

OptionImages loadImages() {
    OptionImages im;
    im.background = loadImageKeyed("data/res/options/back.jpg");
    useKeyHints();
    im.sheet = loadImageKeyed("data/res/options/options.png");
    for (int32_t i = 0; i < 6; ++i) im.firstLabels[i] = DeriveSubImage(0, 34 * i, 250, 32, im.sheet);
    im.more = loadImageKeyed("data/res/options/more.png");
    for (int32_t i = 0; i < 3; ++i) im.moreLabels[i] = DeriveSubImage(0, 34 * i, 250, 32, im.more);
    im.moreLabels[3] = DeriveSubImage(0, 210, 250, 32, im.more);  // BOARD
    for (int32_t row = 0; row < RowCount; ++row)
        im.labels[row] = kFirstSheetLabel[row] >= 0    ? im.firstLabels[kFirstSheetLabel[row]]
                         : kSecondSheetLabel[row] >= 0 ? im.moreLabels[kSecondSheetLabel[row]]
                                                       : -1;
    loadShareNotice();
    im.on = DeriveSubImage(0, 102, 200, 32, im.more);
    im.off = DeriveSubImage(0, 136, 200, 32, im.more);
    for (int32_t k = 0; k < kSpeedSteps; ++k) im.speeds[k] = DeriveSubImage(76 * k, 170, 72, 32, im.more);
    im.fullScreen = DeriveSubImage(0, 210, 200, 32, im.sheet);
    im.window = DeriveSubImage(0, 244, 200, 32, im.sheet);
    for (int32_t k = 0; k < 4; ++k) im.scales[k] = DeriveSubImage(60 * k, 278, 56, 32, im.sheet);
    im.pipOn = DeriveSubImage(0, 314, 16, 26, im.sheet);
    im.pipOff = DeriveSubImage(20, 314, 16, 26, im.sheet);
    im.left = DeriveSubImage(40, 314, 16, 26, im.sheet);
    im.right = DeriveSubImage(60, 314, 16, 26, im.sheet);
    im.cursor = DeriveSubImage(0, 350, 22, 25, im.sheet);
    im.notSaved = DeriveSubImage(0, 376, 491, 23, im.sheet);
    return im;
}

void releaseImages(OptionImages& im) {
    for (int32_t& h : im.firstLabels) DeleteImage(h);
    for (int32_t& h : im.moreLabels) DeleteImage(h);
    for (int32_t& h : im.speeds) DeleteImage(h);
    for (int32_t& h : im.scales) DeleteImage(h);
    for (int32_t* h : {&im.fullScreen, &im.window, &im.pipOn, &im.pipOff, &im.left, &im.right, &im.cursor,
                       &im.on, &im.off, &im.more, &im.notSaved, &im.sheet, &im.background})
        DeleteImage(*h);
    doneWithKeyHints();
    releaseShareNotice();
    im = OptionImages();
}

void draw(int32_t handle, float x, float y, int32_t alpha = 255) {
    drawImageTinted(handle, x, y, alpha, 255, 255, 255);
}

float rowY(int32_t row) { return kRowTop + kRowStep * static_cast<float>(row); }

// Rows whose value left and right change.
bool hasValue(int32_t row) { return row <= ScaleRow || row == FlashRow || row == SpeedRow || row == BoardRow; }

// In the browser, a page no board served has no BOARD row.
bool boardRowHidden() { return NetPageOrigin()[0] && !boardKnown(); }

// BOARD: on or off, the name, and where the board is.
void drawBoardRow(const OptionImages& im, int32_t cursor) {
    const float y = rowY(BoardRow);
    draw(gameOptions.boardPlay ? im.on : im.off, kValueX - 2.0f, y);
    const std::string name = boardPlayer.state == BoardPlayerDamaged ? "board.am is damaged"
                             : boardPlayer.name.empty()               ? "(Z: your name)"
                                                                      : boardPlayer.name;
    drawShareText(name.size() > 20 ? name.substr(0, 20) : name, kLabelX + 118.0f, y + 8.0f, 200, 200, 220);
    const std::string where = boardAddress().empty() ? "no address: board = URL in options.txt" : boardAddress();
    if (cursor == BoardRow)
        drawShareText(where.size() > 56 ? where.substr(0, 53) + "..." : where, 320.0f - 5.5f * static_cast<float>(std::min<size_t>(where.size(), 56)), 458.0f, 170, 170, 190);
}

void drawPage(const OptionImages& im, int32_t cursor) {
    draw(im.background, 0.0f, 0.0f);
    drawKeyHint("options.hint", HintBody, 320.0f, 440.0f, HintCentre, 255, 255, 600.0f);
    for (int32_t row = 0; row < RowCount; ++row) draw(im.labels[row], kLabelX, rowY(row));
    for (int32_t row : {MusicRow, EffectsRow}) {
        int32_t volume = row == MusicRow ? gameOptions.musicVolume : gameOptions.effectsVolume;
        for (int32_t k = 0; k < kMaxVolume; ++k)
            draw(k < volume ? im.pipOn : im.pipOff, kValueX + kPipStep * static_cast<float>(k), rowY(row) + 3.0f);
    }
    draw(gameOptions.fullScreen ? im.fullScreen : im.window, kValueX - 2.0f, rowY(DisplayRow));
    for (int32_t k = 0; k < 4; ++k)
        draw(im.scales[k], kValueX + kScaleStep * static_cast<float>(k), rowY(ScaleRow),
             k + 1 == gameOptions.windowScale ? 255 : 80);
    draw(gameOptions.reduceFlashing ? im.on : im.off, kValueX - 2.0f, rowY(FlashRow));
    draw(im.speeds[(gameOptions.gameSpeed - kSlowestGameSpeed) / kGameSpeedStep], kValueX + 62.0f, rowY(SpeedRow));
    if (!boardRowHidden()) drawBoardRow(im, cursor);
    if (hasValue(cursor)) {
        draw(im.left, kValueX - 24.0f, rowY(cursor) + 3.0f);
        draw(im.right, kValueX + kValueWidth + 4.0f, rowY(cursor) + 3.0f);
    }
    draw(im.cursor, kLabelX - 28.0f, rowY(cursor) + 4.0f);
}

// Tells the player that the options could not be saved, until Z or X (or
// about four seconds), over the page as it was left.
void showNotSaved(const OptionImages& im, int32_t cursor) {
    for (int32_t frame = 0; frame < 130 && !serviceFrame(); ++frame) {
        drawPage(im, cursor);
        draw(im.notSaved, 74.5f, 400.0f);
        if (frame > 0 && (input.buttonState[ButtonFirst] == 1 || input.buttonState[ButtonSecond] == 1)) break;
    }
}

// Steps the value on a row by -1 or +1; true when it changed.
bool stepValue(int32_t row, int32_t step) {
    auto stepIn = [step](int32_t& value, int32_t lo, int32_t hi) {
        int32_t next = value + step;
        if (next < lo || next > hi) return false;
        value = next;
        return true;
    };
    switch (row) {
        case MusicRow:
            if (!stepIn(gameOptions.musicVolume, 0, kMaxVolume)) return false;
            applyVolumes();
            return true;
        case EffectsRow:
            if (!stepIn(gameOptions.effectsVolume, 0, kMaxVolume)) return false;
            applyVolumes();
            return true;
        case DisplayRow:
            gameOptions.fullScreen = !gameOptions.fullScreen;
            applyDisplay();
            return true;
        case ScaleRow: {
            // Z walks round the scales; the arrows stop at the ends.
            if (step == 0) gameOptions.windowScale = gameOptions.windowScale % kMaxWindowScale + 1;
            else if (!stepIn(gameOptions.windowScale, 1, kMaxWindowScale)) return false;
            applyDisplay();
            return true;
        }
        case FlashRow:
            gameOptions.reduceFlashing = !gameOptions.reduceFlashing;
            applyKeysAndPace();
            return true;
        case BoardRow:
            gameOptions.boardPlay = !gameOptions.boardPlay;
            // Turned on with no name yet: the name is asked for at once.
            if (gameOptions.boardPlay && boardPlayer.name.empty()) nameWanted = true;
            return true;
        case SpeedRow: {
            // Z walks round the speeds; the arrows stop at the ends.
            int32_t speed = gameOptions.gameSpeed + (step == 0 ? kGameSpeedStep : step * kGameSpeedStep);
            if (step == 0 && speed > 100) speed = kSlowestGameSpeed;
            if (speed < kSlowestGameSpeed || speed > 100) return false;
            gameOptions.gameSpeed = speed;
            applyKeysAndPace();
            return true;
        }
        default:
            return false;
    }
}

// Left or right this frame: a press, or a held arrow repeating.
int32_t arrowStep(int32_t& heldFrames) {
    int32_t direction = 0;
    if (input.buttonState[ButtonLeft] != 0) direction = -1;
    else if (input.buttonState[ButtonRight] != 0) direction = 1;
    if (direction == 0) {
        heldFrames = 0;
        return 0;
    }
    heldFrames += 1;
    if (heldFrames == 1) return direction;
    if (heldFrames > kRepeatDelay && (heldFrames - kRepeatDelay) % kRepeatEvery == 0) return direction;
    return 0;
}

// The page; true when it should be shown again after the pad configuration.
bool runPage(const OptionImages& im, int32_t& cursor, bool& changed, bool& padButtons) {
    menuCursor = cursor;
    menuItemCount = RowCount;
    int32_t heldFrames = 0;
    for (;;) {
        if (serviceFrame()) return false;
        rememberWindowMode();
        const int32_t before = menuCursor;
        int32_t choice = menuCursorStep();
        if (menuCursor == BoardRow && boardRowHidden()) menuCursor += menuCursor < before ? -1 : 1;
        cursor = menuCursor;
        int32_t step = arrowStep(heldFrames);
        if (step != 0 && hasValue(cursor) && stepValue(cursor, step)) {
            changed = true;
            playMenuSound(music.selectSound);
        }
        drawPage(im, cursor);
        if (nameWanted) return true;
        if (choice == 2) return false;
        if (choice == 1) {
            if (cursor == BackRow) return false;
            if (cursor == PadRow || cursor == KeysRow) {
                padButtons = cursor == PadRow;
                return true;
            }
            if (cursor == BoardRow) nameWanted = true;
            if (cursor == DisplayRow || cursor == ScaleRow || cursor == FlashRow || cursor == SpeedRow)
                changed = stepValue(cursor, 0) || changed;
        }
    }
}

}  // namespace

void runOptionsScreen() {
    rememberWindowMode();
    playMusic("data/res/title/title.ogg");
    int32_t cursor = 0;
    bool changed = false;
    for (;;) {
        OptionImages images = loadImages();
        bool padButtons = false;
        bool again = runPage(images, cursor, changed, padButtons);
        if (!again) {
            if (changed && !saveOptions()) showNotSaved(images, cursor);
            changed = false;
        }
        releaseImages(images);
        if (!again) break;
        if (nameWanted) {
            nameWanted = false;
            std::string name = boardPlayer.name;
            if (runNameEntry(name) && !keepBoardPlayerName(name)) std::fprintf(stderr, "torvane: board: the name could not be kept\n");
        } else if (padButtons) {
            runConfigurationScreen();
        } else {
            changed = runKeysScreen() || changed;
        }
        if (frameState.returnToTitle) break;
    }
    // Left from the joypad configuration (the pause menu's return to the
    // title): the file is still written, and a failure still goes to
    // standard error.
    if (changed) saveOptions();
    fadeOutMusic();
}
