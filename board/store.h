// The board's store: seasons, entries (every uploaded replay, kept), player
// names and their key hashes, and the verification queue with leases, on
// SQLite (WAL) or PostgreSQL (libpq) behind the same calls. One set of SQL
// serves both where it can; every statement is prepared, every value bound.
//
// Notes for the callers (the HTTP side and the worker):
// - A Store may be used from several threads at once (it serialises its
//   calls on one connection per Store; open one per process, or per worker).
// - Times are milliseconds since the Unix epoch, given by the caller
//   (`boardNowMs()` for the real clock) so that tests can move time.
// - Every call answers false / an empty result on a database error and puts
//   the reason in `storeError(store)` (also in the `error` out-parameters).
//   No call ever logs, and no player key or server secret is ever kept in
//   an error text.
// - storeUpload does every check that needs the database in its one
//   transaction: the season (rules version, data set served), the same file
//   (by SHA-256), the same game under another name, the name's key, the
//   queue caps; then the entry and its job. The caller decodes the body
//   first (decodeSharedReplay) and answers 400 itself when it is no replay.
// - The entry's name is UploadRequest::name when not empty, else the file's
//   own name (SharedReplay::name); both are cleaned with cleanPlayerName.
//   A nameless entry ranks on a line of its own; it cannot be claimed.
// - Ranking: verified whole games at full speed only ("ranked"); score
//   descending, then fewer frames, then the earlier upload (then the lower
//   id); one line per name per season, its best. Practice games (a start
//   stage) are listed as "practice", slower games as "slowed", games taken
//   over from a watched replay (a take-over frame) as "takeover", whatever
//   else they are and even when sent in a session: all unranked. A whole
//   game at full speed ranks only when sent in a board session that held,
//   or sent without a session to a board that ranks those
//   (UploadRequest::rankWithoutSession); otherwise it is "open" or
//   "unranked".
// - The same game is the same seed, start stage, game speed and records
//   (under the same rules and data set), whatever the name, date or claim.
//   An upload of a game that another entry not refused already holds is
//   UploadCopiesEntry; a tampered copy of an entry on the board therefore
//   gets 409, not verify's reason (tamper with the records or the seed, or
//   use a game not yet uploaded, to see verify refuse it). When two copies
//   were queued at once, the one verified second is refused as a copy.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "records/share_file.h"

struct Store;  // opaque

// "sqlite:PATH" (WAL mode; PATH may be relative) or "postgresql://..." /
// "postgres://..." (a libpq connection URI). Null with the reason on failure.
Store* openStore(const std::string& url, std::string& error);
void closeStore(Store* store);
const std::string& storeError(Store* store);
bool storeIsPostgres(Store* store);
// True when the database answers (for /healthz).
bool pingStore(Store* store);

// Applies the numbered migrations not yet applied, each in its own
// transaction, recorded in schema_migrations. Safe to run again, and from
// several processes at once.
bool migrateStore(Store* store, std::string& error);
// The latest migration applied (0: none); migrations the program knows.
int storeSchemaVersion(Store* store);
int storeKnownMigrations();

// The server secret mixed into every player-key hash (HMAC-SHA-256 over a
// per-name random salt and the key). Read by the program from a file named
// on its command line or in the environment; empty: salt only.
void setStoreSecret(Store* store, const std::string& secret);

int64_t boardNowMs();

// ---- Seasons ---------------------------------------------------------------
// A season is one board: (rules version, data-set digest). Seasons are made
// for the data sets the server serves; the others stay listed, read-only
// (current = false: no upload goes into them).
struct SeasonRow {
    int64_t id = 0;
    uint32_t rulesVersion = 0;
    std::string dataDigestHex;  // 64 lowercase hex digits
    bool current = false;
    int64_t createdMs = 0;
    int64_t ranked = 0;  // lines on its ranked board (one per name)
};
// Makes (or finds) the season of each digest under `rulesVersion` and makes
// exactly those current. Called by `serve` at start with its data sets.
bool openSeasons(Store* store, uint32_t rulesVersion, const std::vector<std::string>& digestHexes, int64_t nowMs,
                 std::string& error);
std::vector<SeasonRow> listSeasons(Store* store);  // newest first
bool getSeason(Store* store, int64_t id, SeasonRow& out);

// ---- Entries ---------------------------------------------------------------
struct EntryRow {
    int64_t id = 0;
    int64_t seasonId = 0;
    std::string status;  // "queued", "verifying", "verified", "refused"
    std::string reason;  // why refused (verify's line, "could not be verified: ...")
    std::string line;    // verify's own line when verified
    std::string name;
    std::string sha256Hex;  // of the file
    std::string gameKeyHex; // of the game: seed, start, speed, records (same game = same key)
    int64_t uploadedMs = 0, verifiedMs = 0;  // verifiedMs: when it got its result (0: not yet)
    int64_t verifyMillis = 0;                // wall time of the verification (0: not yet)
    // As the file claims it.
    uint32_t claimedFrames = 0;
    int32_t claimedScore = 0, claimedStage = 0;
    uint8_t claimedOutcome = 0;
    int32_t startStage = -1, gameSpeed = 100;
    uint32_t takeOverFrame = 0;  // the replay frame a player took a watched replay over at (0: none)
    std::string gameVersion;
    std::string date;  // the file's date, as written
    // As played, once verified.
    bool hasVerified = false;
    uint32_t frames = 0;
    int32_t score = 0, stage = 0;
    uint8_t outcome = 0;
    // "ranked" (a verified whole game at full speed), "open", "unranked",
    // "practice", "slowed", "takeover", or "" (not verified).
    std::string listing;
    bool ranked = false;  // listing == "ranked"
    int64_t rank = 0;     // its place on the ranked board when it is its name's best line (0: none)
    int tries = 0;        // verification tries so far
    int64_t size = 0;     // bytes of the file
    // The board session it was sent under ("" none: the open list), and why
    // it is not ranked (a session's refusal, set at upload; or, once
    // verified, the listing's reason: open, practice, slowed).
    std::string sessionId;
    std::string unrankedReason;
};

struct UploadRequest {
    const std::vector<uint8_t>* bytes = nullptr;  // the file as received (kept)
    const SharedReplay* replay = nullptr;         // decoded from it
    std::string name;                             // optional; see the notes above
    std::string playerKey;                        // optional; never stored, never logged
    std::string clientAddress;                    // for the per-address cap; never shown
    int64_t nowMs = 0;
    int maxQueuedPerAddress = 0;  // jobs not yet finished from this address (0: no cap)
    int64_t maxQueued = 0;        // jobs not yet finished in all (0: no cap)
    // The board session the game was played in (board/sessions.h judges it
    // first): "" for none (the entry goes on the open list, never ranked).
    // claimSession: the token was the session's own, so this upload uses the
    // session up (in the upload's transaction; a session already used adds
    // its reason). unrankedReason: why the session does not rank the game.
    std::string sessionId;
    bool claimSession = false;
    std::string unrankedReason;
    // The board ranks a verified whole game at full speed sent without a
    // session (serve --rank-without-sessions; off: the open list). Kept
    // with the entry, so the worker that verifies it lists it by the rule
    // of the board that took it.
    bool rankWithoutSession = false;
};
enum UploadOutcome {
    UploadCreated,      // 202: new entry, job queued
    UploadSameFile,     // 200: the same file was uploaded before: entryId is that entry
    UploadCopiesEntry,  // 409: the same game under another name/file: copiesEntryId
    UploadNameTaken,    // 403: the name is claimed and the key is missing or wrong
    UploadQueueFull,    // 429/503: a queue cap reached
    UploadNotServed,    // 422: "data set not served"
    UploadOtherRules,   // 422: names both rules versions
    UploadStoreFailed,  // 500: a database error (reason: storeError)
};
struct UploadResult {
    UploadOutcome outcome = UploadStoreFailed;
    int64_t entryId = 0;
    int64_t copiesEntryId = 0;
    std::string reason;  // for every outcome but UploadCreated / UploadSameFile
};
UploadResult storeUpload(Store* store, const UploadRequest& request);

bool getEntry(Store* store, int64_t id, EntryRow& out);
bool getReplayBytes(Store* store, int64_t id, std::vector<uint8_t>& out);
// A season's board, one listing: "ranked" (one line per name, its best, with
// rank), "open" (whole games at full speed sent without a session),
// "unranked" (sent with a session that did not rank them), "practice",
// "slowed" or "takeover" (every verified entry, same order). `total`
// is the number of lines of the whole listing. limit is clamped to 1..100.
std::vector<EntryRow> boardPage(Store* store, int64_t seasonId, const std::string& listing, int64_t offset,
                                int limit, int64_t& total);
// Every entry under a name, all seasons and statuses, newest first.
std::vector<EntryRow> playerEntries(Store* store, const std::string& name, int64_t offset, int limit,
                                    int64_t& total);
bool nameIsClaimed(Store* store, const std::string& name);
// Changes whenever anything on the season's boards changes (for the ETag).
std::string boardVersion(Store* store, int64_t seasonId);

// ---- Board sessions ----------------------------------------------------------
// A whole game dealt by the board (board/sessions.h): its seed, the season,
// and its start on the server's clock. Its token is an HMAC of these under
// the server secret (never stored); entryId: the upload that used it (0: none).
struct SessionRow {
    std::string id;  // 32 lowercase hex digits
    int64_t seasonId = 0;
    int32_t seed = 0;
    int64_t startedMs = 0;
    int64_t entryId = 0;
};
bool insertSession(Store* store, const SessionRow& session);
// Deletes the sessions started before `startedBeforeMs`, used or not, in one
// statement (board/sessions.h: pruneSessions says when): the number
// deleted, or -1 on failure.
int64_t deleteSessionsStartedBefore(Store* store, int64_t startedBeforeMs);
bool getSession(Store* store, const std::string& id, SessionRow& out);
// True when the store has a server secret (sessions need one).
bool storeHasSecret(Store* store);
// HMAC-SHA-256 of the session's fields under the server secret, 64 hex
// digits ("" without a secret).
std::string sessionToken(Store* store, const SessionRow& session);

// ---- Queue -----------------------------------------------------------------
constexpr int kJobMaxTries = 3;
struct Job {
    int64_t id = 0;
    int64_t entryId = 0;
    int64_t leaseToken = 0;  // the claim; only its holder may write the result
    int tries = 0;           // this try included
    std::vector<uint8_t> bytes;
};
// Claims the oldest claimable job: queued, or leased with its lease expired
// (its worker died; that try counts as failed). A job whose lease expired
// for the third time is refused ("could not be verified: ...") instead.
// False when there is none (error empty) or on failure (error set).
// Only jobs of seasons under `rulesVersion` whose data set is among
// `digestHexes` (the worker's) are claimed.
bool claimJob(Store* store, const std::string& worker, uint32_t rulesVersion,
              const std::vector<std::string>& digestHexes, int64_t nowMs, int64_t leaseMs, Job& out,
              std::string& error);

enum JobOutcome {
    JobVerified,  // the replay verified: its result goes on the board
    JobRefused,   // it did not (verify's reason, not served, other rules, not a replay)
    JobFailed,    // the try failed (the child crashed, was killed, timed out): again, or refused after the 3rd
};
struct JobResult {
    JobOutcome outcome = JobFailed;
    std::string line;  // verify's line, or the reason
    uint32_t frames = 0;
    int32_t score = 0, stage = 0;
    uint8_t gameOutcome = 0;  // gameover / cleared, as played
    int32_t startStage = -1, gameSpeed = 100;
    int64_t verifyMillis = 0;
};
// Writes the result if `job` still holds its lease (in the same statement);
// `held` says whether it did. A result never lands twice.
bool finishJob(Store* store, const Job& job, const JobResult& result, int64_t nowMs, bool& held,
               std::string& error);
// Hands the job back untried (SIGTERM before a result): queued again, this
// try not counted. False when the lease was no longer held.
bool releaseJob(Store* store, const Job& job, std::string& error);

struct QueueStats {
    int64_t queued = 0, verifying = 0, verified = 0, refused = 0;
    // Verification wall times (verified and refused entries): cumulative
    // counts of those at most bucketMs[i] (Prometheus "le" buckets); the
    // last count is every one (+Inf).
    std::vector<int64_t> bucketMs;       // 10, 25, 50, 100, 250, 500, 1000, 2500, 5000, 10000, 30000
    std::vector<int64_t> bucketCounts;   // bucketMs.size() + 1 entries
    int64_t verifyMillisSum = 0;
    int64_t verifyCount = 0;
    int64_t oldestQueuedMs = 0;  // upload time of the oldest waiting job (0: none)
};
bool queueStats(Store* store, QueueStats& out);
