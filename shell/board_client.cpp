// The board's requests and what the game makes of their answers: the
// address (command line, options file, or the browser page's own origin),
// sessions, uploads with their status, and the failure lines.
#include "shell/board_client.h"

#include <cstdio>
#include <cstring>

#include "gameplay/state_checks.h"
#include "kit/kit.h"
#include "records/board_player.h"
#include "shell/options.h"

namespace {
// Turns the game's dealings with the board into HTTP requests that are polled, not waited on. A
// request lives as a handle in a BoardRequest; its owner looks at it again and again through
// takeBoardAnswer, which lets the handle go once the answer is there. An upload puts stages on top
// of this: startBoardSend sets Sending, and repeated calls of stepBoardSend carry it through
// Waiting to a final stage. In the browser, probeBoardPage must first bring pageBoard to 2, or
// boardAddress stays empty.
std::string runAddress;
// The browser page's board: 0 not asked, 1 asking, 2 a board, 3 none.
int32_t pageBoard = 0;
BoardRequest pageProbe;

constexpr int32_t kUploadTimeoutMs = 10000;
constexpr int32_t kStatusTimeoutMs = 5000;
constexpr uint32_t kPollEveryMs = 1000;
// The next look is due a second after the last answer, so 600 looks cover ten minutes or more.
constexpr int32_t kMaxPolls = 600;

void tell(const std::string& line) { std::fprintf(stderr, "torvane: board: %s\n", line.c_str()); }

// Two lower-case digits a byte, high half first: 0xA7 gives "a7", and a 32-byte digest gives 64
// characters. readSession compares the result as text, so the case of the digits matters.
std::string hexOf(const uint8_t* bytes, size_t n) {
    static const char* digits = "0123456789abcdef";
    std::string out;
    for (size_t i = 0; i < n; ++i) {
        out += digits[bytes[i] >> 4];
        out += digits[bytes[i] & 15];
    }
    return out;
}

// The address is looked up at each start, so a changed option counts from the next request on. A
// null body sends no bytes. A start that fails leaves a negative handle, which takeBoardAnswer
// later reports as a finished failure, so callers need no check here.
BoardRequest startRequest(const char* method, const std::string& path, const NetHeader* headers, int32_t count,
                          const std::vector<uint8_t>* body, int32_t timeoutMs) {
    BoardRequest request;
    const std::string url = boardAddress() + path;
    request.handle = StartNetRequest(method, url.c_str(), headers, count, body ? body->data() : nullptr,
                                     body ? body->size() : 0, timeoutMs);
    request.startedMs = NetClockMs();
    return request;
}
}  // namespace

void setBoardAddressForRun(const std::string& address) { runAddress = address; }

// An empty result means no board, which is what boardKnown tests. Outside the browser the run's
// address wins over the options file's.
std::string boardAddress() {
    // In the browser only the page's own board is asked.
    if (NetPageOrigin()[0]) return pageBoard == 2 ? NetPageOrigin() : "";
    if (!runAddress.empty()) return runAddress;
    return gameOptions.boardAddress;
}

bool boardKnown() { return !boardAddress().empty(); }

bool boardInPlay() { return gameOptions.boardPlay && boardKnown(); }

// Meant to be called repeatedly: the first call starts the request, later ones look at it until
// pageBoard settles at 2 or 3, after which calls do nothing.
void probeBoardPage() {
    if (!NetPageOrigin()[0]) return;
    if (pageBoard == 0) {
        // The URL is built here and not by startRequest, because boardAddress gives "" in the
        // browser until this very probe has succeeded.
        const std::string url = std::string(NetPageOrigin()) + "/api/seasons";
        pageProbe.handle = StartNetRequest("GET", url.c_str(), nullptr, 0, nullptr, 0, 5000);
        pageBoard = pageProbe.handle < 0 ? 3 : 1;
        return;
    }
    if (pageBoard != 1) return;
    BoardAnswer answer = takeBoardAnswer(pageProbe, nullptr);
    if (!answer.done) return;
    // A 2xx alone is not enough: a plain web server could answer that too, so the JSON must also
    // have a "seasons" member.
    pageBoard = answer.ok && answer.json.get("seasons") ? 2 : 3;
}

// Resetting the handle to -1 makes a second drop harmless and keeps an ended handle from being
// asked about again.
void dropBoardRequest(BoardRequest& request) {
    if (request.handle >= 0) EndNetRequest(request.handle);
    request = BoardRequest{};
}

std::string percentEncode(const std::string& text) {
    static const char* digits = "0123456789ABCDEF";
    std::string out;
    // The unsigned type matters: with a signed char, bytes from 0x80 up would be negative and c >>
    // 4 would index outside digits. The two UTF-8 bytes C3 A9 become "%C3%A9".
    for (unsigned char c : text) {
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
            c == '_' || c == '~') {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += digits[c >> 4];
            out += digits[c & 15];
        }
    }
    return out;
}

// Status 0 means no HTTP answer, so only the network's own text is of use. As an example, "Not
// sent" with status 429, no reason and Retry-After "5" gives "Not sent: the board is busy (too
// many requests), try again in 5 s". A null `what` leaves out the prefix.
std::string failureLine(const char* what, int32_t status, const std::string& reason, const char* retryAfter,
                        const std::string& netFailure) {
    const std::string head = what ? std::string(what) + ": " : std::string();
    if (status == 0) return head + netFailure;
    if (status == 429) {
        std::string line = head + "the board is busy (" + (reason.empty() ? "too many requests" : reason) + ")";
        if (retryAfter && retryAfter[0]) line += ", try again in " + std::string(retryAfter) + " s";
        return line;
    }
    if (status >= 500) return head + "the board failed (" + std::to_string(status) + (reason.empty() ? "" : ": " + reason) + ")";
    return head + (reason.empty() ? "the board answered " + std::to_string(status) : reason);
}

// While the request is pending the answer comes back with done false and the request is kept, so
// the caller asks again later. Each other path sets done and leaves the handle at -1; a further
// call would then report that the request could not start, so an answer has to be used when it is
// delivered.
BoardAnswer takeBoardAnswer(BoardRequest& request, const char* what) {
    BoardAnswer answer;
    if (request.handle < 0) {
        answer.done = true;
        answer.line = what ? std::string(what) + ": the request could not start" : "the request could not start";
        return answer;
    }
    const int32_t state = NetRequestStateOf(request.handle);
    if (state == NetPending) return answer;
    answer.done = true;
    if (state == NetFailed) {
        answer.line = failureLine(what, 0, "", nullptr, NetFailureText(request.handle));
        dropBoardRequest(request);
        return answer;
    }
    answer.status = NetAnswerStatus(request.handle);
    size_t size = 0;
    const uint8_t* body = NetAnswerBody(request.handle, &size);
    const std::string type = NetAnswerHeader(request.handle, "Content-Type");
    // Only the start of the type is compared, so "application/json; charset=utf-8" counts too. The
    // body is parsed whatever the status, because error answers carry their "reason" in JSON as
    // well.
    const bool isJson = type.rfind("application/json", 0) == 0 && parseJson(reinterpret_cast<const char*>(body), size, answer.json);
    if (answer.status >= 200 && answer.status < 300) {
        if (isJson) answer.ok = true;
        else if (type.rfind("application/octet-stream", 0) == 0) answer.ok = true, answer.bytes.assign(body, body + size);
        else answer.line = failureLine(what, answer.status, "the answer is not the board's", nullptr, "");
    } else {
        answer.line = failureLine(what, answer.status, isJson ? answer.json.textOf("reason") : "",
                                  NetAnswerHeader(request.handle, "Retry-After"), "");
    }
    // Comes last because the status, body and headers are all read through the handle; by now the
    // answer holds its own copies.
    dropBoardRequest(request);
    return answer;
}

BoardRequest getFromBoard(const std::string& path, int32_t timeoutMs) {
    return startRequest("GET", path, nullptr, 0, nullptr, timeoutMs);
}

bool boardDataDigest(uint8_t digest[32]) {
    // Failure is remembered like success: after one unreadable attempt, later calls return false
    // at once without reading the stages again.
    static int32_t known = 0;  // 0 not read, 1 read, -1 unreadable
    static uint8_t kept[32];
    if (known == 0) known = playDataDigest(kept) ? 1 : -1;
    if (known < 0) return false;
    std::memcpy(digest, kept, 32);
    return true;
}

// With kSessionWaitMs at 2000 the request's own timeout is 3000 ms, so the caller's deadline is
// reached first.
BoardRequest askForSession() {
    // The 2 s rule is the caller's; the request itself may run a little longer.
    return startRequest("POST", "/api/sessions", nullptr, 0, nullptr, static_cast<int32_t>(kSessionWaitMs) + 1000);
}

// On false, `out` may already hold an id, token and season, so the caller must go by the result
// and not by the fields.
bool readSession(const BoardAnswer& answer, BoardSession& out, std::string& line) {
    if (!answer.ok) {
        line = answer.line;
        return false;
    }
    const JsonValue& j = answer.json;
    out.id = j.textOf("session");
    out.token = j.textOf("token");
    // A missing seed becomes -1 and is refused by the range check below, which accepts 0 to
    // 999999999; the value therefore fits the int32_t it is cast to.
    const int64_t seed = j.numberOf("seed", -1);
    out.season = j.numberOf("season", 0);
    if (out.id.empty() || out.token.empty() || seed < 0 || seed > 999999999 || out.id.size() > 128 ||
        out.token.size() > 256) {
        line = "the board's session is not one this game can use";
        return false;
    }
    out.seed = static_cast<int32_t>(seed);
    uint8_t digest[32];
    const std::string ours = boardDataDigest(digest) ? hexOf(digest, 32) : "";
    const int64_t rules = j.numberOf("rulesVersion", -1);
    // The game and the board must agree on both rules and stage data, as the same input would
    // otherwise play out differently. The message shows just the first 8 digits of each digest.
    if (rules != static_cast<int64_t>(kRulesVersion) || j.textOf("dataDigest") != ours) {
        line = "the board plays another season (rules " + std::to_string(rules) + ", data " +
               j.textOf("dataDigest").substr(0, 8) + "; this game: rules " + std::to_string(kRulesVersion) +
               ", data " + ours.substr(0, 8) + ")";
        return false;
    }
    return true;
}

// Any earlier upload in `send` is dropped first, so its handle is not lost. A null session leaves
// out the session and token headers.
void startBoardSend(BoardSend& send, const std::vector<uint8_t>& file, const BoardSession* session) {
    dropBoardSend(send);
    const std::string name = percentEncode(boardPlayer.name);
    const std::string key = boardKeyText();
    // Five is the exact maximum: the content type, the optional name and key, and the two session
    // headers. A further header needs a larger array. The entries point into name, key and the
    // session, which must outlive the startRequest call.
    NetHeader headers[5];
    int32_t count = 0;
    headers[count++] = {"Content-Type", "application/octet-stream"};
    if (!name.empty()) headers[count++] = {"X-Torvane-Name", name.c_str()};
    if (!key.empty()) headers[count++] = {"X-Torvane-Key", key.c_str()};
    if (session) {
        headers[count++] = {"X-Torvane-Session", session->id.c_str()};
        headers[count++] = {"X-Torvane-Token", session->token.c_str()};
    }
    send.request = startRequest("POST", "/api/replays", headers, count, &file, kUploadTimeoutMs);
    send.stage = BoardSend::Sending;
    send.line = "Sending to the board...";
}

// The request is let go before the reset, since the reset alone would forget its handle.
void dropBoardSend(BoardSend& send) {
    dropBoardRequest(send.request);
    send = BoardSend{};
}

namespace {
// Maps an entry's status to a stage. "verified" and "refused" are final, because stepBoardSend
// returns at once for those stages; other or missing text keeps it Waiting. Only the final lines
// go to standard error, so repeated looks do not fill it.
void readEntry(BoardSend& send, const JsonValue& entry) {
    const std::string status = entry.textOf("status");
    const std::string number = std::to_string(send.id);
    if (status == "verified") {
        send.stage = BoardSend::Verified;
        send.ranked = entry.flagOf("ranked");
        send.rank = entry.numberOf("rank", 0);
        // Ranked with rank 12 for entry 345 reads "Verified: rank 12 (entry 345)". A ranked entry
        // with no positive rank falls to the other branch.
        if (send.ranked && send.rank > 0) send.line = "Verified: rank " + std::to_string(send.rank) + " (entry " + number + ")";
        else {
            std::string why = entry.textOf("unrankedReason");
            if (why.empty()) why = entry.textOf("reason");
            send.line = "Verified, not ranked" + (why.empty() ? std::string(" (entry ") + number + ")" : ": " + why);
        }
        tell(send.line);
    } else if (status == "refused") {
        send.stage = BoardSend::Refused;
        send.line = "Refused: " + entry.textOf("reason", "no reason given");
        tell(send.line);
    } else {
        send.stage = BoardSend::Waiting;
        send.line = status == "verifying" ? "Being verified (entry " + number + ")" : "Queued on the board (entry " + number + ")";
    }
}
}  // namespace

// Does at most one thing a call: starts a status look, or takes in an answer. In Waiting, a
// negative handle means that no look is under way; in Sending it means the upload did not start,
// which takeBoardAnswer turns into a failure.
void stepBoardSend(BoardSend& send) {
    if (send.stage != BoardSend::Sending && send.stage != BoardSend::Waiting) return;
    const uint32_t now = NetClockMs();
    if (send.request.handle < 0 && send.stage == BoardSend::Waiting) {
        // The signed difference survives the wrap of the 32-bit clock: with nextPollMs 4294967290
        // and now 5 it is 11, so the look is due. A plain now < nextPollMs would wait for weeks.
        if (static_cast<int32_t>(now - send.nextPollMs) < 0) return;
        if (send.polls >= kMaxPolls) return;
        send.polls += 1;
        send.request = getFromBoard("/api/entries/" + std::to_string(send.id), kStatusTimeoutMs);
        return;
    }
    // Only an upload's failure line is shown, so only it needs a prefix; the line of a failed
    // status look is discarded.
    BoardAnswer answer = takeBoardAnswer(send.request, send.stage == BoardSend::Sending ? "Not sent" : nullptr);
    if (!answer.done) return;
    if (send.stage == BoardSend::Sending) {
        if (!answer.ok) {
            // 4xx: the board looked at the file and refused it; otherwise it never got it.
            const bool looked = answer.status >= 400 && answer.status < 500 && answer.status != 429;
            send.stage = looked ? BoardSend::Refused : BoardSend::Failed;
            send.line = looked ? "Refused: " + (answer.json.textOf("reason").empty() ? answer.line : answer.json.textOf("reason"))
                               : answer.line;
            tell(send.line);
            return;
        }
        // The upload's answer says where the entry is; its rank comes with its status.
        send.id = answer.json.numberOf("id", 0);
        send.stage = BoardSend::Waiting;
        send.line = "Queued on the board (entry " + std::to_string(send.id) + ")";
        // The first look comes after 500 ms, sooner than the later ones.
        send.nextPollMs = now + kPollEveryMs / 2;
        return;
    }
    // A status look that failed is tried again a second later; the entry stays as it was.
    if (answer.ok) readEntry(send, answer.json);
    send.nextPollMs = now + kPollEveryMs;
}
