// The board's HTML pages: the current board (paged, one listing at a time),
// an entry's page, a player's page, the upload page and a page for errors.
// Pure rendering from the store's rows; every text a player gave (names,
// reasons that quote a file, anything from a request) goes through
// htmlEscape, and every name in a link through percentEncode. The pages use
// no inline script or style, so the server's Content-Security-Policy can
// forbid them (board/pages_assets.cpp holds the stylesheet and scripts).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "board/store.h"

// & < > " ' as character references; any byte below 0x20 but tab and
// newline, and DEL, dropped.
std::string htmlEscape(std::string_view text);

// "2026-12-18 01:32:03 UTC" (empty for 0).
std::string formatUtcTime(int64_t ms);
// A game's length from its frames (31 ms each): "7:24.17".
std::string formatGameTime(uint32_t frames);

constexpr int kBoardPageSize = 50;

struct BoardPageView {
    SeasonRow season;
    std::vector<SeasonRow> seasons;  // every season, for the links
    std::string listing;             // "ranked", "open", "unranked", "practice", "slowed" or "takeover"
    std::vector<EntryRow> rows;
    int64_t total = 0;               // lines of the whole listing
    int64_t page = 0;                // 0-based
};
std::string renderBoardPage(const BoardPageView& view);
// No season yet (the server serves no data set).
std::string renderNoBoardPage();

struct EntryPageView {
    EntryRow entry;
    SeasonRow season;
    std::string watchUrl;  // "/play/#r=..." (empty: the file could not be read)
    bool playServed = false;
};
std::string renderEntryPage(const EntryPageView& view);

struct PlayerPageView {
    std::string name;
    bool claimed = false;
    std::vector<EntryRow> rows;
    int64_t total = 0;
    int64_t page = 0;
};
std::string renderPlayerPage(const PlayerPageView& view);

std::string renderUploadPage(size_t maxFileBytes);

std::string renderMessagePage(int status, std::string_view title, std::string_view text);

// The stylesheet (/static/board.css) and the upload page's script
// (/static/upload.js).
const char* boardStylesheet();
const char* boardUploadScript();
