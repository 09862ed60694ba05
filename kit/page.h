// The page around the game in the browser build: the share action the game
// offers it, shareable files handed to it, and replays it hands the game (a
// link opened, a file dropped) with what became of them. Outside the
// browser there is no page: the game's calls do nothing and answer 0, and
// no replay ever arrives. Part of kit/kit.h.
#pragma once

#include <cstddef>
#include <cstdint>

// The screen offers the share action now (1) or no longer (0); the page
// shows its share button while it is offered.
void OfferShareAction(int32_t offered);
// A replay is watched with the viewer's controls (1) or no longer (0): the
// page's touch controls add the viewer's (pause, step, seek, take over).
void OfferViewerControls(int32_t on);
// 1 once after the page's share button was pressed (the press is taken).
int32_t TakeShareRequest();
// A shareable replay file the player saved: 1 when a page took it (it shows
// the link and copies it), 0 when there is no page (the caller writes the
// file itself).
int32_t HandSharedFileToPage(const char* name, const uint8_t* bytes, int32_t size);

// The replay the page handed over, waiting to be taken: its size in bytes
// (0: none), and taking it into out (size bytes): a link's text or a file's
// bytes (*isLink says which). Taking it empties the slot.
int32_t OfferedReplaySize();
int32_t TakeOfferedReplay(uint8_t* out, int32_t size, int32_t* isLink);
// What became of the replay the page handed over, for the page to show.
enum OfferedReplayState : int32_t {
    OfferedChecking = 0,  // taken; being checked
    OfferedVerified = 1,  // verified; the text is the verify line and the time it took; it plays now
    OfferedRefused = 2,   // not verified (another data set, rules version, a desync...): the text says why
    OfferedUnreadable = 3,  // not a replay at all (malformed, truncated, too large): the text says why
    OfferedPlayed = 4,    // its playback ended
};
// milliseconds: how long the check took (-1: not checked).
void ReportOfferedReplay(int32_t state, const char* text, int32_t milliseconds);

// The page's side (the web front end, and tests): a replay handed over (it
// replaces one still waiting; more than kMaxOfferedReplayBytes is refused
// unread, -1) and a press of the share button.
constexpr size_t kMaxOfferedReplayBytes = 4u << 20;
int32_t OfferReplayToGame(const uint8_t* bytes, size_t size, int32_t isLink);
void PressPageShareButton();
// The page's own hooks, set by the web front end (nullptr: no page).
struct PageHooks {
    void (*offerShare)(int32_t offered) = nullptr;
    void (*viewerControls)(int32_t on) = nullptr;
    int32_t (*takeFile)(const char* name, const uint8_t* bytes, int32_t size) = nullptr;
    void (*report)(int32_t state, const char* text, int32_t milliseconds) = nullptr;
};
void SetPageHooks(const PageHooks& hooks);
