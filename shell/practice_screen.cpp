// The practice screen: the five stages in the order a game meets them (those
// not reached yet dimmed and closed; the first is always open), WATCH THE
// LAST PRACTICE and BACK. The cursor passes over closed rows. A
// practice game starts its stage as a game starts, is recorded like any
// game so that it can be watched right after, and never enters the score
// table.
#include "shell/practice_screen.h"

#include <cstdio>
#include <cstring>
#include <initializer_list>

#include "gameplay/play_loop.h"
#include "kit/kit.h"
#include "records/reached_stages.h"
#include "records/replay.h"
#include "records/scores.h"
#include "shell/replay_viewer.h"
#include "shell/share_notice.h"
#include "shell/share_saving.h"
#include "shell/title_menu.h"
#include "spine/audio.h"
#include "spine/frame_service.h"
#include "spine/key_hints.h"
#include "spine/input.h"

namespace {

constexpr int32_t kWatchRow = 5;
constexpr int32_t kBackRow = 6;
constexpr int32_t kRowCount = 7;
constexpr float kRowTop = 112.0f;
constexpr float kRowStep = 38.0f;
constexpr float kLabelX = 118.0f;
constexpr int32_t kDimmed = 70;

// The last practice game this run: its stage and record count (-1: none),
// the date its record began and the game speed it was played at.
int32_t lastStage = -1;
int32_t lastRecords = -1;
char lastDate[20];
int32_t lastSpeed = 100;
uint32_t lastTakeOver = 0;  // the replay frame a taken-over game was played live from (0: none)

// Writes the game being recorded as the last practice game.
void keepRecordingAsLastPractice(int32_t stage) {
    std::snprintf(gameRecord.replayPath, sizeof gameRecord.replayPath, "%s", kPracticeReplayFile);
    const bool saved = saveRecording();
    lastStage = saved ? stage : -1;
    lastRecords = saved ? scores.currentEntry.recordCount : -1;
    std::memcpy(lastDate, scores.currentEntry.dateText, sizeof lastDate);
    lastSpeed = gameRecord.recordedGameSpeed;
    lastTakeOver = saved ? gameRecord.takeOverFrame : 0;
}

struct PracticeImages {
    int32_t background = -1, sheet = -1;
    int32_t rows[kRowCount] = {-1, -1, -1, -1, -1, -1, -1};
    int32_t none = -1, cursor = -1;
};

PracticeImages loadImages() {
    PracticeImages im;
    im.background = loadImageKeyed("data/res/practice/back.jpg");
    useKeyHints();
    im.sheet = loadImageKeyed("data/res/practice/practice.png");
    for (int32_t i = 0; i < kRowCount; ++i) im.rows[i] = DeriveSubImage(0, 34 * i, 300, 32, im.sheet);
    im.none = DeriveSubImage(0, 240, 500, 24, im.sheet);
    im.cursor = DeriveSubImage(0, 270, 22, 25, im.sheet);
    return im;
}

void releaseImages(PracticeImages& im) {
    for (int32_t& h : im.rows) DeleteImage(h);
    for (int32_t* h : {&im.none, &im.cursor, &im.sheet, &im.background}) DeleteImage(*h);
    im = PracticeImages();
    doneWithKeyHints();
}

bool rowOpen(int32_t row) {
    if (row < kWatchRow) return stageReached(kPracticeStages[row]);
    if (row == kWatchRow) return lastRecords >= 0;
    return true;
}

// The cursor moved by the menu step, carried on in the same direction past
// rows that cannot be chosen (BACK always can).
int32_t openRowFrom(int32_t row, int32_t direction) {
    for (int32_t tries = 0; tries < kRowCount && !rowOpen(row); ++tries) row = (row + direction + kRowCount) % kRowCount;
    return row;
}

float rowY(int32_t row) { return kRowTop + kRowStep * static_cast<float>(row) + (row >= kWatchRow ? 14.0f : 0.0f); }

void drawScreen(const PracticeImages& im, int32_t cursor, bool hint) {
    drawImageTinted(im.background, 0.0f, 0.0f, 255, 255, 255, 255);
    for (int32_t row = 0; row < kRowCount; ++row)
        drawImageTinted(im.rows[row], kLabelX, rowY(row), rowOpen(row) ? 255 : kDimmed, 255, 255, 255);
    if (reachedStages() == 1u << kFirstStage) drawImageTinted(im.none, kLabelX, 384.0f, 255, 255, 255, 255);
    drawImageTinted(im.cursor, kLabelX - 30.0f, rowY(cursor) + 4.0f, 255, 255, 255, 255);
    if (hint && cursor == kWatchRow && rowOpen(kWatchRow)) drawKeyHint("share.practice", HintBody, kLabelX, 410.0f, HintLeft);
}

// The menu; the row chosen (a stage row, the watch row) or -1 to leave.
// RIGHT on the watch row saves the last practice as a shareable file.
int32_t chooseRow(int32_t& cursor) {
    PracticeImages im = loadImages();
    loadShareNotice();
    cursor = openRowFrom(cursor, 1);
    menuCursor = cursor;
    menuItemCount = kRowCount;
    int32_t chosen = -1;
    ShareSaving notice;
    bool noticeShown = false, sharing = false;
    while (!serviceFrame()) {
        if (sharing) {
            sharing = false;
            notice = shareLastPractice();
            noticeShown = true;
            if (frameState.returnToTitle) break;
        }
        OfferShareAction(cursor == kWatchRow && rowOpen(kWatchRow) ? 1 : 0);
        int32_t step = menuCursorStep();
        menuCursor = openRowFrom(menuCursor, input.buttonState[ButtonUp] == 1 ? -1 : 1);
        if (menuCursor != cursor) noticeShown = false;
        cursor = menuCursor;
        if (step == MenuBrowsing && (shareKeyPressed() || TakeShareRequest()) && cursor == kWatchRow) {
            playMenuSound(rowOpen(kWatchRow) ? music.okSound : music.cancelSound);
            sharing = rowOpen(kWatchRow);
        }
        drawScreen(im, cursor, !sharing && !noticeShown);
        if (sharing) drawShareMaking();
        else if (noticeShown) drawShareNotice(notice);
        if (step == MenuCancelled) break;
        if (step != MenuConfirmed) continue;
        if (cursor == kBackRow) break;
        if (rowOpen(cursor)) {
            chosen = cursor;
            break;
        }
        playMenuSound(music.cancelSound);  // a stage not reached yet
    }
    OfferShareAction(0);  // nothing to share while a game or a replay runs
    releaseShareNotice();
    releaseImages(im);
    return chosen;
}

}  // namespace

bool playPracticeGame(int32_t stage, GameOutcome* outcome) {
    if (!stageReached(stage)) return false;
    fadeOutMusic();
    play.practiceStage = stage;
    const GameOutcome played = playGame();
    if (outcome) *outcome = played;
    // The recording is kept for watching, never entered in the table.
    if (input.recording) keepRecordingAsLastPractice(stage);
    endGame();
    play.practiceStage = -1;
    return true;
}

bool watchLastPractice(GameOutcome* outcome) {
    if (lastRecords < 0) return false;
    // In the viewer, which reads the file whole first: a take-over replaces
    // it as the last practice game only once the game it starts is over.
    if (!watchReplay(kPracticeReplayFile, lastRecords, lastStage)) return false;
    if (outcome) *outcome = lastWatchedOutcome;
    return true;
}

ShareSaving shareLastPractice() {
    if (lastRecords < 0) return ShareSaving{};
    return saveReplayAsShared(kPracticeReplayFile, lastRecords, lastDate, lastStage, lastSpeed, lastTakeOver);
}

bool keepTakenOverGame(int32_t startStage) {
    if (!input.recording) return false;
    keepRecordingAsLastPractice(startStage);
    return lastRecords >= 0;
}

void forgetLastPractice() {
    lastStage = -1;
    lastRecords = -1;
    lastTakeOver = 0;
}

void runPracticeScreen() {
    int32_t cursor = 0;
    for (;;) {
        playMusic("data/res/title/title.ogg");
        const int32_t row = chooseRow(cursor);
        if (row < 0 || frameState.returnToTitle) break;
        if (row == kWatchRow) watchLastPractice();
        else playPracticeGame(kPracticeStages[row]);
        if (frameState.returnToTitle) break;
    }
    fadeOutMusic();
}
