// A game played from the title and entered in the score table, the score
// screen after a game, the replay screen reached from the title, and the
// demonstration that plays the best entry's replay.
#include "shell/score_screens.h"

#include <cstdio>

#include "gameplay/play_loop.h"
#include "kit/kit.h"
#include "records/game_speeds.h"
#include "records/replay.h"
#include "records/scores.h"
#include "shell/board_game.h"
#include "shell/replay_viewer.h"
#include "shell/share_notice.h"
#include "shell/share_saving.h"
#include "shell/title_menu.h"
#include "spine/audio.h"
#include "spine/frame_service.h"
#include "spine/key_hints.h"
#include "spine/guarded_int.h"
#include "spine/input.h"

namespace {
// The cells of "data/res/score/score.png".
struct ScoreSheet {
    // The loaded image that every other handle here is cut from, so all of them are valid only
    // between loadSheet and deleteSheet.
    int32_t sheet;
    int32_t heading, banner, arrow, currentLabel, notSaved;
    int32_t places[5];
    int32_t digits[10];
};

// Each screen that calls this must end with deleteSheet, which also gives back the key hints taken
// here. The cells are fixed rectangles of the image, so a change to the picture's layout has to be
// made here too.
void loadSheet(ScoreSheet& s) {
    useKeyHints();
    s.sheet = loadImageKeyed("data/res/score/score.png");
    s.heading = DeriveSubImage(0, 0, 375, 40, s.sheet);
    s.banner = DeriveSubImage(0, 200, 379, 63, s.sheet);
    for (int32_t p = 0; p < 5; ++p) s.places[p] = DeriveSubImage(55 * p, 80, 55, 25, s.sheet);
    s.arrow = DeriveSubImage(275, 80, 17, 25, s.sheet);
    for (int32_t d = 0; d < 10; ++d) s.digits[d] = DeriveSubImage(20 * d, 110, 17, 23, s.sheet);
    s.currentLabel = DeriveSubImage(1, 351, 78, 25, s.sheet);
    s.notSaved = DeriveSubImage(0, 282, 498, 54, s.sheet);
}

void deleteSheet(ScoreSheet& s) {
    DeleteImage(s.heading);
    DeleteImage(s.banner);
    DeleteImage(s.arrow);
    DeleteImage(s.currentLabel);
    DeleteImage(s.notSaved);
    for (int32_t cell : s.places) DeleteImage(cell);
    for (int32_t cell : s.digits) DeleteImage(cell);
    DeleteImage(s.sheet);
    doneWithKeyHints();
}

// Brightness and blend are set again before each draw, so no cell inherits what the previous draw
// left behind. A level below 255 darkens the cell, which is how the score table dims rows.
void drawCell(int32_t cell, float x, float y, int32_t level = 255) {
    SetBrightness(level, level, level);
    SetBlend(frameState.blendMode, 255);
    DrawImageAt(x, y, cell, 1);
}

void drawBackground() {
    drawCell(music.systemBackImage, 0, 0);
}

// Each placement's digit is used directly as an index into the ten digit cells, so it must be 0 to
// 9. A count of 0 draws nothing.
void drawDigits(const ScoreSheet& s, const DigitPlacement* digits, int32_t count, float y,
                int32_t level = 255) {
    for (int32_t i = 0; i < count; ++i) drawCell(s.digits[digits[i].digit], digits[i].x, y, level);
}

// A score line drawn from its digits worked out on entry to the screen.
struct ScoreLine {
    DigitPlacement digits[9];
    int32_t count;
};

// Reads the guarded score once, on entry to the screen; the frame loops then draw from this copy
// and do not touch the guarded cell again.
void formatLine(ScoreLine& line, GuardedInt& cell) {
    line.count = scoreLineDigits(guardedGet(cell), line.digits);
}
}  // namespace

// The width of 9 aligns the number to the right, so its last digit stands at x 440. For example,
// 12345 becomes four spaces and five digits, giving x 360 to 440 and a count of 5, while 0 gives a
// single digit at 440. The buffer holds nine characters and the terminator, and snprintf cuts
// anything longer.
int32_t scoreLineDigits(int32_t value, DigitPlacement out[9]) {
    char text[10];
    std::snprintf(text, sizeof text, "%9d", value);
    int32_t count = 0;
    for (int32_t j = 0; j < 9 && text[j]; ++j) {
        if (text[j] < '0' || text[j] > '9') continue;
        out[count++] = {text[j] - '0', 280 + 20 * j};
    }
    return count;
}

// The validity check must come first, because the loop turns every byte except '_' into a digit
// without looking at it again.
int32_t dateLineDigits(const char* dateText, DigitPlacement out[19]) {
    if (!isValidDateText(dateText)) return 0;
    int32_t count = 0;
    for (int32_t k = 0; k < 19; ++k) {
        if (dateText[k] == '_') continue;
        // The position comes from k and not from count, so a skipped '_' leaves a gap one digit
        // wide. The byte at k = 5 goes to x 230 whether or not a separator came before it.
        out[count++] = {dateText[k] - '0', 130 + 20 * k};
    }
    return count;
}

GameOutcome lastGameOutcome;

// The order matters: the board is prepared before play and given the outcome before the result is
// recorded, and lastGameOutcome is set before the score screen, which blocks until it is left.
// endGame comes only after that screen has closed.
GameOutcome runRecordedGame() {
    prepareBoardGame();
    const GameOutcome outcome = playGame();
    takeBoardGame(outcome);
    lastGameOutcome = outcome;
    showGameResult(recordGameResult(outcome.cleared));
    endGame();
    return outcome;
}

void showGameResult(const GameResult& result) {
    if (!result.shown) return;
    const bool leaving = frameState.returnToTitle;
    // The request is lowered while the score screen runs, then joined with whatever the screen
    // itself raised, so neither an earlier request nor a new one is lost.
    frameState.returnToTitle = false;
    showScoreTable(result.place, result.notSaved);
    frameState.returnToTitle = frameState.returnToTitle || leaving;
}

// Both ways of playing block until the replay is over. For the demonstration, endPlayback is
// reached only after startPlayback succeeded, so the two stay paired.
bool playEntryBack(int32_t place, bool isDemo) {
    ScoreEntry& entry = scores.scoreTable[place];
    char path[64];
    if (!replayPathFor(entry.dateText, path)) return false;
    // The replay screen's replays are watched with the viewer's controls;
    // the title's demonstration plays as it always has.
    if (!isDemo) return watchReplay(path, entry.recordCount);
    if (!startPlayback(path, entry.recordCount, isDemo)) return false;
    runGame();
    endPlayback();
    return true;
}

void showScoreTable(int32_t place, bool notSaved) {
    NoteFrameEvent("screen score");
    fadeOutMusic();
    ScoreSheet s;
    loadSheet(s);
    ScoreLine lines[5], current;
    for (int32_t p = 0; p < 5; ++p) formatLine(lines[p], scores.scoreTable[p].score);
    formatLine(current, scores.currentEntry.score);
    beginBoardStatus();

    // The loop ends when serviceFrame returns true or when the button is pressed; both ways out go
    // through the clean-up below it.
    while (!serviceFrame()) {
        drawBackground();
        if (input.buttonState[ButtonFirst] == 1) {
            playMenuSound(music.okSound);
            break;
        }
        drawCell(s.heading, 132.5f, 50);
        // The two messages share the same part of the screen, so the warning that nothing was
        // saved takes the place of the banner. With place -1 and no warning, neither is drawn.
        if (notSaved) drawCell(s.notSaved, 71, 376);
        else if (place != -1) drawCell(s.banner, 130.5f, 380);
        for (int32_t p = 0; p < 5; ++p) {
            // Only the new entry's row is at full brightness. With place -1 no row matches, so all
            // five are drawn at 100.
            const int32_t level = p == place ? 255 : 100;
            const float y = static_cast<float>(140 + 35 * p);
            drawCell(s.places[p], 180, y, level);
            drawDigits(s, lines[p].digits, lines[p].count, y, level);
        }
        drawCell(s.currentLabel, 180, 330);
        drawDigits(s, current.digits, current.count, 330);
        drawBoardStatus();
    }
    endBoardStatus();
    deleteSheet(s);
}

namespace {
// A table entry's game as a shareable file, with the game speed it was
// played at.
ShareSaving shareTableEntry(int32_t place) {
    // An entry without a replay path gives a default ShareSaving, which the caller shows as a
    // notice like any other result.
    const ScoreEntry& entry = scores.scoreTable[place];
    char path[64];
    if (!replayPathFor(entry.dateText, path)) return ShareSaving{};
    return saveReplayAsShared(path, entry.recordCount, entry.dateText, -1, listedGameSpeed(entry.dateText));
}
}  // namespace

void runReplayScreen() {
    ScoreSheet s;
    loadSheet(s);
    loadShareNotice();
    ScoreLine lines[5];
    for (int32_t p = 0; p < 5; ++p) formatLine(lines[p], scores.scoreTable[p].score);
    // The cursor and item count are shared menu state, so they are set before the first
    // menuCursorStep; five items match the five table rows.
    menuCursor = 0;
    menuItemCount = 5;
    // The last shareable file saved, shown until the cursor moves; a share
    // asked for is made after the frame that says so has been shown.
    ShareSaving notice;
    bool noticeShown = false, sharing = false;
    // The entry chosen when a key was pressed, for sharing and for sending alike. The work is done
    // a frame later and uses this, not the cursor as it stands then.
    int32_t noticeCursor = -1;
    // LEFT sends the chosen entry to the board's open list (with a board
    // known); the status line shows until a shareable file is saved.
    BoardSend boardSend;
    bool boardMaking = false;

    while (!serviceFrame()) {
        drawBackground();
        if (sharing) {
            // Cleared before the work starts, so one key press makes one file.
            sharing = false;
            notice = shareTableEntry(noticeCursor);
            noticeShown = true;
            if (frameState.returnToTitle) break;
        }
        if (boardMaking) {
            boardMaking = false;
            std::string reason;
            // A failure is kept in boardSend as a stage and a line, so the panel below goes on
            // showing the reason on later frames.
            if (!sendTableEntry(noticeCursor, boardSend, reason)) {
                boardSend.stage = BoardSend::Failed;
                boardSend.line = "Not sent: " + reason;
                std::fprintf(stderr, "torvane: board: %s\n", boardSend.line.c_str());
            }
            if (frameState.returnToTitle) break;
        }
        stepBoardSend(boardSend);
        // The range is checked before the table is indexed, and an entry without a valid date text
        // counts as empty: it can be neither shared nor sent.
        const bool listed = menuCursor >= 0 && menuCursor < 5 && isValidDateText(scores.scoreTable[menuCursor].dateText);
        OfferShareAction(listed ? 1 : 0);
        const int32_t step = menuCursorStep();
        if (step == MenuCancelled) break;
        // A replay that cannot be read is not played; the screen carries on.
        if (step == MenuConfirmed && menuCursor >= 0 && menuCursor < 5) {
            OfferShareAction(0);  // nothing to share while it is watched
            // The music is faded only if the replay was really watched. The share offer withdrawn
            // above returns on the next pass of the loop.
            if (playEntryBack(menuCursor, false)) fadeOutMusic();
        }
        if (step == MenuBrowsing && (shareKeyPressed() || TakeShareRequest())) {
            if (listed) {
                playMenuSound(music.okSound);
                sharing = true;
                noticeCursor = menuCursor;
            } else {
                playMenuSound(music.cancelSound);
            }
        }
        if (step == MenuBrowsing && boardKnown() && input.buttonState[ButtonLeft] == 1) {
            if (listed) {
                playMenuSound(music.okSound);
                // Any earlier send is dropped first, then the stage and line are set at once, so
                // the panel already says what is happening on the frame before the sending work
                // starts.
                dropBoardSend(boardSend);
                boardSend.stage = BoardSend::Sending;
                boardSend.line = "Making the replay to send...";
                boardMaking = true;
                // A share notice has priority over the board panel when drawing, so it must be
                // hidden for the new status to be seen.
                noticeShown = false;
                noticeCursor = menuCursor;
            } else {
                playMenuSound(music.cancelSound);
            }
        }
        if (sharing) dropBoardSend(boardSend);
        // Once hidden, the notice stays hidden even if the cursor comes back to the same entry.
        if (noticeShown && menuCursor != noticeCursor) noticeShown = false;

        drawCell(s.heading, 132.5f, 50);
        drawKeyHint("score.footer", HintBody, 320.0f, 420.0f, HintCentre, 255, 255, 600.0f);
        drawCell(s.arrow, 160, static_cast<float>(140 + 35 * menuCursor));
        for (int32_t p = 0; p < 5; ++p) {
            const float y = static_cast<float>(140 + 35 * p);
            drawCell(s.places[p], 180, y);
            drawDigits(s, lines[p].digits, lines[p].count, y);
        }
        DigitPlacement date[19];
        // Worked out every frame because the cursor may have moved. An empty entry gives 0, so the
        // unfilled date array is never read.
        const int32_t count =
            menuCursor >= 0 && menuCursor < 5 ? dateLineDigits(scores.scoreTable[menuCursor].dateText, date) : 0;
        drawDigits(s, date, count, 350);
        // The text has 35 characters of 11 pixels, so half its width is 5.5 * 35 = 192.5 and it
        // starts at x 127.5. A new wording needs a new count to stay centred.
        if (boardKnown()) drawShareText("LEFT: send to the board's open list", 320.0f - 5.5f * 35, 106.0f, 170, 170, 190);
        if (sharing) drawShareMaking();
        else if (noticeShown) drawShareNotice(notice);
        else if (boardSend.stage != BoardSend::Idle) drawBoardStatusPanel(boardSend.line, boardSend.stage);
    }
    // Every way out of the loop arrives here, so a send still under way is dropped and the share
    // offer withdrawn before the images go.
    dropBoardSend(boardSend);
    OfferShareAction(0);
    releaseShareNotice();
    deleteSheet(s);
}

// The result is ignored: with no playable first entry, the demonstration simply returns.
void playDemo() {
    playEntryBack(0, true);
}
