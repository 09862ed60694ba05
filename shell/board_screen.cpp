// The board screen: the season, its top ten and the player's line, loaded
// one request after another without holding a frame, and the chosen
// entry's replay fetched, verified and watched.
#include "shell/board_screen.h"

#include <cstdio>

#include "gameplay/play_loop.h"
#include "kit/kit.h"
#include "records/board_player.h"
#include "records/replay.h"
#include "records/share_file.h"
#include "shell/board_client.h"
#include "shell/replay_viewer.h"
#include "shell/share_notice.h"
#include "shell/shared_replays.h"
#include "shell/title_menu.h"
#include "spine/audio.h"
#include "spine/frame_service.h"
#include "spine/input.h"

namespace {
// The screen is a small state machine that advances inside the frame loop. runBoardScreen sends
// one request at a time and polls it once a frame; each finished answer fills in the season, the
// lines or the player's own line and starts the next request. After that it waits in Shown until a
// line is chosen, goes to Fetching and comes back. The readers turn the board's JSON into
// BoardLine values, which drawing and selection share through one cursor. A fetched replay has to
// decode and verify before it is watched.
constexpr int32_t kTimeoutMs = 5000;
constexpr size_t kNameColumns = 14;

// The first three steps run in this order, though a failure or a missing name skips ahead to
// Shown. Shown is the one step with no answer awaited.
enum Step : int32_t { AskSeasons, AskBoard, AskPlayer, Shown, Fetching };

// Each byte outside printable ASCII becomes one '?', so an accented letter of two UTF-8 bytes
// shows as two. A text that is too long keeps width - 1 characters and a '~': with width 14, 16
// letters become 13 and the mark. The width must be at least 1, since width - 1 is unsigned.
std::string fitted(const std::string& text, size_t width) {
    std::string out;
    for (unsigned char c : text) out += c >= 32 && c < 127 ? static_cast<char>(c) : '?';
    if (out.size() > width) out = out.substr(0, width - 1) + "~";
    return out;
}

std::string padLeft(const std::string& text, size_t width) {
    return text.size() >= width ? text : std::string(width - text.size(), ' ') + text;
}

void tell(const std::string& line) { std::fprintf(stderr, "torvane: board: %s\n", line.c_str()); }

// Verifies the fetched file on the running game and watches it in the
// replay viewer (seek, step back, take over); the line says what became of
// it.
std::string watchFetched(const std::vector<uint8_t>& bytes, int64_t id) {
    SharedReplay replay;
    std::string reason;
    // Nothing is played from bytes that do not decode; the reason goes back to the caller as the
    // message to show.
    if (!decodeSharedReplay(bytes.data(), bytes.size(), replay, reason)) return "Entry " + std::to_string(id) + ": not a replay: " + reason;
    const VerifyReport report = verifyOnRunningGame(replay);
    // A leave request raised during the verification also stops here, and its flag stays set for
    // the caller's loop to see.
    if (report.status != Verified || frameState.returnToTitle) return "Entry " + std::to_string(id) + ": " + report.line;
    fadeOutMusic();
    // Watched with the viewer's controls, and taken over from there at will.
    watchSharedReplay(replay);
    // Clears a leave request left over from the viewing, so that it is not taken for a wish to
    // leave the board as well.
    frameState.returnToTitle = false;
    playMusic("data/res/title/title.ogg");
    return "Entry " + std::to_string(id) + ": " + report.line;
}
}  // namespace

std::vector<BoardLine> readBoardLines(const JsonValue& board) {
    std::vector<BoardLine> lines;
    const JsonValue* entries = board.get("entries");
    if (!entries || entries->kind != JsonValue::Array) return lines;
    for (const JsonValue& e : entries->items) {
        // Skipped entries do not count towards the ten, so the limit is on lines kept, not on
        // entries read.
        if (lines.size() == 10) break;
        if (e.kind != JsonValue::Object) continue;
        BoardLine line;
        // An entry without a rank gets its place among the kept lines: with two kept already, it
        // becomes 3.
        line.rank = e.numberOf("rank", static_cast<int64_t>(lines.size()) + 1);
        line.name = e.textOf("name");
        line.score = e.numberOf("score");
        line.frames = e.numberOf("frames");
        line.id = e.numberOf("id");
        lines.push_back(line);
    }
    return lines;
}

bool readOwnLine(const JsonValue& player, int64_t season, BoardLine& out) {
    const JsonValue* entries = player.get("entries");
    if (!entries || entries->kind != JsonValue::Array) return false;
    bool found = false;
    for (const JsonValue& e : entries->items) {
        // Only verified, ranked entries of the asked season count; a missing status, flag or
        // season falls back to a value that normally fails the test.
        if (e.textOf("status") != "verified" || !e.flagOf("ranked") || e.numberOf("season") != season) continue;
        const int64_t rank = e.numberOf("rank");
        // The lowest rank wins and a tie keeps the earlier entry: ranks 7, 3, 5 leave 3. A missing
        // rank reads as 0 and is dropped. When nothing qualifies, out is left untouched.
        if (rank <= 0 || (found && rank >= out.rank)) continue;
        const JsonValue* played = e.get("played");
        out.rank = rank;
        out.name = e.textOf("name");
        // The figures under "played" take precedence over the entry's own when that member is
        // present.
        out.score = played ? played->numberOf("score") : e.numberOf("score");
        out.frames = played ? played->numberOf("frames") : e.numberOf("frames");
        out.id = e.numberOf("id");
        found = true;
    }
    return found;
}

std::string formatBoardLine(const BoardLine& line) {
    // The widths give 39 characters for ordinary values, and larger numbers widen the line. Even
    // three 20-character numbers make 78, which fits the buffer.
    char text[96];
    std::snprintf(text, sizeof text, "%4lld  %-14s %10lld %7lld", static_cast<long long>(line.rank),
                  fitted(line.name, kNameColumns).c_str(), static_cast<long long>(line.score),
                  static_cast<long long>(line.frames));
    return text;
}

void runBoardScreen() {
    loadShareNotice();
    playMusic("data/res/title/title.ogg");
    Step step = AskSeasons;
    BoardRequest request = getFromBoard("/api/seasons", kTimeoutMs);
    int64_t season = 0, total = 0;
    std::vector<BoardLine> lines;
    BoardLine own;
    bool hasOwn = false;
    std::string message = "Asking the board...";
    int64_t fetchingId = 0;
    int32_t cursor = 0;

    while (!serviceFrame()) {
        if (step != Shown) {
            // Polled without waiting for the answer: until it is done, the rest of the loop still
            // reads the buttons and draws.
            BoardAnswer answer = takeBoardAnswer(request, nullptr);
            if (answer.done) {
                // A failed player request is let through, because the top ten is already loaded
                // and can be shown without the player's line.
                if (!answer.ok && step != AskPlayer) {
                    message = answer.line;
                    tell(message);
                    step = Shown;
                } else if (step == AskSeasons) {
                    // The first season listed serves until one flagged current replaces it: ids 3,
                    // 4 (current), 5 give 3, then 4, and 5 is passed over. An id of 0 means that
                    // no season was found.
                    const JsonValue* list = answer.json.get("seasons");
                    if (list && list->kind == JsonValue::Array)
                        for (const JsonValue& s : list->items)
                            if (season == 0 || s.flagOf("current")) season = s.numberOf("id");
                    if (season == 0) {
                        message = "The board has no season yet";
                        step = Shown;
                    } else {
                        step = AskBoard;
                        request = getFromBoard("/api/boards/" + std::to_string(season) + "?offset=0&limit=10", kTimeoutMs);
                    }
                } else if (step == AskBoard) {
                    lines = readBoardLines(answer.json);
                    total = answer.json.numberOf("total", static_cast<int64_t>(lines.size()));
                    message = lines.empty() ? "No ranked game yet: be the first" : "";
                    if (!boardPlayer.name.empty()) {
                        step = AskPlayer;
                        request = getFromBoard("/api/players/" + percentEncode(boardPlayer.name), kTimeoutMs);
                    } else {
                        step = Shown;
                    }
                } else if (step == AskPlayer) {
                    // A name with no entries yet is answered 404: no line of one's own.
                    hasOwn = answer.ok && readOwnLine(answer.json, season, own);
                    step = Shown;
                } else if (step == Fetching) {
                    step = Shown;
                    if (!answer.ok || answer.bytes.empty()) {
                        message = "Entry " + std::to_string(fetchingId) + ": " + (answer.line.empty() ? "no replay" : answer.line);
                        tell(message);
                    } else {
                        message = watchFetched(answer.bytes, fetchingId);
                    }
                }
            }
        }
        // The player's own line counts as one more row after the top ten, so its late arrival does
        // not shift the row under the cursor.
        const int32_t count = static_cast<int32_t>(lines.size()) + (hasOwn ? 1 : 0);
        // Adding count before taking 1 keeps the remainder from going negative: with 10 rows, row
        // 0 goes to (0 + 10 - 1) % 10 = 9.
        if (input.buttonState[ButtonUp] == 1 && count > 0) cursor = (cursor + count - 1) % count, playMenuSound(music.selectSound);
        if (input.buttonState[ButtonDown] == 1 && count > 0) cursor = (cursor + 1) % count, playMenuSound(music.selectSound);
        if (input.buttonState[ButtonSecond] == 1) {
            playMenuSound(music.cancelSound);
            break;
        }
        // Accepted only in Shown, so a new request never replaces one whose answer is still
        // awaited.
        if (input.buttonState[ButtonFirst] == 1 && step == Shown && count > 0) {
            const BoardLine& chosen = cursor < static_cast<int32_t>(lines.size()) ? lines[cursor] : own;
            playMenuSound(music.okSound);
            fetchingId = chosen.id;
            step = Fetching;
            message = "Fetching entry " + std::to_string(chosen.id) + "...";
            request = getFromBoard("/api/entries/" + std::to_string(chosen.id) + "/replay", 15000);
        }

        drawImageTinted(music.systemBackImage, 0.0f, 0.0f, 255, 255, 255, 255);
        const std::string heading = season ? "BOARD - SEASON " + std::to_string(season) + " (" + std::to_string(total) + " ranked)" : "BOARD";
        drawShareText(heading, 320.0f - 5.5f * static_cast<float>(heading.size()), 40.0f, 255, 210, 63);
        // The headings follow formatBoardLine's columns: SCORE ends at character 31 and FRAMES at
        // 39, as the numbers below them do.
        drawShareText("RANK  NAME                SCORE  FRAMES", 40.0f, 80.0f, 150, 150, 170);
        for (int32_t i = 0; i < static_cast<int32_t>(lines.size()); ++i) {
            // Compares the full name, not the fitted one, so two long names cut to the same text
            // are not confused.
            const bool mine = !boardPlayer.name.empty() && lines[i].name == boardPlayer.name;
            const bool here = i == cursor;
            const float y = 104.0f + 24.0f * static_cast<float>(i);
            if (here) drawSharePanel(30, static_cast<int32_t>(y) - 3, 610, static_cast<int32_t>(y) + 20);
            drawShareText(formatBoardLine(lines[i]), 40.0f, y, 255, mine ? 210 : 255, mine ? 63 : 255);
        }
        if (hasOwn) {
            const bool here = cursor == static_cast<int32_t>(lines.size());
            if (here) drawSharePanel(30, 353, 610, 376);
            drawShareText(formatBoardLine(own) + "  (you)", 40.0f, 356.0f, 255, 210, 63);
        } else if (!boardPlayer.name.empty() && step == Shown && season) {
            // Six spaces stand for the rank column and its gap, which puts the name under NAME.
            // The wait for Shown keeps this line from appearing before the player's answer is in.
            drawShareText(padLeft("", 6) + fitted(boardPlayer.name, kNameColumns) + ": no ranked game this season", 40.0f, 356.0f,
                          170, 170, 190);
        }
        if (!message.empty()) {
            const std::vector<std::string> text = wrapWords(message, 55, 2);
            float y = 392.0f;
            for (const std::string& t : text) drawShareText(t, 20.0f, y, 255, 200, 200), y += kShareCharacterHeight;
        }
        // 36 is the length of this text, and 5.5 is half of an 11-pixel character; a changed text
        // needs a new count to stay centred.
        drawShareText("Up/Down: choose   Z: watch   X: back", 320.0f - 5.5f * 36, 446.0f, 150, 150, 170);
    }
    // X or a leave request can end the loop while an answer is still awaited, so the request is
    // given up here.
    dropBoardRequest(request);
    releaseShareNotice();
    fadeOutMusic();
}
