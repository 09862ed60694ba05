// The board's HTML pages, rendered from the store's rows (see
// board/pages.h). Player-given text is escaped where it is written, never
// earlier, so nothing is escaped twice or forgotten.
#include "board/pages.h"

#include <cstdio>
#include <ctime>

#include "board/http_message.h"
#include "records/share_file.h"

// Builds complete HTML documents as strings. Each render function puts a body together from the
// rows in its view, using the helpers for names, tables and page links, and hands it to page,
// which adds the shared head, navigation and footer. page escapes the title but inserts the body
// and the extra head as they are, so text must go through htmlEscape on its way into a body.
// Nothing is kept between calls, and the store is not read here: the caller fills the view first.
std::string htmlEscape(std::string_view text) {
    std::string out;
    // Room for an eighth more than the input, so text with few special characters seldom needs to
    // grow the string.
    out.reserve(text.size() + text.size() / 8);
    for (const char c : text) {
        switch (c) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '"': out += "&quot;"; break;
            // Both kinds of quote are replaced, so the result can stand inside an attribute value
            // as well as between tags.
            case '\'': out += "&#39;"; break;
            default:
                // Drops control characters other than tab and newline. The cast matters: where
                // char is signed, the bytes of non-ASCII UTF-8 letters are negative and would be
                // dropped as smaller than 0x20.
                if ((static_cast<unsigned char>(c) < 0x20 && c != '\t' && c != '\n') || c == 0x7f) break;
                out.push_back(c);
        }
    }
    return out;
}

std::string formatUtcTime(int64_t ms) {
    // Zero or less stands for no time, and the cell or row stays blank instead of showing 1970.
    if (ms <= 0) return "";
    const std::time_t seconds = static_cast<std::time_t>(ms / 1000);
    std::tm utc{};
    // gmtime_r writes into the caller's struct; gmtime would share one buffer between threads.
    gmtime_r(&seconds, &utc);
    char text[40];
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S UTC", &utc);
    return text;
}

std::string formatGameTime(uint32_t frames) {
    // A frame counts as 31 ms, and hundredths are cut, not rounded: 1999 frames are 61969 ms,
    // shown as 1:01.96. Widened first, since the product leaves 32 bits from 138547333 frames on.
    const uint64_t ms = uint64_t(frames) * 31;
    char text[40];
    std::snprintf(text, sizeof text, "%llu:%02llu.%02llu", static_cast<unsigned long long>(ms / 60000),
                  static_cast<unsigned long long>(ms / 1000 % 60), static_cast<unsigned long long>(ms % 1000 / 10));
    return text;
}

namespace {
std::string str(int64_t v) { return std::to_string(v); }

// The page around a body: title, navigation, the stylesheet; `extraHead`
// is trusted markup (a refresh).
std::string page(std::string_view title, const std::string& body, const std::string& extraHead = "") {
    std::string out;
    out += "<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\">"
           "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">";
    out += extraHead;
    // Escaped here, so callers pass the title as plain text; escaping it beforehand would show the
    // entities to the reader.
    out += "<title>" + htmlEscape(title) + " - Torvane board</title>";
    out += "<link rel=\"stylesheet\" href=\"/static/board.css\"></head><body>";
    out += "<header><a class=\"brand\" href=\"/\">Torvane board</a><nav><a href=\"/\">Board</a>"
           "<a href=\"/upload\">Upload</a><a href=\"/play/\">Play</a></nav></header><main>";
    out += body;
    out += "</main><footer><p>Every replay here was played again by the server before it was ranked. "
           "<a href=\"/api/seasons\">API</a></p></footer></body></html>\n";
    return out;
}

std::string nameHtml(const std::string& name) {
    // An empty name has no player page to link to.
    if (name.empty()) return "<span class=\"anon\">(no name)</span>";
    // <bdi>: a name in a right-to-left script cannot turn the line around it.
    return "<a href=\"/players/" + percentEncode(name) + "\"><bdi>" + htmlEscape(name) + "</bdi></a>";
}

std::string stageText(int32_t startStage) {
    // A negative start stage marks a whole game; 0 and up is a practice game from that stage.
    return startStage < 0 ? std::string("whole game") : "practice from stage " + str(startStage);
}

// What a game was, as the entry page says it: where it began, its speed,
// and the replay frame a player took it over at.
std::string gameText(const EntryRow& e) {
    std::string out = stageText(e.startStage);
    // 100 is full speed and goes without saying.
    if (e.gameSpeed != 100) out += ", played at " + str(e.gameSpeed) + "% speed";
    // Zero or less means the game was not taken over.
    if (e.takeOverFrame > 0)
        out += ", <span id=\"takeover\">taken over from a watched replay at replay frame " + str(e.takeOverFrame) +
               "</span>";
    return out;
}

// The first twelve characters are enough to tell data sets apart by eye; a shorter string is taken
// whole.
std::string shortDigest(const std::string& hex) { return htmlEscape(hex.substr(0, 12)); }

std::string seasonTitle(const SeasonRow& s) {
    return "Season " + str(s.id) + " (rules " + str(s.rulesVersion) + ", data " + shortDigest(s.dataDigestHex) + ")";
}

// page counts from 0 in the links and from 1 in the text. base is written into an attribute as it
// stands, so it must already be escaped.
std::string pager(const std::string& base, int64_t page, int64_t total, int size) {
    // Rounds up: 101 entries at 50 a page are 150 / 50 = 3 pages. No entries count as one page,
    // which gets no pager.
    const int64_t pages = total > 0 ? (total + size - 1) / size : 1;
    if (pages <= 1) return "";
    std::string out = "<p class=\"pager\">";
    // A base that already holds a query is continued with an ampersand, written as an entity
    // because it stands in an attribute.
    const char* sep = base.find('?') == std::string::npos ? "?" : "&amp;";
    if (page > 0) out += "<a rel=\"prev\" href=\"" + base + sep + "page=" + str(page - 1) + "\">previous</a> ";
    out += "page " + str(page + 1) + " of " + str(pages);
    if (page + 1 < pages) out += " <a rel=\"next\" href=\"" + base + sep + "page=" + str(page + 1) + "\">next</a>";
    return out + "</p>";
}

// One table of entries: the board's or a player's.
std::string entryTable(const std::vector<EntryRow>& rows, bool withRank, bool withName, bool withStatus,
                       bool withStart, bool withTakeOver = false) {
    // The flags are tested in the same order for the heading and for each row; a new column has to
    // go in the same place in both, or the cells shift against their headings.
    std::string out = "<table class=\"entries\"><thead><tr>";
    if (withRank) out += "<th>#</th>";
    if (withName) out += "<th>Name</th>";
    if (withStart) out += "<th>From stage</th>";
    if (withTakeOver) out += "<th>Taken over at</th>";
    out += "<th>Score</th><th>Time</th><th>Stage</th><th>Outcome</th>";
    if (withStatus) out += "<th>Status</th>";
    out += "<th>Uploaded</th><th></th></tr></thead><tbody>";
    for (const EntryRow& e : rows) {
        // Until the server has played the game, the score, time, stage and outcome cells show what
        // the upload claimed; afterwards they show what the server found.
        const bool played = e.hasVerified;
        out += "<tr class=\"entry\" data-entry=\"" + str(e.id) + "\">";
        // A rank of 0 means the entry has none and shows as a dash.
        if (withRank) out += "<td class=\"rank\">" + (e.rank > 0 ? str(e.rank) : std::string("-")) + "</td>";
        if (withName) out += "<td class=\"name\">" + nameHtml(e.name) + "</td>";
        if (withStart) out += "<td>" + (e.startStage < 0 ? std::string("start") : str(e.startStage)) + "</td>";
        if (withTakeOver)
            out += "<td class=\"takeover\">replay frame " + str(e.takeOverFrame) + "</td>";
        out += "<td class=\"score\">" + str(played ? e.score : e.claimedScore) + "</td>";
        out += "<td>" + formatGameTime(played ? e.frames : e.claimedFrames) + "</td>";
        out += "<td>" + str(played ? e.stage : e.claimedStage) + "</td>";
        out += "<td>" + std::string(shareOutcomeName(played ? e.outcome : e.claimedOutcome)) + "</td>";
        // The listing follows in brackets unless it is empty or the ordinary one: a practice game
        // reads "verified (practice)", a ranked one just "verified".
        if (withStatus)
            out += "<td class=\"status status-" + htmlEscape(e.status) + "\">" + htmlEscape(e.status) +
                   (e.listing.empty() || e.listing == "ranked" ? "" : " (" + htmlEscape(e.listing) + ")") + "</td>";
        out += "<td>" + formatUtcTime(e.uploadedMs) + "</td>";
        out += "<td><a class=\"open\" href=\"/entries/" + str(e.id) + "\">entry</a></td></tr>";
    }
    if (rows.empty())
        out += "<tr><td colspan=\"9\" class=\"empty\">No entries yet.</td></tr>";
    return out + "</tbody></table>";
}
}  // namespace

std::string renderBoardPage(const BoardPageView& view) {
    const std::string seasonBase = "/boards/" + str(view.season.id);
    std::string body = "<h1>" + seasonTitle(view.season) + (view.season.current ? "" : " <small>closed</small>") +
                       "</h1>";
    body += "<p class=\"listings\">";
    // Pairs of the listing's value and its label. The value goes into the link's query and is
    // compared with view.listing, so both must use the same words.
    static const char* const listings[][2] = {
        {"ranked", "Ranked: whole games at full speed"}, {"practice", "Practice games"}, {"slowed", "Slowed games"},
        // Board sessions (board/sessions.h): the lists beside the board.
        {"open", "Open list: sent without a session"}, {"unranked", "Not ranked: sessions that did not hold"},
        // Games a player took over while watching a replay.
        {"takeover", "Take-over games"}};
    for (const auto& l : listings) {
        // The list being shown is plain bold text; the others are links that start at their first
        // page.
        if (view.listing == l[0])
            body += "<strong>" + std::string(l[1]) + "</strong> ";
        else
            body += "<a href=\"" + seasonBase + "?listing=" + l[0] + "\">" + l[1] + "</a> ";
    }
    body += "</p>";
    if (view.listing == "open")
        body += "<p class=\"note\" id=\"open-note\">Games sent without a board session: verified and listed here, "
                "never ranked. Only a game played in a session the board dealt ranks.</p>";
    if (view.listing == "takeover")
        body += "<p class=\"note\" id=\"takeover-note\">Games a player took over while watching a replay: the "
                "watched replay's presses up to the frame shown, the player's after it. Verified and listed here, "
                "never ranked.</p>";
    // The columns follow the listing: ranks on the ranked list, the start stage among practice
    // games, the take-over frame among take-overs. Status is left out here and shown on a player's
    // page.
    body += entryTable(view.rows, view.listing == "ranked", true, false, view.listing == "practice",
                       view.listing == "takeover");
    // The listing is kept in the page links, or the next page would lose the chosen list.
    body += pager(seasonBase + "?listing=" + htmlEscape(view.listing), view.page, view.total, kBoardPageSize);
    body += "<h2>Seasons</h2><ul class=\"seasons\">";
    for (const SeasonRow& s : view.seasons) {
        body += "<li><a href=\"/boards/" + str(s.id) + "\">" + seasonTitle(s) + "</a>" +
                (s.current ? " (open)" : " (closed, read-only)") + ", " + str(s.ranked) + " ranked</li>";
    }
    body += "</ul>";
    return page(seasonTitle(view.season), body);
}

std::string renderNoBoardPage() {
    return page("No board", "<h1>No board yet</h1><p>The server serves no data set.</p>");
}

std::string renderEntryPage(const EntryPageView& view) {
    const EntryRow& e = view.entry;
    // These two states are still going to change. They add the note below and the reload at the
    // end of this function; in any other state the page stays still.
    const bool pending = e.status == "queued" || e.status == "verifying";
    std::string body = "<h1>Entry " + str(e.id) + "</h1>";
    body += "<p class=\"status status-" + htmlEscape(e.status) + "\" id=\"status\">";
    // A verified entry shows verify's own line, which says "verified".
    body += e.status == "verified" && !e.line.empty() ? htmlEscape(e.line) : htmlEscape(e.status);
    if (e.status == "refused") body += ": <span id=\"reason\">" + htmlEscape(e.reason) + "</span>";
    if (pending) body += " (this page looks again every two seconds)";
    body += "</p><table class=\"facts\">";
    // Takes a plain label and a cell that is already markup, so each caller escapes the text it
    // passes.
    auto row = [&](const char* label, const std::string& html) {
        body += "<tr><th>" + std::string(label) + "</th><td>" + html + "</td></tr>";
    };
    row("Name", nameHtml(e.name));
    row("Season", "<a href=\"/boards/" + str(e.seasonId) + "\">" + seasonTitle(view.season) + "</a>");
    row("Game", gameText(e));
    // The claim stays on the page after verification, so it can be compared with the Played row
    // under it.
    row("Claimed", "score " + str(e.claimedScore) + ", " + formatGameTime(e.claimedFrames) + " (" +
                       str(e.claimedFrames) + " frames), stage " + str(e.claimedStage) + ", " +
                       shareOutcomeName(e.claimedOutcome));
    if (e.hasVerified)
        row("Played", "score " + str(e.score) + ", " + formatGameTime(e.frames) + " (" + str(e.frames) +
                          " frames), stage " + str(e.stage) + ", " + shareOutcomeName(e.outcome));
    if (e.rank > 0) row("Rank", "<strong id=\"rank\">" + str(e.rank) + "</strong>");
    if (!e.listing.empty()) row("Listed as", htmlEscape(e.listing));
    // A refused entry already gives its reason in the status line above.
    if (!e.ranked && !e.unrankedReason.empty() && e.status != "refused")
        row("Not ranked", "<span id=\"unranked\">" + htmlEscape(e.unrankedReason) + "</span>");
    row("Uploaded", formatUtcTime(e.uploadedMs));
    if (e.verifiedMs > 0) row("Checked", formatUtcTime(e.verifiedMs) + " in " + str(e.verifyMillis) + " ms");
    row("Made", htmlEscape(e.date) + " with game version " + htmlEscape(e.gameVersion));
    row("File", str(e.size) + " bytes, SHA-256 <code>" + htmlEscape(e.sha256Hex) + "</code>");
    body += "</table><p class=\"actions\"><a id=\"download\" href=\"/api/entries/" + str(e.id) +
            "/replay\" download=\"torvane-" + str(e.id) + ".tvr\">Download the replay</a>";
    // Without a URL there is no Watch link. Escaped because it goes into an attribute, where the
    // ampersands of a query must be entities.
    if (!view.watchUrl.empty())
        body += " <a id=\"watch\" class=\"watch\" href=\"" + htmlEscape(view.watchUrl) + "\">Watch</a>";
    if (!view.playServed) body += " <small>(this server does not serve the game at /play/)</small>";
    body += " <a href=\"/api/entries/" + str(e.id) + "\">as JSON</a></p>";
    // Browsers act on this tag by loading the page again after two seconds. The first load that
    // finds the entry settled comes without it, and the reloading ends.
    return page("Entry " + str(e.id), body, pending ? "<meta http-equiv=\"refresh\" content=\"2\">" : "");
}

std::string renderPlayerPage(const PlayerPageView& view) {
    std::string body = "<h1><bdi>" + htmlEscape(view.name) + "</bdi></h1>";
    // The explicit string is needed: a literal and the conditional's result are both plain
    // pointers, which cannot be added.
    body += std::string("<p>") + (view.claimed ? "This name is claimed by a player key." : "This name is not claimed.") +
            " " + str(view.total) + " entries.</p>";
    body += entryTable(view.rows, false, false, true, false);
    // The name is encoded before it becomes part of the base: pager looks for a question mark
    // there, and one in a raw name would be taken for the start of a query.
    body += pager("/players/" + percentEncode(view.name), view.page, view.total, kBoardPageSize);
    return page(view.name, body);
}

std::string renderUploadPage(size_t maxFileBytes) {
    std::string body = "<h1>Upload a replay</h1>";
    body += "<p>Drop a shareable replay (<code>.tvr</code>, at most " + str(int64_t(maxFileBytes)) +
            " bytes) below, or choose one. The server plays it again; once it is verified it goes on the board.</p>";
    // The fields have ids but no name attributes, so a plain browser submission would carry none
    // of them; sending is left to the script. The size limit is repeated in data-max, where a
    // script can read it without parsing the sentence above.
    body += "<form id=\"form\"><p><label>Name (optional) <input id=\"name\" maxlength=\"32\" autocomplete=\"nickname\">"
            "</label> <label>Player key <input id=\"key\" maxlength=\"128\" autocomplete=\"off\"></label></p>"
            "<p class=\"hint\">The first upload under a name with a key claims the name; later uploads under it need "
            "the same key. This browser keeps the key.</p>"
            "<div id=\"drop\" class=\"drop\" data-max=\"" + str(int64_t(maxFileBytes)) + "\">Drop a .tvr here or "
            "<label class=\"choose\">choose a file<input id=\"file\" type=\"file\" accept=\".tvr\"></label></div>"
            "</form><p id=\"progress\" class=\"progress\" aria-live=\"polite\"></p>";
    // Placed after the form, so its elements are already in the document when the script runs.
    body += "<script src=\"/static/upload.js\"></script>";
    return page("Upload", body);
}

std::string renderMessagePage(int status, std::string_view title, std::string_view text) {
    // The title is used twice and escaped once for each use: by page for the document title, and
    // here for the heading.
    return page(title, "<h1>" + htmlEscape(title) + "</h1><p class=\"message status-" + str(status) + "\">" +
                           htmlEscape(text) + "</p>");
}
