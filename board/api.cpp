// The board's request handlers (see board/api.h): admission of a request
// from its head, then routing to the JSON API, the pages, /healthz,
// /metrics and the browser build's files. Everything a reply says about an
// entry comes from the store; JSON goes through nlohmann-json (invalid UTF-8
// replaced, never thrown), HTML through board/pages.cpp's escaping.
#include "board/api.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <nlohmann/json.hpp>

#include "board/pages.h"
#include "board/sessions.h"
#include "board/store.h"
#include "gameplay/state_checks.h"
#include "records/share_file.h"
#include "spine/sha256.h"

using json = nlohmann::json;

namespace {
// Measured on the path as it came, still percent-encoded, before splitPath decodes anything.
constexpr size_t kMaxPathBytes = 2048;
// Bounds three headers in apiUpload: the player's key, the session and its token.
constexpr size_t kMaxKeyBytes = 256;
// The limit holds for the encoded form. A name of 32 characters at 4 UTF-8 bytes each, every byte
// written as %XX, takes 32 * 4 * 3 = 384 bytes and still fits.
constexpr size_t kMaxNameHeaderBytes = 512;
// The largest row offset of a listing. pageParams applies it directly; pageParam divides it by the
// page size, so that page number times page size stays within it too.
constexpr int64_t kMaxOffset = 1000000000;
// 67108864 bytes. playFile reads a file whole into the reply, so this is also the most memory one
// such reply takes for its body.
constexpr off_t kMaxPlayFileBytes = 64ll << 20;

// An indent of -1 gives the compact form on one line. The error handler has to be named: the
// library's default is strict and throws on a byte that is not UTF-8.
std::string dump(const json& value) {
    return value.dump(-1, ' ', false, json::error_handler_t::replace) + "\n";
}

// Headers every reply of the board's own pages and API carries.
void addCommonHeaders(HttpReply& reply) {
    // Keeps a browser from guessing another type than the Content-Type sent, which matters where
    // the body holds text or bytes that a player supplied.
    reply.headers.emplace_back("X-Content-Type-Options", "nosniff");
    reply.headers.emplace_back("Referrer-Policy", "no-referrer");
}

// Replies are marked no-store unless the caller changes it. apiBoard does, because its replies
// carry an ETag and a browser must be allowed to keep them for that to be of use.
HttpReply jsonReply(int status, const json& value) {
    HttpReply reply;
    reply.status = status;
    reply.body = dump(value);
    reply.headers.emplace_back("Content-Type", "application/json");
    reply.headers.emplace_back("Cache-Control", "no-store");
    addCommonHeaders(reply);
    return reply;
}

HttpReply htmlReply(int status, std::string html) {
    HttpReply reply;
    reply.status = status;
    reply.body = std::move(html);
    reply.headers.emplace_back("Content-Type", "text/html; charset=utf-8");
    reply.headers.emplace_back("Cache-Control", "no-store");
    // Scripts and styles run only from this server's own URLs, never inline, so whatever a page
    // needs has to be served as a file, as route does under /static/. A script or style written
    // into the HTML would be ignored by the browser.
    reply.headers.emplace_back("Content-Security-Policy",
                               "default-src 'none'; script-src 'self'; style-src 'self'; img-src 'self'; "
                               "connect-src 'self'; form-action 'self'; base-uri 'none'; frame-ancestors 'none'");
    reply.headers.emplace_back("X-Frame-Options", "DENY");
    addCommonHeaders(reply);
    return reply;
}

// Sets no Cache-Control: the caller adds its own, no-store for the metrics and 300 seconds for the
// style sheet and script.
HttpReply textReply(int status, const char* type, std::string body) {
    HttpReply reply;
    reply.status = status;
    reply.body = std::move(body);
    reply.headers.emplace_back("Content-Type", type);
    addCommonHeaders(reply);
    return reply;
}

// rfind from position 0 can match only at the start, so this is a prefix test. The slash belongs
// to the prefix: "/api/x" and "/api" are API paths, "/apix" is not.
bool isApiPath(const std::string& path) { return path.rfind("/api/", 0) == 0 || path == "/api"; }

// An error in the form the path's reader expects: JSON under /api/, a page
// elsewhere.
HttpReply errorFor(const HttpRequest& request, int status, const std::string& reason) {
    // The health and metrics paths are read by programs, so they get JSON as well. The test is on
    // the raw path, so this also works for a request refused before its path was split.
    if (isApiPath(request.path) || request.path == "/healthz" || request.path == "/metrics")
        return jsonError(status, reason);
    return htmlReply(status, renderMessagePage(status, httpStatusText(status), reason));
}

// The path's segments, each percent-decoded; false when one does not decode.
bool splitPath(const std::string& path, std::vector<std::string>& segments) {
    // The path is cut at its slashes first and each piece decoded after, so an encoded slash (%2F)
    // stays inside its segment and does not make a new one. A segment may therefore hold a '/'
    // that its user has to expect.
    segments.clear();
    if (path.empty() || path[0] != '/' || path.size() > kMaxPathBytes) return false;
    size_t at = 1;
    // The test is <= so that a trailing slash yields a last, empty segment. "/play/" has size 6:
    // the first pass takes "play" and sets at to 6, the second takes "" and sets it to 7. "/"
    // gives one empty segment, which route knows as the front page.
    while (at <= path.size()) {
        size_t end = path.find('/', at);
        if (end == std::string::npos) end = path.size();
        std::string segment;
        if (!percentDecode(std::string_view(path).substr(at, end - at), segment, false)) return false;
        segments.push_back(std::move(segment));
        at = end + 1;
    }
    return true;
}

// Ids start at 1. That 0 is refused matters to boardPageReply, where season 0 stands for the
// current season: the address /boards/0 cannot reach it.
bool parseId(const std::string& text, int64_t& id) { return parseWholeNumber(text, 1, INT64_MAX / 2, id); }

// Two digits a byte, the high half first: 0xA7 becomes "a7".
std::string hexOf(const uint8_t* bytes, size_t n) {
    static const char* digits = "0123456789abcdef";
    std::string out;
    for (size_t i = 0; i < n; ++i) {
        out.push_back(digits[bytes[i] >> 4]);
        out.push_back(digits[bytes[i] & 15]);
    }
    return out;
}

// Used both in the list of seasons and inside each board reply. The time is given twice, as text
// for people and in milliseconds for programs.
json seasonJson(const SeasonRow& s) {
    return json{{"id", s.id},
                {"rulesVersion", s.rulesVersion},
                {"dataDigest", s.dataDigestHex},
                {"current", s.current},
                {"created", formatUtcTime(s.createdMs)},
                {"createdMs", s.createdMs},
                {"ranked", s.ranked},
                {"url", "/api/boards/" + std::to_string(s.id)},
                {"page", "/boards/" + std::to_string(s.id)}};
}

// One shape for every result, so that a reader can compare an entry's "claimed" with its "played"
// field by field. Callers add their own fields to the object it returns.
json resultJson(uint32_t frames, int32_t score, int32_t stage, uint8_t outcome) {
    return json{{"frames", frames}, {"score", score}, {"stage", stage}, {"outcome", shareOutcomeName(outcome)}};
}

// The full account of an entry, its claimed result beside the played one. "played" is null until
// hasVerified is set, and a negative startStage or a verifiedMs of 0 becomes null rather than a
// number that looks real.
json entryJson(const EntryRow& e) {
    const std::string id = std::to_string(e.id);
    json claimed = resultJson(e.claimedFrames, e.claimedScore, e.claimedStage, e.claimedOutcome);
    claimed["start"] = e.startStage < 0 ? json(nullptr) : json(e.startStage);
    claimed["speed"] = e.gameSpeed;
    // A game taken over from a watched replay: the replay frame the player
    // took it over at (null: played from its start).
    const json takeOver = e.takeOverFrame > 0 ? json(e.takeOverFrame) : json(nullptr);
    claimed["takeover"] = takeOver;
    // Of a session only its presence is told, not its id. The take-over frame stands both here and
    // inside "claimed", with the same value.
    return json{{"id", e.id},
                {"season", e.seasonId},
                {"status", e.status},
                {"reason", e.reason},
                {"line", e.line},
                {"name", e.name},
                {"sha256", e.sha256Hex},
                {"uploaded", formatUtcTime(e.uploadedMs)},
                {"uploadedMs", e.uploadedMs},
                {"verified", e.verifiedMs > 0 ? json(formatUtcTime(e.verifiedMs)) : json(nullptr)},
                {"verifiedMs", e.verifiedMs},
                {"verifyMillis", e.verifyMillis},
                {"claimed", claimed},
                {"played", e.hasVerified ? resultJson(e.frames, e.score, e.stage, e.outcome) : json(nullptr)},
                {"listing", e.listing},
                {"takeover", takeOver},
                {"ranked", e.ranked},
                {"rank", e.rank},
                {"unrankedReason", e.unrankedReason},  // board/sessions.h
                {"session", !e.sessionId.empty()},
                {"tries", e.tries},
                {"size", e.size},
                {"gameVersion", e.gameVersion},
                {"date", e.date},
                {"replayUrl", "/api/entries/" + id + "/replay"},
                {"page", "/entries/" + id}};
}

// One line of a board: what the board shows of an entry.
json boardLineJson(const EntryRow& e) {
    // These are the fields entryJson gives as "played", not the claimed ones, so a board line does
    // not show what the upload merely said of itself.
    json line = resultJson(e.frames, e.score, e.stage, e.outcome);
    line["rank"] = e.rank;
    line["id"] = e.id;
    line["name"] = e.name;
    line["uploaded"] = formatUtcTime(e.uploadedMs);
    line["start"] = e.startStage < 0 ? json(nullptr) : json(e.startStage);
    line["speed"] = e.gameSpeed;
    line["takeover"] = e.takeOverFrame > 0 ? json(e.takeOverFrame) : json(nullptr);
    line["url"] = "/api/entries/" + std::to_string(e.id);
    return line;
}

// The names accepted here are also written out in apiBoard's 400 message, so a new listing has to
// be added in both places. The API refuses an unknown name, while the board page shows "ranked"
// instead.
bool validListing(const std::string& listing) {
    return listing == "ranked" || listing == "practice" || listing == "slowed" || listing == "open" ||
           listing == "unranked" || listing == "takeover";
}

// offset/limit or page of a listing; false with the reason.
bool pageParams(const std::vector<std::pair<std::string, std::string>>& params, int64_t& offset, int& limit,
                int defaultLimit, std::string& reason) {
    // The defaults go in first, so a parameter that is missing leaves them standing.
    offset = 0;
    limit = defaultLimit;
    // The return uses the comma operator: it sets the reason, then returns false. A value out of
    // range is refused, not clamped.
    if (const std::string* o = findParam(params, "offset"); o && !parseWholeNumber(*o, 0, kMaxOffset, offset))
        return reason = "offset must be a whole number from 0 to " + std::to_string(kMaxOffset), false;
    if (const std::string* l = findParam(params, "limit")) {
        int64_t v = 0;
        // Read into 64 bits and checked against 100 first, so the cast to int below cannot lose
        // anything.
        if (!parseWholeNumber(*l, 1, 100, v)) return reason = "limit must be a whole number from 1 to 100", false;
        limit = static_cast<int>(v);
    }
    return true;
}

// Finds the first season marked current and hands back the whole list as well, which the board
// page needs anyway. False means there are no seasons at all.
bool currentSeason(Store* store, SeasonRow& out, std::vector<SeasonRow>& seasons) {
    seasons = listSeasons(store);
    for (const SeasonRow& s : seasons)
        if (s.current) return out = s, true;
    if (seasons.empty()) return false;
    // No season is current: the first of the list stands in, and the result is still true. The
    // board page is content with that; a caller that needs a running season has to look at
    // out.current, as apiSession does.
    out = seasons.front();
    return true;
}

// The first 12 bytes of the SHA-256, as 24 hex digits. The double quotes are part of an ETag's
// syntax and of the string matchesTag compares, so they must stay.
std::string etagOf(const std::string& text) {
    uint8_t digest[32];
    sha256Of(text.data(), text.size(), digest);
    return "\"" + hexOf(digest, 12) + "\"";
}

// If-None-Match holds the tag (or *).
bool matchesTag(const HttpRequest& request, const std::string& tag) {
    // The header may list several tags, separated by commas. Cutting at each comma is enough
    // because the tags made by etagOf hold only hex digits and their quotes.
    const std::string* given = findHeader(request, "if-none-match");
    if (!given) return false;
    if (*given == "*") return true;
    size_t at = 0;
    while (at < given->size()) {
        size_t end = given->find(',', at);
        if (end == std::string::npos) end = given->size();
        std::string one = given->substr(at, end - at);
        while (!one.empty() && one.front() == ' ') one.erase(0, 1);
        while (!one.empty() && one.back() == ' ') one.pop_back();
        // A proxy may have marked the tag weak. If-None-Match compares weakly, so the mark is
        // dropped: W/"ab" matches "ab".
        if (one.rfind("W/", 0) == 0) one.erase(0, 2);
        if (one == tag) return true;
        at = end + 1;
    }
    return false;
}

// ---- The API -----------------------------------------------------------------

HttpReply apiSeasons(BoardService& service) {
    // The rules version on the outside is the server's own; each season carries the one it was
    // made for, so a client can tell which seasons its game fits.
    json list = json::array();
    for (const SeasonRow& s : listSeasons(service.store)) list.push_back(seasonJson(s));
    return jsonReply(200, json{{"rulesVersion", kRulesVersion}, {"seasons", list}});
}

// One page of a season's board. listingOfPath is set for the addresses that name the listing
// themselves (/open, /takeover) and wins over a ?listing= in the query; without either the listing
// is "ranked".
HttpReply apiBoard(BoardService& service, const HttpRequest& request, int64_t seasonId,
                   const char* listingOfPath = nullptr) {
    SeasonRow season;
    if (!getSeason(service.store, seasonId, season)) return jsonError(404, "no such season");
    const auto params = parseQuery(request.query);
    int64_t offset = 0;
    int limit = 0;
    std::string reason;
    if (!pageParams(params, offset, limit, 100, reason)) return jsonError(400, reason);
    const std::string* listingParam = findParam(params, "listing");
    const std::string listing = listingOfPath ? listingOfPath : listingParam ? *listingParam : "ranked";
    if (!validListing(listing))
        return jsonError(400, "listing must be ranked, open, unranked, practice, slowed or takeover");
    // The tag covers everything that chooses the lines. The slashes keep numbers apart: offset 1
    // with limit 15 and offset 11 with limit 5 would both read "115" without them. It is only as
    // good as boardVersion, which must change whenever a line of the season's boards does.
    const std::string tag = etagOf(boardVersion(service.store, seasonId) + "/" + listing + "/" +
                                   std::to_string(offset) + "/" + std::to_string(limit));
    // Checked before boardPage is asked, so a client whose copy still holds costs no listing
    // query. A 304 has no body but repeats the tag.
    if (matchesTag(request, tag)) {
        HttpReply reply;
        reply.status = 304;
        reply.headers.emplace_back("ETag", tag);
        reply.headers.emplace_back("Cache-Control", "no-cache");
        return reply;
    }
    int64_t total = 0;
    json lines = json::array();
    for (const EntryRow& e : boardPage(service.store, seasonId, listing, offset, limit, total))
        lines.push_back(boardLineJson(e));
    HttpReply reply = jsonReply(200, json{{"season", seasonJson(season)},
                                          {"listing", listing},
                                          {"offset", offset},
                                          {"limit", limit},
                                          {"total", total},
                                          {"entries", lines}});
    // Replaces the no-store that jsonReply put in, rather than adding a second header. no-cache
    // lets the browser keep the reply but makes it ask each time, which is when it sends the tag
    // back.
    for (auto& [name, value] : reply.headers)
        if (name == "Cache-Control") value = "no-cache";
    reply.headers.emplace_back("ETag", tag);
    return reply;
}

// This is where the statusUrl of an upload's reply leads: the uploader asks here again until the
// status is no longer queued or verifying.
HttpReply apiEntry(BoardService& service, int64_t id) {
    EntryRow entry;
    if (!getEntry(service.store, id, entry)) return jsonError(404, "no such entry");
    return jsonReply(200, entryJson(entry));
}

// Hands out the stored bytes of a replay as a download.
HttpReply apiReplay(BoardService& service, int64_t id) {
    std::vector<uint8_t> bytes;
    if (!getReplayBytes(service.store, id, bytes)) return jsonError(404, "no such entry");
    HttpReply reply;
    reply.body.assign(bytes.begin(), bytes.end());
    reply.headers.emplace_back("Content-Type", "application/octet-stream");
    // The file name is built from the number alone, so nothing in it needs quoting.
    reply.headers.emplace_back("Content-Disposition",
                               "attachment; filename=\"torvane-" + std::to_string(id) + ".tvr\"");
    // May be kept for a day (86400 s) without asking again, by shared caches too. This rests on
    // the bytes under an id never changing once stored.
    reply.headers.emplace_back("Cache-Control", "public, max-age=86400, immutable");
    addCommonHeaders(reply);
    return reply;
}

HttpReply apiPlayer(BoardService& service, const HttpRequest& request, const std::string& name) {
    const auto params = parseQuery(request.query);
    int64_t offset = 0;
    int limit = 0;
    std::string reason;
    if (!pageParams(params, offset, limit, 100, reason)) return jsonError(400, reason);
    int64_t total = 0;
    const std::vector<EntryRow> rows = playerEntries(service.store, name, offset, limit, total);
    const bool claimed = nameIsClaimed(service.store, name);
    // A claimed name without entries is still a known player and gets an empty list. So does an
    // offset past the end, where rows is empty but total is not 0. Only a name that has neither
    // entries nor a claim is a 404.
    if (rows.empty() && total == 0 && !claimed) return jsonError(404, "no entries under this name");
    json list = json::array();
    for (const EntryRow& e : rows) list.push_back(entryJson(e));
    return jsonReply(200, json{{"name", name}, {"claimed", claimed}, {"offset", offset}, {"limit", limit},
                               {"total", total}, {"entries", list}});
}

// POST /api/sessions (board/sessions.h): a whole game dealt for the current
// season (or the current season of ?dataDigest=), rationed like uploads.
HttpReply apiSession(BoardService& service, const HttpRequest& request) {
    int retry = 0;
    // The same bucket that admitRequestHead draws on for uploads, so asking for a game and sending
    // its replay cost an address one token each. This comes on top of the token every request
    // takes from the other bucket.
    if (!takeTokens(service.uploads, request.clientAddress, request.steadyMs, 1, retry)) {
        ++service.metrics.rateLimited;
        HttpReply reply = jsonError(429, "too many games asked for from this address; try again in " +
                                             std::to_string(retry) + " s");
        reply.headers.emplace_back("Retry-After", std::to_string(retry));
        return reply;
    }
    SeasonRow season;
    std::vector<SeasonRow> seasons;
    const auto params = parseQuery(request.query);
    // With a digest only a current season of that data set will do, and an older one of the same
    // set is passed over. Without it the first current season is taken.
    if (const std::string* digest = findParam(params, "dataDigest")) {
        bool found = false;
        for (const SeasonRow& s : listSeasons(service.store))
            if (s.current && s.dataDigestHex == *digest) season = s, found = true;
        if (!found) return jsonError(422, "data set not served");
    } else if (!currentSeason(service.store, season, seasons) || !season.current) {
        return jsonError(503, "this board has no current season");
    }
    SessionGrant grant;
    // Handed to startSession to fill in when it fails; 500 stands if it does not choose another
    // status.
    int status = 500;
    std::string reason;
    if (!startSession(service.store, season, request.nowMs, grant, status, reason)) return jsonError(status, reason);
    // The client has to keep the session and token: it sends them back with the replay in
    // X-Torvane-Session and X-Torvane-Token. No other reply built here repeats the token.
    return jsonReply(201, json{{"session", grant.session.id},
                               {"seed", grant.session.seed},
                               {"token", grant.token},
                               {"season", season.id},
                               {"rulesVersion", season.rulesVersion},
                               {"dataDigest", season.dataDigestHex},
                               {"started", formatUtcTime(grant.session.startedMs)}});
}

// Takes a replay in. The checks that need only the request come first (size, decoding, headers),
// then the session is judged, and storeUpload comes last, so a malformed upload is refused before
// anything is stored.
HttpReply apiUpload(BoardService& service, const HttpRequest& request) {
    const std::vector<uint8_t> bytes(request.body.begin(), request.body.end());
    service.metrics.uploadBytes += static_cast<int64_t>(bytes.size());
    // Needed although admitRequestHead checks the Content-Length: a chunked upload has none, so
    // its size is known only now. The bytes are counted in the metrics before this, refused
    // uploads included.
    if (bytes.size() > kShareMaxFileBytes)
        return jsonError(413, "too large for a replay (at most " + std::to_string(kShareMaxFileBytes) + " bytes)");
    SharedReplay replay;
    std::string reason;
    if (!decodeSharedReplay(bytes.data(), bytes.size(), replay, reason))
        return jsonError(400, "not a replay: " + reason);
    // The upload points at bytes and replay instead of owning them, so both have to live until
    // storeUpload has returned.
    UploadRequest upload;
    upload.bytes = &bytes;
    upload.replay = &replay;
    if (const std::string* name = findHeader(request, "x-torvane-name")) {
        if (name->size() > kMaxNameHeaderBytes || !percentDecode(*name, upload.name, false))
            return jsonError(400, "X-Torvane-Name must be the name in UTF-8, percent-encoded");
        // A name that cleaning would alter is refused, not stored in its altered form, so players
        // see the name they sent or an error.
        if (cleanPlayerName(upload.name) != upload.name)
            return jsonError(400, "the name must be valid UTF-8 of at most 32 characters, without control characters");
    }
    // No key at all is allowed, but an empty one is an error.
    if (const std::string* key = findHeader(request, "x-torvane-key")) {
        if (key->empty() || key->size() > kMaxKeyBytes)
            return jsonError(400, "X-Torvane-Key must be 1 to " + std::to_string(kMaxKeyBytes) + " bytes");
        upload.playerKey = *key;
    }
    // A board session (board/sessions.h): whether this upload may rank.
    const std::string* session = findHeader(request, "x-torvane-session");
    const std::string* token = findHeader(request, "x-torvane-token");
    if ((session && session->size() > kMaxKeyBytes) || (token && token->size() > kMaxKeyBytes))
        return jsonError(400, "X-Torvane-Session and X-Torvane-Token have at most " + std::to_string(kMaxKeyBytes) +
                                  " bytes");
    // Has to come before storeUpload, which takes the finding along in upload. The session and
    // token are null when their headers were not sent.
    judgeSessionUpload(service.store, session, token, replay, request.nowMs, upload);
    upload.clientAddress = addressKey(request.clientAddress);
    upload.nowMs = request.nowMs;
    upload.maxQueuedPerAddress = service.limits.maxQueuedPerAddress;
    upload.maxQueued = service.limits.maxQueued;
    upload.rankWithoutSession = service.rankWithoutSessions;
    const UploadResult result = storeUpload(service.store, upload);
    // The outcome's number is the index of its counter. The count of 8 and the order have to agree
    // with the names in metrics(); a new outcome needs a change in both places.
    if (static_cast<int>(result.outcome) >= 0 && static_cast<int>(result.outcome) < 8)
        ++service.metrics.uploadOutcomes[static_cast<int>(result.outcome)];
    const std::string id = std::to_string(result.entryId);
    switch (result.outcome) {
        case UploadCreated:
        case UploadSameFile: {
            EntryRow entry;
            // The status is read back from the store, since a file sent a second time may have
            // been verified long ago. If the entry cannot be read, "queued" is given.
            const std::string status = getEntry(service.store, result.entryId, entry) ? entry.status : "queued";
            // 202 because a new entry is accepted but not yet verified. The same file again is no
            // error: it gets 200 and the address of the entry it already has.
            HttpReply reply = jsonReply(result.outcome == UploadCreated ? 202 : 200,
                                        json{{"id", result.entryId},
                                             {"status", status},
                                             {"same", result.outcome == UploadSameFile},
                                             {"statusUrl", "/api/entries/" + id},
                                             {"page", "/entries/" + id}});
            reply.headers.emplace_back("Location", "/api/entries/" + id);
            return reply;
        }
        // The same game in another file: the reply names the entry that was there first and links
        // to it.
        case UploadCopiesEntry: {
            const std::string copies = std::to_string(result.copiesEntryId);
            return jsonReply(409, json{{"status", 409},
                                       {"reason", result.reason.empty() ? "the same game as entry " + copies
                                                                        : result.reason},
                                       {"copies", result.copiesEntryId},
                                       {"copiesUrl", "/api/entries/" + copies}});
        }
        case UploadNameTaken: return jsonError(403, result.reason.empty() ? "the name is claimed" : result.reason);
        case UploadQueueFull: {
            HttpReply reply = jsonError(429, result.reason.empty() ? "too many replays waiting" : result.reason);
            // A fixed 30 seconds, unlike the wait computed by the rate limiter: it is the queue
            // that has to empty, not the address's bucket that has to fill.
            reply.headers.emplace_back("Retry-After", "30");
            return reply;
        }
        case UploadNotServed: return jsonError(422, result.reason.empty() ? "data set not served" : result.reason);
        case UploadOtherRules: return jsonError(422, result.reason);
        case UploadStoreFailed: break;
    }
    // The store's own words go to the log only. The client gets a general message, as they may
    // tell of the database's inner state.
    std::fprintf(stderr, "torvane-board: upload: the store failed: %s\n", result.reason.c_str());
    return jsonError(500, "the store failed; try again later");
}

// ---- Health and metrics --------------------------------------------------------

HttpReply healthz(BoardService& service) {
    // The store is asked first, so a server that runs but has lost its database answers 503 and
    // whatever watches it can tell.
    if (!pingStore(service.store)) return jsonError(503, "the store does not answer");
    return jsonReply(200, json{{"status", "ok"},
                               {"store", storeIsPostgres(service.store) ? "postgresql" : "sqlite"},
                               {"schema", storeSchemaVersion(service.store)},
                               {"rulesVersion", kRulesVersion}});
}

// Writes the Prometheus text format. The queue figures are read from the store on each call and
// the counters from memory, where they start afresh with the process. When the store fails the
// reply is a 503, not half a set of figures.
HttpReply metrics(BoardService& service, int64_t nowMs) {
    QueueStats stats;
    if (!queueStats(service.store, stats)) return jsonError(503, "the store does not answer");
    std::string out;
    // Each line built by add has to fit 255 characters: snprintf cuts a longer one, which would
    // also lose its newline and run into the next. The longer HELP texts are appended directly and
    // do not pass through here.
    char line[256];
    auto add = [&](const char* fmt, auto... args) {
        std::snprintf(line, sizeof line, fmt, args...);
        out += line;
    };
    out += "# HELP torvane_board_queue_length Replays waiting for a worker.\n"
           "# TYPE torvane_board_queue_length gauge\n";
    add("torvane_board_queue_length %lld\n", static_cast<long long>(stats.queued));
    out += "# HELP torvane_board_entries Entries by status.\n# TYPE torvane_board_entries gauge\n";
    add("torvane_board_entries{status=\"queued\"} %lld\n", static_cast<long long>(stats.queued));
    add("torvane_board_entries{status=\"verifying\"} %lld\n", static_cast<long long>(stats.verifying));
    add("torvane_board_entries{status=\"verified\"} %lld\n", static_cast<long long>(stats.verified));
    add("torvane_board_entries{status=\"refused\"} %lld\n", static_cast<long long>(stats.refused));
    out += "# HELP torvane_board_oldest_queued_seconds Age of the oldest waiting replay.\n"
           "# TYPE torvane_board_oldest_queued_seconds gauge\n";
    // 0 when nothing waits, and also when the entry's time lies ahead of this clock, so the age is
    // never negative. With now at 5000 and the oldest at 3500 it reads 1.500.
    add("torvane_board_oldest_queued_seconds %.3f\n",
        stats.oldestQueuedMs > 0 && nowMs > stats.oldestQueuedMs ? double(nowMs - stats.oldestQueuedMs) / 1000 : 0.0);
    out += "# HELP torvane_board_verify_seconds Wall time of each verification.\n"
           "# TYPE torvane_board_verify_seconds histogram\n";
    // Limits are kept in milliseconds and written in seconds: 2500 becomes le="2.5". The format
    // wants cumulative counts, each bucket including the smaller ones, and they are printed as
    // they come, so queueStats has to supply them that way.
    for (size_t i = 0; i < stats.bucketMs.size() && i < stats.bucketCounts.size(); ++i)
        add("torvane_board_verify_seconds_bucket{le=\"%g\"} %lld\n", double(stats.bucketMs[i]) / 1000,
            static_cast<long long>(stats.bucketCounts[i]));
    // The +Inf bucket takes in every verification, so it has to equal the count below.
    add("torvane_board_verify_seconds_bucket{le=\"+Inf\"} %lld\n", static_cast<long long>(stats.verifyCount));
    add("torvane_board_verify_seconds_sum %.3f\n", double(stats.verifyMillisSum) / 1000);
    add("torvane_board_verify_seconds_count %lld\n", static_cast<long long>(stats.verifyCount));
    out += "# HELP torvane_board_http_responses_total Responses by status code.\n"
           "# TYPE torvane_board_http_responses_total counter\n";
    // The counters are indexed by the status code itself. Codes that have not occurred are left
    // out, which keeps hundreds of zero lines from the output.
    for (int code = 100; code < 600; ++code)
        if (const int64_t n = service.metrics.byStatus[code].load())
            add("torvane_board_http_responses_total{code=\"%d\"} %lld\n", code, static_cast<long long>(n));
    // In the order of the upload outcomes' numbers, since the loop below uses the same index for
    // name and counter.
    static const char* const outcomes[] = {"created", "same_file", "copies_entry", "name_taken",
                                           "queue_full", "not_served", "other_rules", "store_failed"};
    out += "# HELP torvane_board_uploads_total Uploads read whole, by what became of them.\n"
           "# TYPE torvane_board_uploads_total counter\n";
    for (int i = 0; i < 8; ++i)
        add("torvane_board_uploads_total{outcome=\"%s\"} %lld\n", outcomes[i],
            static_cast<long long>(service.metrics.uploadOutcomes[i].load()));
    out += "# HELP torvane_board_rate_limited_total Requests refused by an address's token bucket.\n"
           "# TYPE torvane_board_rate_limited_total counter\n";
    add("torvane_board_rate_limited_total %lld\n", static_cast<long long>(service.metrics.rateLimited.load()));
    out += "# HELP torvane_board_refused_connections_total Connections over an address's cap.\n"
           "# TYPE torvane_board_refused_connections_total counter\n";
    add("torvane_board_refused_connections_total %lld\n",
        static_cast<long long>(service.metrics.refusedConnections.load()));
    out += "# HELP torvane_board_timed_out_total Connections ended by a read timeout.\n"
           "# TYPE torvane_board_timed_out_total counter\n";
    add("torvane_board_timed_out_total %lld\n", static_cast<long long>(service.metrics.timedOut.load()));
    out += "# HELP torvane_board_upload_bytes_total Bytes of upload bodies read.\n"
           "# TYPE torvane_board_upload_bytes_total counter\n";
    add("torvane_board_upload_bytes_total %lld\n", static_cast<long long>(service.metrics.uploadBytes.load()));
    out += "# HELP torvane_board_uptime_seconds Seconds since the server started.\n"
           "# TYPE torvane_board_uptime_seconds gauge\n";
    // A plain difference, so the nowMs given to initBoardService and the one in the request have
    // to come from the same clock.
    add("torvane_board_uptime_seconds %.3f\n", double(nowMs - service.startedMs) / 1000);
    HttpReply reply = textReply(200, "text/plain; version=0.0.4; charset=utf-8", std::move(out));
    reply.headers.emplace_back("Cache-Control", "no-store");
    return reply;
}

// ---- Pages -----------------------------------------------------------------------

int64_t pageParam(const std::vector<std::pair<std::string, std::string>>& params) {
    int64_t page = 0;
    // The upper bound keeps page times page size within kMaxOffset. With 50 rows a page, say, the
    // last page number taken would be 20000000.
    if (const std::string* p = findParam(params, "page")) parseWholeNumber(*p, 0, kMaxOffset / kBoardPageSize, page);
    return page;
}

// Season 0 means the current one (the front page); any other number comes from the address and
// must exist.
HttpReply boardPageReply(BoardService& service, const HttpRequest& request, int64_t seasonId) {
    BoardPageView view;
    if (seasonId == 0) {
        // A board that has no seasons yet is not an error: it has a page of its own, with status
        // 200.
        if (!currentSeason(service.store, view.season, view.seasons)) return htmlReply(200, renderNoBoardPage());
    } else {
        if (!getSeason(service.store, seasonId, view.season)) return errorFor(request, 404, "There is no such season.");
        view.seasons = listSeasons(service.store);
    }
    const auto params = parseQuery(request.query);
    const std::string* listing = findParam(params, "listing");
    // Where the API answers an unknown listing with 400, a person following an old link gets the
    // ranked board.
    view.listing = listing && validListing(*listing) ? *listing : "ranked";
    view.page = pageParam(params);
    view.rows = boardPage(service.store, view.season.id, view.listing, view.page * kBoardPageSize, kBoardPageSize,
                          view.total);
    return htmlReply(200, renderBoardPage(view));
}

HttpReply entryPageReply(BoardService& service, const HttpRequest& request, int64_t id) {
    EntryPageView view;
    if (!getEntry(service.store, id, view.entry)) return errorFor(request, 404, "There is no such entry.");
    getSeason(service.store, view.entry.seasonId, view.season);
    std::vector<uint8_t> bytes;
    // The whole replay travels inside the link, after the '#'. Browsers do not send that part to a
    // server, so it never counts against kMaxPathBytes, and the game's page reads it in the
    // browser.
    if (getReplayBytes(service.store, id, bytes)) view.watchUrl = "/play/#r=" + encodeBase64Url(bytes.data(), bytes.size());
    view.playServed = !service.playDir.empty();
    return htmlReply(200, renderEntryPage(view));
}

HttpReply playerPageReply(BoardService& service, const HttpRequest& request, const std::string& name) {
    PlayerPageView view;
    view.name = name;
    view.page = pageParam(parseQuery(request.query));
    view.rows = playerEntries(service.store, name, view.page * kBoardPageSize, kBoardPageSize, view.total);
    view.claimed = nameIsClaimed(service.store, name);
    // The same rule as in apiPlayer: a claimed name, or a page past the last one, still gets a
    // page.
    if (view.total == 0 && !view.claimed) return errorFor(request, 404, "There are no entries under this name.");
    return htmlReply(200, renderPlayerPage(view));
}

// ---- The browser build under /play/ ---------------------------------------------

const char* contentTypeOf(const std::string& name) {
    // Matched by the end of the name, so "game.js.gz" is gzip and not a script. The WebAssembly
    // type has to be exact: browsers refuse to compile a module while it downloads under any other
    // type.
    static const char* const types[][2] = {
        {".html", "text/html; charset=utf-8"}, {".js", "text/javascript; charset=utf-8"},
        {".wasm", "application/wasm"},         {".css", "text/css; charset=utf-8"},
        {".json", "application/json"},         {".png", "image/png"},
        {".jpg", "image/jpeg"},                {".ogg", "audio/ogg"},
        {".txt", "text/plain; charset=utf-8"}, {".gz", "application/gzip"},
        {".svg", "image/svg+xml"},             {".ico", "image/x-icon"}};
    for (const auto& t : types) {
        const size_t n = std::strlen(t[0]);
        if (name.size() > n && name.compare(name.size() - n, n, t[0]) == 0) return t[1];
    }
    return "application/octet-stream";
}

bool safeFileSegment(const std::string& s) {
    // Refusing a leading dot covers ".", ".." and hidden files at once. The set below has no '/',
    // which matters because splitPath may have decoded one into a segment; without both rules a
    // path could lead out of the play directory.
    if (s.empty() || s[0] == '.') return false;
    for (const char c : s)
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '_' ||
              c == '-'))
            return false;
    return true;
}

HttpReply playFile(BoardService& service, const HttpRequest& request, const std::vector<std::string>& segments) {
    if (service.playDir.empty()) return errorFor(request, 404, "This server does not serve the game.");
    // segments[0] is "play"; an empty last segment is the folder's index.
    std::string relative;
    for (size_t i = 1; i < segments.size(); ++i) {
        std::string s = segments[i];
        // "/play/" becomes /index.html and "/play/a/" becomes /a/index.html. Only the last segment
        // may be empty: for "/play/a//b" the empty one in the middle fails the test below.
        if (i + 1 == segments.size() && s.empty()) s = "index.html";
        if (!safeFileSegment(s)) return errorFor(request, 404, "No such file.");
        relative += "/" + s;
    }
    if (relative.empty()) relative = "/index.html";
    const std::string path = service.playDir + relative;
    // O_NOFOLLOW refuses a symbolic link as the file itself, though not in the directories above
    // it. O_NONBLOCK keeps the open from hanging on a named pipe, which the check below then turns
    // away.
    const int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return errorFor(request, 404, "No such file.");
    struct stat info;
    HttpReply reply;
    // Asked of the open descriptor, not the path, so the file checked is the file read even if the
    // name is replaced in between. Directories fail here too.
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_size > kMaxPlayFileBytes) {
        close(fd);
        return errorFor(request, 404, "No such file.");
    }
    reply.body.resize(static_cast<size_t>(info.st_size));
    size_t got = 0;
    // read may return less than asked, hence the loop. A file that shrank meanwhile ends it early
    // and gives the 500 below; one that grew is sent up to the size first seen.
    while (got < reply.body.size()) {
        const ssize_t n = read(fd, reply.body.data() + got, reply.body.size() - got);
        if (n <= 0) break;
        got += static_cast<size_t>(n);
    }
    close(fd);
    if (got != reply.body.size()) return errorFor(request, 500, "The file could not be read.");
    // These files go out without the Content-Security-Policy of htmlReply, index.html included.
    reply.headers.emplace_back("Content-Type", contentTypeOf(relative));
    reply.headers.emplace_back("Cache-Control", "no-cache");
    reply.headers.emplace_back("X-Content-Type-Options", "nosniff");
    return reply;
}

// Used for /play without its slash. With the address ending in "/play/", relative links in the
// game's page resolve inside that folder and not at the root.
HttpReply redirect(const std::string& to) {
    HttpReply reply;
    reply.status = 301;
    reply.headers.emplace_back("Location", to);
    return reply;
}

// Picks the handler by the number of segments and their text, the API first. A HEAD request goes
// the same way as a GET and gets the same reply from here.
HttpReply route(BoardService& service, const HttpRequest& request) {
    std::vector<std::string> seg;
    if (!splitPath(request.path, seg)) return errorFor(request, 400, "The path is not well formed.");
    const bool read = request.method == "GET" || request.method == "HEAD";
    // Filled by parseId in the conditions below. When an id does not parse, that condition is
    // simply false and the request falls through to the 404 at the end of its group.
    int64_t id = 0;
    const size_t n = seg.size();
    if (n >= 1 && seg[0] == "api") {
        // With the slash at the end this is not the upload address: isUploadPath matches the exact
        // path only, so no body was let in for it. Any method gets a 404.
        if (n == 3 && seg[1] == "replays" && seg[2].empty()) return errorFor(request, 404, "no such resource");
        if (n == 2 && seg[1] == "replays") {
            if (request.method != "POST") {
                HttpReply reply = jsonError(405, "upload with POST");
                reply.headers.emplace_back("Allow", "POST");
                return reply;
            }
            return apiUpload(service, request);
        }
        if (n == 2 && seg[1] == "sessions") {
            if (request.method != "POST") {
                HttpReply reply = jsonError(405, "ask for a session with POST");
                reply.headers.emplace_back("Allow", "POST");
                return reply;
            }
            return apiSession(service, request);
        }
        // The two resources that take POST are dealt with above, so from here on the API only
        // reads. A 405 has to name the allowed methods in its Allow header.
        if (!read) {
            HttpReply reply = jsonError(405, "this resource is read with GET");
            reply.headers.emplace_back("Allow", "GET, HEAD");
            return reply;
        }
        if (n == 2 && seg[1] == "seasons") return apiSeasons(service);
        if (n == 3 && seg[1] == "boards" && parseId(seg[2], id)) return apiBoard(service, request, id);
        // A fixed address for one listing. The name is handed on as listingOfPath, so a ?listing=
        // in the query has no effect here.
        if (n == 4 && seg[1] == "boards" && parseId(seg[2], id) && seg[3] == "open")
            return apiBoard(service, request, id, "open");
        if (n == 4 && seg[1] == "boards" && parseId(seg[2], id) && seg[3] == "takeover")
            return apiBoard(service, request, id, "takeover");
        if (n == 3 && seg[1] == "entries" && parseId(seg[2], id)) return apiEntry(service, id);
        if (n == 4 && seg[1] == "entries" && parseId(seg[2], id) && seg[3] == "replay") return apiReplay(service, id);
        if (n == 3 && seg[1] == "players" && !seg[2].empty()) return apiPlayer(service, request, seg[2]);
        return jsonError(404, "no such resource");
    }
    // Nothing outside the API takes another method.
    if (!read) {
        HttpReply reply = errorFor(request, 405, "Only GET and HEAD here.");
        reply.headers.emplace_back("Allow", "GET, HEAD");
        return reply;
    }
    if (n == 1 && seg[0].empty()) return boardPageReply(service, request, 0);
    if (n == 1 && seg[0] == "healthz") return healthz(service);
    if (n == 1 && seg[0] == "metrics") return metrics(service, request.nowMs);
    if (n == 1 && seg[0] == "upload") return htmlReply(200, renderUploadPage(kShareMaxFileBytes));
    if (n == 2 && seg[0] == "boards" && parseId(seg[1], id)) return boardPageReply(service, request, id);
    if (n == 2 && seg[0] == "entries" && parseId(seg[1], id)) return entryPageReply(service, request, id);
    if (n == 2 && seg[0] == "players" && !seg[1].empty()) return playerPageReply(service, request, seg[1]);
    // The style sheet and the script are produced by the program, not read from disk, so the
    // board's pages work without a play directory. Browsers may keep them for five minutes, and a
    // new build can take that long to show.
    if (n == 2 && seg[0] == "static" && seg[1] == "board.css") {
        HttpReply reply = textReply(200, "text/css; charset=utf-8", boardStylesheet());
        reply.headers.emplace_back("Cache-Control", "max-age=300");
        return reply;
    }
    if (n == 2 && seg[0] == "static" && seg[1] == "upload.js") {
        HttpReply reply = textReply(200, "text/javascript; charset=utf-8", boardUploadScript());
        reply.headers.emplace_back("Cache-Control", "max-age=300");
        return reply;
    }
    if (n == 1 && seg[0] == "play") return redirect("/play/");
    if (n >= 2 && seg[0] == "play") return playFile(service, request, seg);
    return errorFor(request, 404, "There is nothing here.");
}

// A Content-Length header's value, strictly digits; false when malformed.
bool contentLength(const HttpRequest& request, bool& present, uint64_t& length) {
    // Goes through all headers, not just the first of the name, so that a repeated length is
    // noticed. The name is compared in lower case as it stands, so it has to arrive that way.
    present = false;
    length = 0;
    int seen = 0;
    for (const auto& [name, value] : request.headers) {
        if (name != "content-length") continue;
        int64_t v = 0;
        if (!parseWholeNumber(value, 0, int64_t(1) << 60, v)) return false;
        // The first header only sets the length, as seen is still 0. After that "5" and "5" pass
        // as 5, while "5" and "6" fail, since the two would put the end of the body in different
        // places.
        if (seen++ && uint64_t(v) != length) return false;  // two different lengths
        present = true;
        length = uint64_t(v);
    }
    return true;
}
}  // namespace

// The status is repeated in the body, so a client that keeps only the JSON still has it.
HttpReply jsonError(int status, const std::string& reason) { return jsonReply(status, json{{"status", status}, {"reason", reason}}); }

// Decides which requests may bring a body, so it has to name the same address that route gives to
// apiUpload.
bool isUploadPath(const std::string& path) { return path == "/api/replays"; }

// Must run before the first request. The service uses the store but does not own it:
// finishBoardService leaves it alone. An empty playDir means the game is not served.
void initBoardService(BoardService& service, Store* store, const BoardLimits& limits, const std::string& playDir,
                      int64_t nowMs) {
    service.store = store;
    service.limits = limits;
    service.playDir = playDir;
    while (service.playDir.size() > 1 && service.playDir.back() == '/') service.playDir.pop_back();
    // Two buckets per address, one for every request and one for uploads and sessions, so the
    // costly kind can be held to a lower rate than reading.
    service.requests = newRateLimiter(limits.ratePerSecond, limits.burst);
    service.uploads = newRateLimiter(limits.uploadRatePerSecond, limits.uploadBurst);
    service.startedMs = nowMs;
}

// To be called once no request is running any more, since admission and apiSession both draw on
// the limiters.
void finishBoardService(BoardService& service) {
    freeRateLimiter(service.requests);
    freeRateLimiter(service.uploads);
    service.requests = service.uploads = nullptr;
}

// Judges a request before its body is read. Each refusal sets close: the body may still be on its
// way, and on a kept connection its bytes would be taken for the next request.
bool admitRequestHead(BoardService& service, const HttpRequest& request, HttpReply& refusal) {
    int retry = 0;
    if (!takeTokens(service.requests, request.clientAddress, request.steadyMs, 1, retry)) {
        ++service.metrics.rateLimited;
        refusal = errorFor(request, 429, "too many requests from this address; try again in " + std::to_string(retry) +
                                             " s");
        refusal.headers.emplace_back("Retry-After", std::to_string(retry));
        refusal.close = true;
        return false;
    }
    bool hasLength = false;
    uint64_t length = 0;
    const bool lengthOk = contentLength(request, hasLength, length);
    const std::string* encoding = findHeader(request, "transfer-encoding");
    const bool upload = request.method == "POST" && isUploadPath(request.path);
    // With both a Transfer-Encoding and a Content-Length two readers could disagree on where the
    // request ends, so it is refused rather than one of them chosen.
    if (!lengthOk || (encoding && hasLength)) {
        refusal = errorFor(request, 400, "a malformed or ambiguous Content-Length");
        refusal.close = true;
        return false;
    }
    if (!upload) {
        // A Content-Length of 0 is let through, because clients send it with an empty POST, such
        // as the one that asks for a session.
        if (encoding || length > 0) {
            refusal = errorFor(request, 413, "this request takes no body");
            refusal.close = true;
            return false;
        }
        return true;
    }
    if (encoding && *encoding != "chunked") {
        refusal = jsonError(501, "only the chunked transfer coding is understood");
        refusal.close = true;
        return false;
    }
    // Without either header there is no telling how much is to come.
    if (!encoding && !hasLength) {
        refusal = jsonError(411, "an upload needs a Content-Length");
        refusal.close = true;
        return false;
    }
    // Refuses a large upload before any of it is read. A chunked one passes here and is measured
    // in apiUpload.
    if (hasLength && length > kShareMaxFileBytes) {
        refusal = jsonError(413, "too large for a replay (" + std::to_string(length) + " bytes, at most " +
                                     std::to_string(kShareMaxFileBytes) + ")");
        refusal.close = true;
        return false;
    }
    // Taken last, so an upload turned away for its form costs the address only the request token
    // from above and not one of its uploads.
    if (!takeTokens(service.uploads, request.clientAddress, request.steadyMs, 1, retry)) {
        ++service.metrics.rateLimited;
        refusal = jsonError(429, "too many uploads from this address; try again in " + std::to_string(retry) + " s");
        refusal.headers.emplace_back("Retry-After", std::to_string(retry));
        refusal.close = true;
        return false;
    }
    return true;
}

// Handles a request that admitRequestHead has let through. The reply is assigned only when route
// returns, so an exception leaves no half-built one behind; the client gets a 500 and the server
// goes on. The logged path is cut to 200 characters.
HttpReply handleBoardRequest(BoardService& service, const HttpRequest& request) {
    HttpReply reply;
    try {
        reply = route(service, request);
    } catch (const std::exception& e) {
        // The libraries' exceptions (allocation, JSON) stop here, at the edge.
        std::fprintf(stderr, "torvane-board: %s %s: %s\n", request.method.c_str(), request.path.substr(0, 200).c_str(),
                     e.what());
        reply = errorFor(request, 500, "the server failed on this request");
    }
    return reply;
}
