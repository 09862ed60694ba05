// Board sessions (board/sessions.h): dealing a seed on the server's clock,
// and judging an upload that names a session.
#include "board/sessions.h"

#include <sys/random.h>

#include <cstdio>
#include <cstring>

#include "records/share_file.h"
#include "spine/presentation.h"

namespace {
// Deals game sessions and decides whether an upload that names one may rank. startSession draws a
// random id and seed, stores the row and hands back the token made from it; judgeSessionUpload
// later loads that row, makes the token again and holds the season, seed and elapsed time against
// the decoded replay. The timing arithmetic sits in sessionWindow alone, so the check of an upload
// and the age at which sessions are pruned follow the same formula. The verdict is left in the
// UploadRequest for storeUpload to write down.
void secureRandom(uint8_t* out, size_t size) {
    size_t got = 0;
    while (got < size) {
        const ssize_t n = getrandom(out + got, size - got, 0);
        if (n > 0) got += static_cast<size_t>(n);
    }
}

// Uniform in 0..kSessionSeeds-1 (draws past the last whole multiple are
// drawn again).
int32_t drawSeed() {
    // 2^32 leaves 294967296 over 1000000000, so kLimit is 4000000000. A draw of 3000000007 gives
    // seed 7, while 4000000007 is thrown away; kept, it would make the seeds below 294967296 come
    // up more often than the rest.
    constexpr uint64_t kLimit = (uint64_t(1) << 32) - (uint64_t(1) << 32) % kSessionSeeds;
    for (;;) {
        uint8_t b[4];
        secureRandom(b, 4);
        const uint64_t v = uint64_t(b[0]) | uint64_t(b[1]) << 8 | uint64_t(b[2]) << 16 | uint64_t(b[3]) << 24;
        if (v < kLimit) return static_cast<int32_t>(v % kSessionSeeds);
    }
}

std::string hexOf(const uint8_t* data, size_t size) {
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (size_t k = 0; k < size; ++k) {
        out.push_back(digits[data[k] >> 4]);
        out.push_back(digits[data[k] & 15]);
    }
    return out;
}

// The loop runs to the end even after a difference, so the time taken tells a sender nothing about
// how many leading characters were right. Only a wrong length returns early.
bool sameInConstantTime(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    unsigned char diff = 0;
    for (size_t k = 0; k < a.size(); ++k) diff |= static_cast<unsigned char>(a[k] ^ b[k]);
    return diff == 0;
}

// Accepts exactly the form startSession gives an id: 16 bytes as 32 lower-case hex digits. Upper
// case is refused.
bool isSessionId(const std::string& id) {
    if (id.size() != 32) return false;
    for (const char c : id)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
    return true;
}

// "1:02.3" from milliseconds.
std::string clockText(int64_t ms) {
    const char* sign = ms < 0 ? "-" : "";
    // The sign is taken off first so that the divisions and remainders work on a value that is not
    // negative: -1500 becomes "-0:01.5".
    const long long v = ms < 0 ? -static_cast<long long>(ms) : static_cast<long long>(ms);
    char text[48];
    std::snprintf(text, sizeof text, "%s%lld:%02lld.%lld", sign, v / 60000, v / 1000 % 60, v / 100 % 10);
    return text;
}
}  // namespace

SessionWindow sessionWindow(uint32_t frames, int32_t gameSpeed) {
    SessionWindow w;
    // A speed of zero or less counts as 100, which also keeps the division below from dividing by
    // zero.
    const int64_t speed = gameSpeed > 0 ? gameSpeed : 100;
    w.playMs = int64_t(frames) * kSessionFrameMs * 100 / speed;
    // 6000 frames at 100% play 186000 ms, so the upload may come from 180280 ms to 879000 ms after
    // the start. For a game of about two seconds or less the lower bound is negative and no upload
    // is too soon.
    w.earliestMs = w.playMs - (kSessionEarlyGraceMs + w.playMs / 50);
    w.latestMs = w.playMs * 3 / 2 + kSessionLateAllowanceMs;
    return w;
}

int64_t sessionLateBoundMs() { return sessionWindow(kShareMaxPlayFrames, kSlowestGameSpeed).latestMs; }

int64_t pruneSessions(Store* store, int64_t nowMs) { return deleteSessionsStartedBefore(store, nowMs - sessionLateBoundMs()); }

std::string sessionTimingReason(uint32_t frames, int32_t gameSpeed, int64_t elapsedMs) {
    const SessionWindow w = sessionWindow(frames, gameSpeed);
    const std::string played = "the game plays " + clockText(w.playMs) + " at " + std::to_string(gameSpeed) +
                               "% speed";
    if (elapsedMs < w.earliestMs)
        return "sent too soon: " + clockText(elapsedMs) + " after the session began, and " + played +
               " (at least " + clockText(w.earliestMs) + ")";
    if (elapsedMs > w.latestMs)
        return "sent too late: " + clockText(elapsedMs) + " after the session began, and " + played +
               " (at most " + clockText(w.latestMs) + ")";
    return "";
}

bool startSession(Store* store, const SeasonRow& season, int64_t nowMs, SessionGrant& out, int& status,
                  std::string& reason) {
    if (!storeHasSecret(store)) {
        status = 503;
        reason = "this board deals no sessions: it was started without a server secret";
        return false;
    }
    if (!season.current) {
        status = 409;
        reason = "season " + std::to_string(season.id) + " is closed";
        return false;
    }
    out = SessionGrant{};
    uint8_t id[16];
    secureRandom(id, sizeof id);
    out.session.id = hexOf(id, sizeof id);
    out.session.seasonId = season.id;
    out.session.seed = drawSeed();
    out.session.startedMs = nowMs;
    out.season = season;
    if (!insertSession(store, out.session)) {
        status = 500;
        reason = "the store failed";
        return false;
    }
    out.token = sessionToken(store, out.session);
    return true;
}

void judgeSessionUpload(Store* store, const std::string* sessionId, const std::string* token,
                        const SharedReplay& replay, int64_t nowMs, UploadRequest& upload) {
    // Cleared first, so nothing the caller left in these fields survives the early returns below.
    upload.sessionId.clear();
    upload.claimSession = false;
    upload.unrankedReason.clear();
    if (!sessionId) {
        if (token) upload.unrankedReason = "a token without a session: on the open list, never ranked";
        return;
    }
    SessionRow session;
    if (!isSessionId(*sessionId) || !getSession(store, *sessionId, session)) {
        upload.unrankedReason = "there is no such session on this board: on the open list, never ranked";
        return;
    }
    upload.sessionId = session.id;
    const std::string expected = sessionToken(store, session);
    // sessionId is already set here but claimSession is not: the entry counts as sent in a
    // session, and finishJob lists it as "unranked" rather than "open", while the session itself
    // stays unused.
    if (!token || expected.empty() || !sameInConstantTime(*token, expected)) {
        upload.unrankedReason = "the session's token is not the board's";
        return;
    }
    // Set before the remaining checks, so a game with the wrong seed or a late arrival still uses
    // the session up.
    upload.claimSession = true;
    if (session.entryId != 0) {
        upload.unrankedReason =
            "this session was used already by entry " + std::to_string(session.entryId) + ": one upload per session";
        return;
    }
    SeasonRow season;
    if (getSeason(store, session.seasonId, season)) {
        const std::string replayDigest = hexOf(replay.dataDigest, 32);
        if (season.rulesVersion != replay.rulesVersion || season.dataDigestHex != replayDigest) {
            upload.unrankedReason = "the session is for season " + std::to_string(season.id) +
                                    ", and the game was played on another data set or rules";
            return;
        }
    }
    if (replay.seed != session.seed) {
        upload.unrankedReason = "the game's seed " + std::to_string(replay.seed) + " is not the session's seed " +
                                std::to_string(session.seed);
        return;
    }
    upload.unrankedReason = sessionTimingReason(replay.frames, replay.gameSpeed, nowMs - session.startedMs);
}
