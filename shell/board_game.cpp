// A game for the board: the session, the dealt seed, the state checks of
// the live game, the file made from it and sent, and the status panel.
#include "shell/board_game.h"

#include <cstdio>
#include <cstring>

#include "build_config.h"
#include "gameplay/state_checks.h"
#include "kit/kit.h"
#include "records/board_player.h"
#include "records/game_speeds.h"
#include "records/protected_file.h"
#include "records/replay.h"
#include "records/save_folder.h"
#include "records/share_file.h"
#include "shell/share_notice.h"
#include "shell/share_saving.h"
#include "shell/shared_replays.h"
#include "spine/audio.h"
#include "spine/frame_service.h"
#include "spine/input.h"
#include "spine/record_list.h"

namespace {
// Carries one game for the board from START to its status panel, through the single shared `game`.
// The calls must come in order: askBoardForGame resets everything and asks for a session,
// prepareBoardGame settles whether there is one and starts collecting state checks, and
// takeBoardGame encodes the recording and starts the upload. The status calls then step and draw
// that upload each frame. If no board is in play, game.active stays false and the middle steps do
// nothing. sendTableEntry is separate and works on the caller's BoardSend.
constexpr int32_t kUnrankedNoticeFrames = 96;  // about three seconds
// At the 11 pixels a character that drawWaiting centres by, 55 columns take 605 pixels: from x 20
// to 625, inside the panel's edge at 632.
constexpr size_t kPanelColumns = 55;

// The state of one board game; a fresh value means no game and nothing sent. The file is kept
// after the upload starts so that keepUnsent can still write it out if the upload fails.
struct BoardGame {
    bool active = false;   // the game being played is for the board
    bool asking = false;
    uint32_t askedAt = 0;
    BoardRequest request;
    bool hasSession = false;
    BoardSession session;
    std::string unranked;  // why it is not ranked ("" with a session)
    std::vector<ShareCheck> checks;
    std::vector<uint8_t> file;
    BoardSend send;
    bool keptOnDisk = false;
    bool statusLoaded = false;
};
BoardGame game;
const BoardSession noSession;

void tell(const std::string& line) { std::fprintf(stderr, "torvane: board: %s\n", line.c_str()); }

// Callback for watchLiveGame; `user` must be the vector handed over in prepareBoardGame. The
// digest is copied, so the collected check does not depend on the one passed in.
void collectCheck(const StateCheck& check, void* user) {
    auto& checks = *static_cast<std::vector<ShareCheck>*>(user);
    ShareCheck c{check.frame, check.stage, {}};
    std::memcpy(c.digest, check.digest, sizeof c.digest);
    checks.push_back(c);
}

// Only the sign of `frame` counts: zero or more draws white text, negative draws the amber of a
// notice.
void drawWaiting(const std::string& line, int32_t frame) {
    drawImageTinted(music.systemBackImage, 0.0f, 0.0f, 255, 255, 255, 255);
    drawSharePanel(60, 200, 580, 280);
    const std::vector<std::string> lines = wrapWords(line, 45, 3);
    // Centres the block on y 240, the middle of the panel from 200 to 280, at 9 pixels for half a
    // line: two lines start at 222.
    float y = 240.0f - 9.0f * static_cast<float>(lines.size());
    for (const std::string& text : lines) {
        drawShareText(text, 320.0f - 5.5f * static_cast<float>(text.size()), y, 255, frame >= 0 ? 255 : 210,
                      frame >= 0 ? 255 : 63);
        y += kShareCharacterHeight;
    }
}

// Keeps a file that could not be sent beside the shareable replays, so a
// game that did not enter the table is not lost either.
void keepUnsent(BoardGame& g) {
    if (g.keptOnDisk || g.file.empty()) return;
    // Set before the write is tried: drawBoardStatus comes here every frame while the stage is
    // Failed, and a failing write would otherwise be repeated, with its message, each time.
    g.keptOnDisk = true;
    if (NetPageOrigin()[0]) return;  // in the browser there is no folder of ours
    char name[96];
    std::snprintf(name, sizeof name, "%s-unsent.tvr", scores.currentEntry.dateText[0] ? scores.currentEntry.dateText : "game");
    const std::string onDisk = sharedFileOnDisk(name);
    int error = 0;
    if (writeFileWhole(onDisk.c_str(), g.file.data(), g.file.size(), error)) {
        g.send.line += "; kept as shared/" + std::string(name);
    } else {
        std::fprintf(stderr, "torvane: could not save %s: %s\n", absolutePath(onDisk).c_str(), std::strerror(error));
    }
}
}  // namespace

void askBoardForGame() {
    // Both drops must precede the reset, which would overwrite the handles without ending their
    // requests. The reset also happens when no board is in play, so nothing of the last game
    // remains.
    dropBoardRequest(game.request);
    dropBoardSend(game.send);
    game = BoardGame{};
    if (!boardInPlay()) return;
    uint8_t digest[32];
    // The result is not needed here: the call fills the cache that readSession and takeBoardGame
    // use later.
    boardDataDigest(digest);  // read now, while START fades the title out
    game.active = true;
    game.asking = true;
    game.askedAt = NetClockMs();
    game.request = askForSession();
}

// Waits in a loop that keeps the frames running, and looks for the answer before it checks the
// deadline, so an answer that is already there is still taken. Without a session the game goes on,
// but with no dealt seed and with game.unranked set.
void prepareBoardGame() {
    if (!game.active) return;
    if (game.asking) {
        loadShareNotice();
        for (int32_t frame = 0;; ++frame) {
            BoardAnswer answer = takeBoardAnswer(game.request, nullptr);
            if (answer.done) {
                game.asking = false;
                std::string line;
                game.hasSession = readSession(answer, game.session, line);
                if (!game.hasSession) game.unranked = "Not ranked: " + line;
                break;
            }
            // Counted from askBoardForGame, not from here: if the fade took 700 ms, 1300 ms
            // remain. The unsigned subtraction stays right when the clock wraps.
            if (NetClockMs() - game.askedAt >= kSessionWaitMs) {
                dropBoardRequest(game.request);
                game.asking = false;
                game.unranked = "Not ranked: the board gave no game within 2 s";
                break;
            }
            if (serviceFrame()) break;
            drawWaiting("Asking the board for a game...", frame);
        }
        if (!game.unranked.empty()) {
            tell(game.unranked);
            for (int32_t frame = 0; frame < kUnrankedNoticeFrames && !serviceFrame(); ++frame) {
                drawWaiting(game.unranked + " - it goes to the open list", -1);
                // Frames 0 to 10 ignore the button, so the notice cannot vanish the moment it
                // appears.
                if (frame > 10 && input.buttonState[ButtonFirst] == 1) break;
            }
        }
        releaseShareNotice();
    }
    if (game.hasSession) dealNextRecordingSeed(game.session.seed);
    // Emptied before watching starts, so only this game's checks reach the file. The watcher keeps
    // a pointer to this vector, which must stay in place until stopWatchingPlayState.
    game.checks.clear();
    watchLiveGame(collectCheck, &game.checks);
}

void takeBoardGame(const GameOutcome& outcome) {
    const uint32_t end = replayFramesReadInPlay();
    // Stands before the early returns, so the callback is off whichever way the function is left.
    stopWatchingPlayState();
    if (!game.active || !input.recording) return;
    if (frameState.returnToTitle && !outcome.cleared) {  // given up: nothing to send
        game.active = false;
        return;
    }
    SharedReplay shared;
    shared.gameVersion = TORVANE_VERSION;
    shared.rulesVersion = kRulesVersion;
    std::string reason;
    if (!boardDataDigest(shared.dataDigest)) reason = "the data set's stages cannot be read";
    shared.seed = gameRecord.replaySeed;
    for (RecordNode* node = input.replayRecords ? input.replayRecords->head : nullptr; node; node = node->next) {
        const auto* record = static_cast<const ReplayRecord*>(node->data);
        // Stopping at the first late record relies on the list being in frame order. With end 500,
        // a record at frame 499 is kept, and the one at 500 ends the loop.
        if (record->frame >= end) break;  // pressed after play: decides nothing
        shared.records.push_back(ShareRecord{record->frame, record->bits});
    }
    shared.checks = game.checks;
    shared.frames = outcome.frames;
    shared.score = outcome.score;
    shared.stage = outcome.stage;
    shared.outcome = outcome.cleared ? ShareCleared : ShareGameOver;
    shared.gameSpeed = gameRecord.recordedGameSpeed;
    std::memcpy(shared.date, scores.currentEntry.dateText, sizeof shared.date);
    shared.name = cleanPlayerName(boardPlayer.name);
    // An unreadable data set has already filled `reason`, which skips the encoding and leads to
    // the failure branch. A null session sends the game to the open list.
    if (reason.empty() && encodeSharedReplay(shared, game.file, reason)) {
        startBoardSend(game.send, game.file, game.hasSession ? &game.session : nullptr);
    } else {
        game.send.stage = BoardSend::Failed;
        game.send.line = "Not sent: " + reason;
        tell(game.send.line);
    }
}

// Loads only when there is something to show; statusLoaded then lets drawing run and pairs this
// load with one release in endBoardStatus.
void beginBoardStatus() {
    if (game.send.stage == BoardSend::Idle) return;
    loadShareNotice();
    game.statusLoaded = true;
}

void drawBoardStatusPanel(const std::string& line, int32_t stage) {
    drawSharePanel(8, 436, 632, 478);
    const std::vector<std::string> lines = wrapWords(line, kPanelColumns, 2);
    // Both starts centre the text on y 457 at 9 pixels for half a line: 448 + 9 for one line, 439
    // + 18 for two.
    float y = lines.size() == 1 ? 448.0f : 439.0f;
    for (const std::string& text : lines) {
        if (stage == BoardSend::Verified) drawShareText(text, 20.0f, y, 255, 210, 63);
        else if (stage == BoardSend::Refused || stage == BoardSend::Failed) drawShareText(text, 20.0f, y, 255, 120, 110);
        else drawShareText(text, 20.0f, y);
        y += kShareCharacterHeight;
    }
}

// Drawing also drives the upload: without these calls its status does not advance. keepUnsent runs
// before the panel is drawn, so its addition to the line shows in the same frame.
void drawBoardStatus() {
    if (!game.statusLoaded) return;
    stepBoardSend(game.send);
    if (game.send.stage == BoardSend::Failed) keepUnsent(game);
    drawBoardStatusPanel(game.send.line, game.send.stage);
}

// Releases only the panel's resources; the send itself stays readable through lastBoardSend until
// the next askBoardForGame.
void endBoardStatus() {
    if (!game.statusLoaded) return;
    releaseShareNotice();
    game.statusLoaded = false;
}

const BoardSend& lastBoardSend() { return game.send; }
// The flag is tested because a refused session may have left some fields filled in game.session.
const BoardSession& lastBoardSession() { return game.hasSession ? game.session : noSession; }
const std::vector<uint8_t>& lastBoardFile() { return game.file; }
const std::string& lastUnrankedLine() { return game.unranked; }

// `place` counts from 0 to 4. The replay is found by the entry's date, and `send` is touched only
// once the file is ready, so a failure leaves its earlier status as it was.
bool sendTableEntry(int32_t place, BoardSend& send, std::string& reason) {
    if (place < 0 || place >= 5) return false;
    const ScoreEntry& entry = scores.scoreTable[place];
    char path[64];
    int32_t seed = 0;
    std::vector<ReplayRecord> records;
    if (!replayPathFor(entry.dateText, path) || !readReplayFile(path, entry.recordCount, seed, records)) {
        reason = "its replay file is missing or damaged";
        return false;
    }
    SharedReplay shared;
    shared.gameSpeed = listedGameSpeed(entry.dateText);
    std::memcpy(shared.date, entry.dateText, sizeof shared.date);
    shared.name = cleanPlayerName(boardPlayer.name);
    std::vector<uint8_t> bytes;
    // The order matters: shareOnRunningGame has to work on `shared` before encodeSharedReplay
    // turns it into bytes, and a failure of the first skips the second.
    if (!shareOnRunningGame(seed, records.data(), static_cast<int32_t>(records.size()), shared, reason) ||
        !encodeSharedReplay(shared, bytes, reason))
        return false;
    startBoardSend(send, bytes, nullptr);
    return true;
}
