// The board's store: opening it, seasons, uploads (the entry, its file and
// its job in one transaction), reading entries and boards, and the queue's
// leases. Every statement is prepared with bound values (store_db.h).
#include "board/store.h"

#include <sys/random.h>

#include <chrono>
#include <cstring>

#include "board/store_db.h"
#include "board/store_internal.h"
#include "spine/sha256.h"

namespace {
// Keeps seasons, uploaded entries, their files, claimed player names and verification jobs in one
// database. storeUpload writes an entry with its file and a queued job; claimJob leases that job
// to a worker and hands out the bytes; finishJob or releaseJob gives it back under the lease
// token, and finishing decides which listing the entry appears on. Writes go through
// inTransaction, which may run its body several times, so a body must reset whatever it fills
// outside itself. Plain reads go through query, and the calls that touch the database hold a
// StoreLock throughout.
constexpr int kTransactionTries = 8;
constexpr size_t kMaxPlayerKeyBytes = 256;

// The columns readEntry reads, in its order; `e` is the entries row.
const char* const kEntryColumns =
    "e.id, e.season_id, e.status, e.reason, e.verify_line, e.name, e.file_sha256, e.game_key, e.uploaded_ms, "
    "e.verified_ms, e.verify_millis, e.claimed_frames, e.claimed_score, e.claimed_stage, e.claimed_outcome, "
    "e.start_stage, e.game_speed, e.game_version, e.file_date, e.has_verified, e.frames, e.score, e.stage, "
    "e.outcome, e.listing, e.tries, e.file_size, e.session_id, e.unranked_reason, e.take_over_frame";

// The ranked board's order, and the line a name ranks on (a nameless entry
// ranks on a line of its own).
const char* const kRankOrder = "score DESC, frames ASC, uploaded_ms ASC, id ASC";
// The prefixes keep the two kinds of line apart: a player named "id:7" gets "n:id:7", while the
// nameless entry 7 gets "id:7". Without the id, all nameless entries would share one line and only
// the best of them would show.
const char* const kLineKey = "CASE WHEN name = '' THEN 'id:' || CAST(id AS TEXT) ELSE 'n:' || name END";

// The indexes follow kEntryColumns, so a column added there in the middle shifts every index after
// it; add at the end of both. `ranked` is derived from the listing and has no column, and `rank`
// is left for the caller, since it depends on other entries.
EntryRow readEntry(const DbRow& r) {
    EntryRow e;
    e.id = r.i(0);
    e.seasonId = r.i(1);
    e.status = r.s(2);
    e.reason = r.s(3);
    e.line = r.s(4);
    e.name = r.s(5);
    e.sha256Hex = r.s(6);
    e.gameKeyHex = r.s(7);
    e.uploadedMs = r.i(8);
    e.verifiedMs = r.i(9);
    e.verifyMillis = r.i(10);
    e.claimedFrames = static_cast<uint32_t>(r.i(11));
    e.claimedScore = static_cast<int32_t>(r.i(12));
    e.claimedStage = static_cast<int32_t>(r.i(13));
    e.claimedOutcome = static_cast<uint8_t>(r.i(14));
    e.startStage = static_cast<int32_t>(r.i(15));
    e.gameSpeed = static_cast<int32_t>(r.i(16));
    e.gameVersion = r.s(17);
    e.date = r.s(18);
    e.hasVerified = r.i(19) != 0;
    e.frames = static_cast<uint32_t>(r.i(20));
    e.score = static_cast<int32_t>(r.i(21));
    e.stage = static_cast<int32_t>(r.i(22));
    e.outcome = static_cast<uint8_t>(r.i(23));
    e.listing = r.s(24);
    e.ranked = e.listing == "ranked";
    e.tries = static_cast<int>(r.i(25));
    e.size = r.i(26);
    e.sessionId = r.s(27);
    e.unrankedReason = r.s(28);
    e.takeOverFrame = static_cast<uint32_t>(r.i(29));
    return e;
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

// Writes the low byte first by shifting, not by copying memory, so that a key comes out the same
// on every machine: 258 is hashed as 02 01 00 00.
void addU32(Sha256& s, uint32_t v) {
    uint8_t b[4] = {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v >> 16),
                    static_cast<uint8_t>(v >> 24)};
    sha256Add(s, b, 4);
}

// The game, apart from its name, date, claim and checks: what it plays.
std::string gameKeyOf(const SharedReplay& r) {
    Sha256 s;
    sha256Begin(s);
    // The length 19 takes in the newline but not the terminating zero. The prefix, the fields and
    // their order are all part of the key: change one and new uploads no longer match the game_key
    // values already stored, so copies of older games go unnoticed.
    sha256Add(s, "torvane-board game\n", 19);
    addU32(s, r.rulesVersion);
    sha256Add(s, r.dataDigest, 32);
    addU32(s, static_cast<uint32_t>(r.seed));
    addU32(s, static_cast<uint32_t>(r.startStage));
    addU32(s, static_cast<uint32_t>(r.gameSpeed));
    // The count goes in ahead of the records, so the length of the list is itself part of what is
    // hashed. The signed fields before it are hashed by their bit pattern: a start stage of -1
    // goes in as ff ff ff ff.
    addU32(s, static_cast<uint32_t>(r.records.size()));
    for (const ShareRecord& rec : r.records) {
        addU32(s, rec.frame);
        addU32(s, static_cast<uint32_t>(rec.bits));
    }
    uint8_t digest[32];
    sha256End(s, digest);
    return hexOf(digest, 32);
}

void randomBytes(uint8_t* out, size_t size) {
    size_t got = 0;
    while (got < size) {
        // getrandom may deliver fewer bytes than asked for, so each round goes on from where the
        // last one stopped.
        ssize_t n = getrandom(out + got, size - got, 0);
        if (n > 0) got += static_cast<size_t>(n);
    }
}

int64_t randomToken() {
    uint64_t v = 0;
    randomBytes(reinterpret_cast<uint8_t*>(&v), sizeof v);
    // Dropping the top bit keeps the token positive in a signed 64-bit column. Zero is what a job
    // without a lease holds in lease_token, so a draw of zero becomes 1.
    v &= 0x7fffffffffffffffull;
    return v == 0 ? 1 : static_cast<int64_t>(v);
}

// HMAC-SHA-256 (RFC 2104) of the salt and the key under the server secret.
std::string keyHash(const std::string& secret, const std::string& salt, const std::string& key) {
    uint8_t block[64] = {};
    // HMAC works on a 64-byte block: a longer secret is replaced by its 32-byte digest, a shorter
    // one is used as it is, and in both cases the rest of the block stays zero.
    if (secret.size() > 64) {
        sha256Of(secret.data(), secret.size(), block);
    } else {
        std::memcpy(block, secret.data(), secret.size());
    }
    uint8_t inner[64], outer[64];
    for (int k = 0; k < 64; ++k) {
        inner[k] = block[k] ^ 0x36;
        outer[k] = block[k] ^ 0x5c;
    }
    Sha256 s;
    uint8_t digest[32];
    sha256Begin(s);
    sha256Add(s, inner, 64);
    sha256Add(s, salt.data(), salt.size());
    // The salt is stored as hex and so never holds a newline, which makes the split between salt
    // and key unambiguous: "ab" with "c" and "a" with "bc" hash differently.
    sha256Add(s, "\n", 1);
    sha256Add(s, key.data(), key.size());
    sha256End(s, digest);
    // The second pass reuses `s` and `digest`. The inner digest has been fed in before sha256End
    // writes the outer one over it, so the order of these calls matters.
    sha256Begin(s);
    sha256Add(s, outer, 64);
    sha256Add(s, digest, 32);
    sha256End(s, digest);
    std::memset(block, 0, sizeof block);
    std::memset(inner, 0, sizeof inner);
    return hexOf(digest, 32);
}

// Compares key hashes without stopping at the first difference, so the time depends on the length
// alone.
bool sameInConstantTime(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    unsigned char diff = 0;
    for (size_t k = 0; k < a.size(); ++k) diff |= static_cast<unsigned char>(a[k] ^ b[k]);
    return diff == 0;
}

// Runs `body` in a transaction, again while the database asks for it
// (a key taken meanwhile, a busy or serialization failure); false on a
// failure, with the reason in `error` and the store.
template <class Body>
bool inTransaction(Store* store, bool write, std::string& error, Body body) {
    for (int attempt = 0; attempt < kTransactionTries; ++attempt) {
        // Cleared for each attempt, so the message of a try that was repeated does not outlive a
        // later success, and an empty text after the loop means no statement gave a reason.
        error.clear();
        DbStatus status = dbBegin(store->db, write, error);
        if (status == DbOk) status = body();
        // DbOk from the body commits, even when the body merely decided to turn a request down;
        // any other status rolls back whatever it wrote. Only DbRetry leads to another attempt,
        // with at most eight attempts in all.
        if (status == DbOk) status = dbCommit(store->db, error);
        if (status == DbOk) return true;
        dbRollback(store->db);
        if (status != DbRetry) break;
    }
    if (error.empty()) error = "the database stayed busy";
    return storeFailed(store, error);
}

// One query outside a transaction, its failure noted.
bool query(Store* store, const std::string& sql, const std::vector<DbValue>& params, std::vector<DbRow>* rows) {
    std::string error;
    if (dbRun(store->db, sql, params, rows, error) != DbOk) return storeFailed(store, error);
    return true;
}

// The entry's place on its season's ranked board, when it is its line's best.
int64_t rankOf(Store* store, const EntryRow& e) {
    // Rank 0 stands for "no place": the entry is not ranked, a better entry of the same name holds
    // the line, or a query failed.
    if (!e.ranked) return 0;
    std::vector<DbRow> rows;
    if (!e.name.empty()) {
        // Only a named entry can be outdone on its own line. A nameless one is the sole entry of
        // its line and goes straight to the count below.
        std::string best = std::string("SELECT id FROM entries WHERE season_id = $1 AND listing = 'ranked' AND name = $2 "
                                       "ORDER BY ") + kRankOrder + " LIMIT 1";
        if (!query(store, best, {dbInt(e.seasonId), dbText(e.name)}, &rows) || rows.empty() || rows[0].i(0) != e.id) {
            return 0;
        }
    }
    rows.clear();
    // Counts the lines whose best entry comes ahead of this one; the nested comparisons spell out
    // kRankOrder and must change with it. With 500 points in 900 frames, two lines above 500
    // points and one with 500 points in 800 frames make three ahead, so the rank is 4.
    std::string ahead = std::string("SELECT COUNT(*) FROM (SELECT score, frames, uploaded_ms, id, ROW_NUMBER() OVER "
                                    "(PARTITION BY ") + kLineKey + " ORDER BY " + kRankOrder +
                        ") AS best FROM entries WHERE season_id = $1 AND listing = 'ranked') t WHERE best = 1 AND "
                        "(score > $2 OR (score = $2 AND (frames < $3 OR (frames = $3 AND (uploaded_ms < $4 OR "
                        "(uploaded_ms = $4 AND id < $5))))))";
    if (!query(store, ahead,
               {dbInt(e.seasonId), dbInt(e.score), dbInt(e.frames), dbInt(e.uploadedMs), dbInt(e.id)}, &rows) ||
        rows.empty()) {
        return 0;
    }
    return rows[0].i(0) + 1;
}

// Runs on the caller's open transaction instead of starting its own, so the board's version moves
// together with the change it announces, or not at all. boardVersion builds its text from this
// counter.
DbStatus bumpSeasonOfEntry(Db* db, int64_t entryId, std::string& error) {
    return dbRun(db, "UPDATE seasons SET board_version = board_version + 1 WHERE id = "
                     "(SELECT season_id FROM entries WHERE id = $1)",
                 {dbInt(entryId)}, nullptr, error);
}

// The commas at both ends let claimJob look for a whole item: "ab" and "cd" become ",ab,cd,",
// where ",ab," is found but ",b," is not. An empty list gives a single comma, which matches no
// digest.
std::string csvOf(const std::vector<std::string>& items) {
    std::string out = ",";
    for (const std::string& item : items) out += item + ",";
    return out;
}
}  // namespace

// Taken from the system clock, not a steady one, because these times are stored in rows and
// compared later by other processes and after restarts.
int64_t boardNowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// Returns null with the reason in `error` when the database cannot be opened. Otherwise the caller
// owns the store and ends it with closeStore; the server secret is still unset and comes through
// setStoreSecret.
Store* openStore(const std::string& url, std::string& error) {
    Db* db = dbOpen(url, error);
    if (!db) return nullptr;
    Store* store = new Store;
    store->db = db;
    return store;
}

// Takes no lock, as the store that holds it is about to be deleted: no other thread may still be
// using the store. Null is accepted and does nothing.
void closeStore(Store* store) {
    if (!store) return;
    dbClose(store->db);
    std::fill(store->secret.begin(), store->secret.end(), '\0');
    delete store;
}

const std::string& storeError(Store* store) { return store->error; }
bool storeIsPostgres(Store* store) { return dbIsPostgres(store->db); }

bool pingStore(Store* store) {
    StoreLock lock(store);
    std::vector<DbRow> rows;
    return query(store, "SELECT 1", {}, &rows) && rows.size() == 1;
}

// Player key hashes are made under this secret. With a different one, the hashes in the players
// table no longer match, and the owners of claimed names are turned away with their correct keys.
void setStoreSecret(Store* store, const std::string& secret) {
    StoreLock lock(store);
    store->secret = secret;
}

// ---- Seasons ----------------------------------------------------------------

bool openSeasons(Store* store, uint32_t rulesVersion, const std::vector<std::string>& digestHexes, int64_t nowMs,
                 std::string& error) {
    StoreLock lock(store);
    Db* db = store->db;
    return inTransaction(store, true, error, [&] {
        // Every season is closed first and the served ones are opened again in the same
        // transaction, so an upload cannot meet the moment in between, when none is current. A
        // season that already exists keeps its id, creation time and entries; the conflict clause
        // only sets is_current back to 1.
        DbStatus status = dbRun(db, "UPDATE seasons SET is_current = 0 WHERE is_current = 1", {}, nullptr, error);
        for (const std::string& digest : digestHexes) {
            // Stopping at the first failure keeps its status for inTransaction, which needs it to
            // tell a retry from a real failure.
            if (status != DbOk) break;
            status = dbRun(db,
                           "INSERT INTO seasons (rules_version, data_digest, is_current, created_ms) "
                           "VALUES ($1, $2, 1, $3) ON CONFLICT (rules_version, data_digest) DO UPDATE SET is_current = 1",
                           {dbInt(rulesVersion), dbText(digest), dbInt(nowMs)}, nullptr, error);
        }
        return status;
    });
}

namespace {
// The last column counts lines, not entries: a name with three ranked entries adds one, three
// nameless entries add three. It agrees with the total boardPage reports for the ranked listing.
const std::string kSeasonSelect =
    std::string("SELECT s.id, s.rules_version, s.data_digest, s.is_current, s.created_ms, "
                "(SELECT COUNT(DISTINCT ") + kLineKey +
    ") FROM entries WHERE season_id = s.id AND listing = 'ranked') FROM seasons s";

// Reads the columns in the order of kSeasonSelect. Unlike the flag in an entry, `ranked` is a
// number here, the count of ranked lines.
SeasonRow readSeason(const DbRow& r) {
    SeasonRow s;
    s.id = r.i(0);
    s.rulesVersion = static_cast<uint32_t>(r.i(1));
    s.dataDigestHex = r.s(2);
    s.current = r.i(3) != 0;
    s.createdMs = r.i(4);
    s.ranked = r.i(5);
    return s;
}
}  // namespace

std::vector<SeasonRow> listSeasons(Store* store) {
    StoreLock lock(store);
    std::vector<DbRow> rows;
    std::vector<SeasonRow> out;
    if (!query(store, kSeasonSelect + " ORDER BY s.id DESC", {}, &rows)) return out;
    for (const DbRow& r : rows) out.push_back(readSeason(r));
    return out;
}

bool getSeason(Store* store, int64_t id, SeasonRow& out) {
    StoreLock lock(store);
    std::vector<DbRow> rows;
    // False covers both an unknown id and a failed query; `out` is then left untouched.
    if (!query(store, kSeasonSelect + " WHERE s.id = $1", {dbInt(id)}, &rows) || rows.empty()) return false;
    out = readSeason(rows[0]);
    return true;
}

// ---- Uploads ----------------------------------------------------------------

UploadResult storeUpload(Store* store, const UploadRequest& request) {
    StoreLock lock(store);
    UploadResult result;
    if (!request.bytes || !request.replay) {
        result.reason = "no replay given";
        return result;
    }
    const SharedReplay& replay = *request.replay;
    const std::vector<uint8_t>& bytes = *request.bytes;
    if (request.playerKey.size() > kMaxPlayerKeyBytes) {
        result.outcome = UploadNameTaken;
        result.reason = "a player key has at most 256 bytes";
        return result;
    }
    // The name given with the upload wins over the one inside the file. It is cleaned before any
    // lookup, so the players table and the entry hold the same spelling.
    const std::string name = cleanPlayerName(request.name.empty() ? replay.name : request.name);
    uint8_t fileDigest[32];
    sha256Of(bytes.data(), bytes.size(), fileDigest);
    const std::string sha = hexOf(fileDigest, 32);
    const std::string gameKey = gameKeyOf(replay);
    const std::string dataDigest = hexOf(replay.dataDigest, 32);
    Db* db = store->db;
    std::string error;
    // The digests are worked out above, once, because this body may run again. Each early `return
    // DbOk` commits a transaction that has written nothing yet, so a check that can turn the
    // upload down belongs before the first INSERT, the one into players.
    bool ok = inTransaction(store, true, error, [&]() -> DbStatus {
        result = UploadResult{};
        std::vector<DbRow> rows;
        // Asked before the season and the caps, so sending the same bytes again finds the existing
        // entry even after its season has closed, while the queue is full or when the entry was
        // refused.
        DbStatus status = dbRun(db, "SELECT id FROM entries WHERE file_sha256 = $1", {dbText(sha)}, &rows, error);
        if (status != DbOk) return status;
        if (!rows.empty()) {
            result.outcome = UploadSameFile;
            result.entryId = rows[0].i(0);
            return DbOk;
        }
        // The season: this board's rules, a data set it serves.
        rows.clear();
        status = dbRun(db, "SELECT id, rules_version, data_digest FROM seasons WHERE is_current = 1 ORDER BY id", {},
                       &rows, error);
        if (status != DbOk) return status;
        // The first row can speak for the rest, because openSeasons makes seasons of a single
        // rules version current. With no current season at all, the upload falls through to "data
        // set not served".
        if (!rows.empty() && static_cast<uint32_t>(rows[0].i(1)) != replay.rulesVersion) {
            result.outcome = UploadOtherRules;
            result.reason = "made for rules version " + std::to_string(replay.rulesVersion) +
                            ", this board plays rules version " + std::to_string(rows[0].i(1));
            return DbOk;
        }
        int64_t seasonId = 0;
        for (const DbRow& r : rows) {
            if (r.s(2) == dataDigest) seasonId = r.i(0);
        }
        if (seasonId == 0) {
            result.outcome = UploadNotServed;
            result.reason = "data set not served";
            return DbOk;
        }
        rows.clear();
        // Catches the same game in a different file, for example under another name or date.
        // Refused entries do not count, so a game whose first file was refused can come in again
        // in another file.
        status = dbRun(db, "SELECT id FROM entries WHERE game_key = $1 AND status <> 'refused' ORDER BY id LIMIT 1",
                       {dbText(gameKey)}, &rows, error);
        if (status != DbOk) return status;
        if (!rows.empty()) {
            result.outcome = UploadCopiesEntry;
            result.copiesEntryId = rows[0].i(0);
            result.reason = "the same game as entry " + std::to_string(result.copiesEntryId);
            return DbOk;
        }
        // The name's key.
        bool claim = false;
        std::string salt, hash;
        if (!name.empty()) {
            rows.clear();
            status = dbRun(db, "SELECT key_salt, key_hash FROM players WHERE name = $1", {dbText(name)}, &rows, error);
            if (status != DbOk) return status;
            if (!rows.empty()) {
                if (request.playerKey.empty()) {
                    result.outcome = UploadNameTaken;
                    result.reason = "the name is claimed: its player key is needed";
                    return DbOk;
                }
                // The stored salt and the given key are hashed again and compared with the stored
                // hash; the key itself is not kept in the table.
                if (!sameInConstantTime(keyHash(store->secret, rows[0].s(0), request.playerKey), rows[0].s(1))) {
                    result.outcome = UploadNameTaken;
                    result.reason = "the player key is not the name's";
                    return DbOk;
                }
            } else if (!request.playerKey.empty()) {
                // A key sent with an unclaimed name claims it. The salt and hash are only prepared
                // here and inserted after the caps have passed, so an upload turned away by a full
                // queue does not claim a name. Without a key, the name is used and stays
                // unclaimed.
                uint8_t saltBytes[16];
                randomBytes(saltBytes, sizeof saltBytes);
                salt = hexOf(saltBytes, sizeof saltBytes);
                hash = keyHash(store->secret, salt, request.playerKey);
                claim = true;
            }
        }
        // The queue's caps.
        if (request.maxQueued > 0) {
            // Counts queued and leased jobs alike: with a cap of 100, the upload that finds 100
            // unfinished jobs is turned away. A cap of zero or less switches the check off.
            rows.clear();
            status = dbRun(db, "SELECT COUNT(*) FROM jobs WHERE state <> 'done'", {}, &rows, error);
            if (status != DbOk) return status;
            if (rows[0].i(0) >= request.maxQueued) {
                result.outcome = UploadQueueFull;
                result.reason = "the verification queue is full";
                return DbOk;
            }
        }
        if (request.maxQueuedPerAddress > 0) {
            // PostgreSQL: one upload from an address at a time past this
            // point, so two at once cannot both pass the cap (SQLite has
            // one writer at a time anyway).
            if (dbIsPostgres(db)) {
                // PostgreSQL frees this lock by itself when the transaction ends. Two addresses
                // whose hashes collide merely wait for each other, as the count below still goes
                // by the address itself.
                status = dbRun(db, "SELECT pg_advisory_xact_lock(hashtext($1))", {dbText(request.clientAddress)},
                               nullptr, error);
                if (status != DbOk) return status;
            }
            rows.clear();
            status = dbRun(db, "SELECT COUNT(*) FROM jobs WHERE client_address = $1 AND state <> 'done'",
                           {dbText(request.clientAddress)}, &rows, error);
            if (status != DbOk) return status;
            if (rows[0].i(0) >= request.maxQueuedPerAddress) {
                result.outcome = UploadQueueFull;
                result.reason = "too many of your replays are waiting to be verified";
                return DbOk;
            }
        }
        if (claim) {
            // When two uploads claim one name at the same moment, the later one fails on the taken
            // key and the whole body runs again. It then finds the name in players and has its key
            // compared like any other.
            status = dbRun(db, "INSERT INTO players (name, key_salt, key_hash, claimed_ms) VALUES ($1, $2, $3, $4)",
                           {dbText(name), dbText(salt), dbText(hash), dbInt(request.nowMs)}, nullptr, error);
            if (status != DbOk) return status;
        }
        rows.clear();
        // The claimed_ columns hold what the file says about itself; the results as played are
        // written by finishJob after verification. The date is cut at its first zero byte, or at
        // the size of its field when it has none.
        status = dbRun(db,
                       "INSERT INTO entries (season_id, status, name, file_sha256, game_key, client_address, file_size, "
                       "uploaded_ms, claimed_frames, claimed_score, claimed_stage, claimed_outcome, start_stage, "
                       "game_speed, game_version, file_date, session_id, unranked_reason, take_over_frame, "
                       "rank_without_session) VALUES ($1, 'queued', $2, $3, $4, $5, $6, $7, $8, $9, $10, $11, $12, "
                       "$13, $14, $15, $16, $17, $18, $19) RETURNING id",
                       {dbInt(seasonId), dbText(name), dbText(sha), dbText(gameKey), dbText(request.clientAddress),
                        dbInt(static_cast<int64_t>(bytes.size())), dbInt(request.nowMs), dbInt(replay.frames),
                        dbInt(replay.score), dbInt(replay.stage), dbInt(replay.outcome), dbInt(replay.startStage),
                        dbInt(replay.gameSpeed), dbText(replay.gameVersion),
                        dbText(std::string(replay.date, strnlen(replay.date, sizeof replay.date))),
                        dbText(request.sessionId), dbText(request.unrankedReason), dbInt(replay.takeOverFrame),
                        dbInt(request.rankWithoutSession ? 1 : 0)},
                       &rows, error);
        if (status != DbOk) return status;
        const int64_t entryId = rows.at(0).i(0);
        // One upload per session: the first with its token uses it up.
        if (request.claimSession) {
            rows.clear();
            // Test and claim are one statement: judgeSessionUpload looked at the session before
            // this transaction, so two uploads may both have found it unused. The condition
            // entry_id = 0 lets just one of them get a row back.
            status = dbRun(db, "UPDATE sessions SET entry_id = $2 WHERE id = $1 AND entry_id = 0 RETURNING id",
                           {dbText(request.sessionId), dbInt(entryId)}, &rows, error);
            if (status != DbOk) return status;
            if (rows.empty()) {
                rows.clear();
                // The upload that lost the session is still kept and verified. It gets a reason
                // naming the entry that used the session, and that reason keeps it off the ranked
                // board in finishJob.
                status = dbRun(db, "SELECT entry_id FROM sessions WHERE id = $1", {dbText(request.sessionId)}, &rows,
                               error);
                if (status != DbOk) return status;
                const std::string used =
                    rows.empty() ? std::string("there is no such session")
                                 : "this session was used already by entry " + rows[0].s(0) +
                                       ": one upload per session";
                status = dbRun(db, "UPDATE entries SET unranked_reason = $2 WHERE id = $1",
                               {dbInt(entryId), dbText(used)}, nullptr, error);
                if (status != DbOk) return status;
            }
        }
        status = dbRun(db, "INSERT INTO replay_files (entry_id, bytes) VALUES ($1, $2)",
                       {dbInt(entryId), dbBlob(bytes.data(), bytes.size())}, nullptr, error);
        if (status != DbOk) return status;
        // The rules version and data digest are copied into the job so that claimJob can pick work
        // a worker is able to play from the jobs table alone.
        status = dbRun(db,
                       "INSERT INTO jobs (entry_id, rules_version, data_digest, state, client_address, created_ms) "
                       "VALUES ($1, $2, $3, 'queued', $4, $5)",
                       {dbInt(entryId), dbInt(replay.rulesVersion), dbText(dataDigest), dbText(request.clientAddress),
                        dbInt(request.nowMs)},
                       nullptr, error);
        if (status != DbOk) return status;
        result.outcome = UploadCreated;
        result.entryId = entryId;
        return DbOk;
    });
    // The body may have filled in an entry id before the commit failed, so the result is built
    // afresh and names no entry that was rolled back.
    if (!ok) {
        result = UploadResult{};
        result.outcome = UploadStoreFailed;
        result.reason = "the store failed";
    }
    return result;
}

// ---- Reading ----------------------------------------------------------------

bool getEntry(Store* store, int64_t id, EntryRow& out) {
    StoreLock lock(store);
    std::vector<DbRow> rows;
    if (!query(store, std::string("SELECT ") + kEntryColumns + " FROM entries e WHERE e.id = $1", {dbInt(id)}, &rows) ||
        rows.empty()) {
        return false;
    }
    out = readEntry(rows[0]);
    out.rank = rankOf(store, out);
    return true;
}

bool getReplayBytes(Store* store, int64_t id, std::vector<uint8_t>& out) {
    StoreLock lock(store);
    std::vector<DbRow> rows;
    if (!query(store, "SELECT bytes FROM replay_files WHERE entry_id = $1", {dbInt(id)}, &rows) || rows.empty()) {
        return false;
    }
    out.assign(rows[0].s(0).begin(), rows[0].s(0).end());
    return true;
}

// The ranked listing shows each line once, with its best entry, and `total` counts lines; the
// other listings show every entry and leave `rank` alone. The limit is held within 1 to 100 and a
// negative offset becomes 0. An unknown listing gives an empty page with a total of 0.
std::vector<EntryRow> boardPage(Store* store, int64_t seasonId, const std::string& listing, int64_t offset, int limit,
                                int64_t& total) {
    StoreLock lock(store);
    std::vector<EntryRow> out;
    total = 0;
    if (limit < 1) limit = 1;
    if (limit > 100) limit = 100;
    if (offset < 0) offset = 0;
    std::vector<DbRow> rows;
    if (listing == "ranked") {
        std::string count = std::string("SELECT COUNT(DISTINCT ") + kLineKey +
                            ") FROM entries WHERE season_id = $1 AND listing = 'ranked'";
        if (!query(store, count, {dbInt(seasonId)}, &rows) || rows.empty()) return out;
        total = rows[0].i(0);
        rows.clear();
        // The inner query numbers the entries within each line by kRankOrder and the outer one
        // keeps number 1. The subquery is named `e` because kEntryColumns refers to its columns by
        // that name.
        std::string page = std::string("SELECT ") + kEntryColumns + " FROM (SELECT x.*, ROW_NUMBER() OVER (PARTITION BY " +
                           kLineKey + " ORDER BY " + kRankOrder +
                           ") AS best FROM entries x WHERE season_id = $1 AND listing = 'ranked') e WHERE e.best = 1 "
                           "ORDER BY " + kRankOrder + " LIMIT $2 OFFSET $3";
        if (!query(store, page, {dbInt(seasonId), dbInt(limit), dbInt(offset)}, &rows)) return out;
        for (size_t k = 0; k < rows.size(); ++k) {
            out.push_back(readEntry(rows[k]));
            // The rows hold one entry per line in rank order, so the position gives the rank
            // without calling rankOf: with offset 20, the first row is number 21.
            out.back().rank = offset + static_cast<int64_t>(k) + 1;
        }
        return out;
    }
    // Entries that were refused have an empty listing. Accepting only these names keeps a request
    // for "" from bringing them up.
    if (listing != "practice" && listing != "slowed" && listing != "open" && listing != "unranked" &&
        listing != "takeover") {
        return out;
    }
    if (!query(store, "SELECT COUNT(*) FROM entries WHERE season_id = $1 AND listing = $2",
               {dbInt(seasonId), dbText(listing)}, &rows) ||
        rows.empty()) {
        return out;
    }
    total = rows[0].i(0);
    rows.clear();
    std::string page = std::string("SELECT ") + kEntryColumns +
                       " FROM entries e WHERE e.season_id = $1 AND e.listing = $2 ORDER BY " + kRankOrder +
                       " LIMIT $3 OFFSET $4";
    if (!query(store, page, {dbInt(seasonId), dbText(listing), dbInt(limit), dbInt(offset)}, &rows)) return out;
    for (const DbRow& r : rows) out.push_back(readEntry(r));
    return out;
}

std::vector<EntryRow> playerEntries(Store* store, const std::string& name, int64_t offset, int limit, int64_t& total) {
    StoreLock lock(store);
    std::vector<EntryRow> out;
    total = 0;
    if (limit < 1) limit = 1;
    if (limit > 100) limit = 100;
    if (offset < 0) offset = 0;
    // An empty name would gather every nameless entry as if they belonged to one player.
    if (name.empty()) return out;
    std::vector<DbRow> rows;
    if (!query(store, "SELECT COUNT(*) FROM entries WHERE name = $1", {dbText(name)}, &rows) || rows.empty()) return out;
    total = rows[0].i(0);
    rows.clear();
    if (!query(store, std::string("SELECT ") + kEntryColumns + " FROM entries e WHERE e.name = $1 ORDER BY e.id DESC "
                                                              "LIMIT $2 OFFSET $3",
               {dbText(name), dbInt(limit), dbInt(offset)}, &rows)) {
        return out;
    }
    for (const DbRow& r : rows) {
        out.push_back(readEntry(r));
        // Costs up to two queries for each ranked entry, which the page limit of 100 keeps
        // bounded. An entry that is not ranked costs none.
        out.back().rank = rankOf(store, out.back());
    }
    return out;
}

bool nameIsClaimed(Store* store, const std::string& name) {
    StoreLock lock(store);
    std::vector<DbRow> rows;
    return query(store, "SELECT 1 FROM players WHERE name = $1", {dbText(name)}, &rows) && !rows.empty();
}

// Gives, for example, "s3-v17". The number moves when a job ends in an accepted or refused entry,
// not when an upload is merely queued, so an unchanged text means the listings have not changed
// through finished jobs. Empty for an unknown season or a failed query.
std::string boardVersion(Store* store, int64_t seasonId) {
    StoreLock lock(store);
    std::vector<DbRow> rows;
    if (!query(store, "SELECT board_version FROM seasons WHERE id = $1", {dbInt(seasonId)}, &rows) || rows.empty()) {
        return "";
    }
    return "s" + std::to_string(seasonId) + "-v" + rows[0].s(0);
}

// ---- Queue ------------------------------------------------------------------

bool claimJob(Store* store, const std::string& worker, uint32_t rulesVersion,
              const std::vector<std::string>& digestHexes, int64_t nowMs, int64_t leaseMs, Job& out,
              std::string& error) {
    StoreLock lock(store);
    Db* db = store->db;
    bool claimed = false;
    const std::string digests = csvOf(digestHexes);
    bool ok = inTransaction(store, true, error, [&]() -> DbStatus {
        claimed = false;
        // Jobs whose worker died on their last try end here.
        std::vector<DbRow> rows;
        // An expired lease with tries left is taken over further down; here are those with none
        // left, which no claim would pick up again. At most 20 are ended per call, so that one
        // claim does not pay for a long backlog.
        DbStatus status = dbRun(db,
                                "SELECT id, entry_id, last_error FROM jobs WHERE state = 'leased' AND "
                                "lease_until_ms < $1 AND tries >= $2 ORDER BY id LIMIT 20{SKIP_LOCKED}",
                                {dbInt(nowMs), dbInt(kJobMaxTries)}, &rows, error);
        if (status != DbOk) return status;
        for (const DbRow& r : rows) {
            std::vector<DbRow> done;
            // Checks the lease again while writing, because the job may have been finished between
            // the SELECT and this statement. No row back means somebody else dealt with it, and
            // its entry must not be touched.
            status = dbRun(db,
                           "UPDATE jobs SET state = 'done', lease_token = 0, lease_owner = '' WHERE id = $1 AND "
                           "state = 'leased' AND lease_until_ms < $2 RETURNING id",
                           {dbInt(r.i(0)), dbInt(nowMs)}, &done, error);
            if (status != DbOk) return status;
            if (done.empty()) continue;
            std::string reason = "could not be verified: the worker verifying it stopped (" +
                                 std::to_string(kJobMaxTries) + " tries)";
            if (!r.s(2).empty()) reason = "could not be verified: " + r.s(2);
            status = dbRun(db,
                           "UPDATE entries SET status = 'refused', reason = $2, verified_ms = $3, listing = '' "
                           "WHERE id = $1",
                           {dbInt(r.i(1)), dbText(reason), dbInt(nowMs)}, nullptr, error);
            if (status == DbOk) status = bumpSeasonOfEntry(db, r.i(1), error);
            if (status != DbOk) return status;
        }
        rows.clear();
        const int64_t token = randomToken();
        // Takes the oldest job that is queued, or whose lease ran out with tries left. The try is
        // counted at the claim, so a worker that dies has still used one. The CASE sees the state
        // before the update: an expired lease is noted as a stopped worker, while a job queued
        // again by finishJob keeps the error of its last try.
        status = dbRun(db,
                       "UPDATE jobs SET state = 'leased', tries = tries + 1, lease_token = $1, lease_owner = $2, "
                       "lease_until_ms = $3, last_error = CASE WHEN state = 'leased' THEN "
                       "'the worker verifying it stopped' ELSE last_error END "
                       "WHERE id = (SELECT id FROM jobs WHERE (state = 'queued' OR (state = 'leased' AND "
                       "lease_until_ms < $4 AND tries < $5)) AND rules_version = $6 AND "
                       "$7 LIKE '%,' || data_digest || ',%' ORDER BY id LIMIT 1{SKIP_LOCKED}) "
                       "RETURNING id, entry_id, tries",
                       {dbInt(token), dbText(worker), dbInt(nowMs + leaseMs), dbInt(nowMs), dbInt(kJobMaxTries),
                        dbInt(rulesVersion), dbText(digests)},
                       &rows, error);
        // Having nothing to claim is not a failure: DbOk still commits the jobs ended above, and
        // `claimed` stays false.
        if (status != DbOk || rows.empty()) return status;
        out = Job{};
        out.id = rows[0].i(0);
        out.entryId = rows[0].i(1);
        out.tries = static_cast<int>(rows[0].i(2));
        out.leaseToken = token;
        status = dbRun(db, "UPDATE entries SET status = 'verifying', tries = $2 WHERE id = $1",
                       {dbInt(out.entryId), dbInt(out.tries)}, nullptr, error);
        if (status != DbOk) return status;
        rows.clear();
        status = dbRun(db, "SELECT bytes FROM replay_files WHERE entry_id = $1", {dbInt(out.entryId)}, &rows, error);
        if (status != DbOk) return status;
        if (rows.empty()) {
            error = "the file of entry " + std::to_string(out.entryId) + " is missing";
            return DbFailed;
        }
        out.bytes.assign(rows[0].s(0).begin(), rows[0].s(0).end());
        claimed = true;
        return DbOk;
    });
    if (!ok) return false;
    // The caller tells the two kinds of false apart by the text: empty when there is no work,
    // filled when the store failed.
    if (!claimed) error.clear();
    return claimed;
}

// True with `held` false means the store worked but the lease was no longer this worker's: the job
// was taken over, ended or finished already, and nothing was written.
bool finishJob(Store* store, const Job& job, const JobResult& result, int64_t nowMs, bool& held, std::string& error) {
    StoreLock lock(store);
    Db* db = store->db;
    held = false;
    // job.tries already includes the current try. If kJobMaxTries were 3, failures on tries 1 and
    // 2 would queue the job again and the third would end it. A verified or refused outcome is
    // final at once.
    const bool again = result.outcome == JobFailed && job.tries < kJobMaxTries;
    return inTransaction(store, true, error, [&]() -> DbStatus {
        held = false;
        std::vector<DbRow> rows;
        // Only the lease's holder writes, checked in the very statement.
        DbStatus status = dbRun(db,
                                "UPDATE jobs SET state = $3, lease_token = 0, lease_owner = '', lease_until_ms = 0, "
                                "last_error = $4 WHERE id = $1 AND state = 'leased' AND lease_token = $2 "
                                "RETURNING entry_id",
                                {dbInt(job.id), dbInt(job.leaseToken), dbText(again ? "queued" : "done"),
                                 dbText(result.outcome == JobFailed ? result.line : "")},
                                &rows, error);
        // The token is drawn anew for every claim, so a slow worker whose job went to another
        // matches no row here and cannot overwrite the other's result.
        if (status != DbOk || rows.empty()) return status;
        held = true;
        const int64_t entryId = rows[0].i(0);
        if (again) {
            // Nothing on a board changes while the entry waits for another try, so the season's
            // version stays as it is.
            return dbRun(db, "UPDATE entries SET status = 'queued' WHERE id = $1", {dbInt(entryId)}, nullptr, error);
        }
        std::string reason;
        if (result.outcome == JobRefused) reason = result.line;
        if (result.outcome == JobFailed) reason = "could not be verified: " + result.line;
        if (result.outcome == JobVerified) {
            rows.clear();
            // Looks for copies again, because storeUpload cannot rule out that two uploads of one
            // game were taken at the same time. Whichever is verified first stays; the other is
            // refused, whatever their ids.
            status = dbRun(db,
                           "SELECT id FROM entries WHERE game_key = (SELECT game_key FROM entries WHERE id = $1) AND "
                           "status = 'verified' AND id <> $1 ORDER BY id LIMIT 1",
                           {dbInt(entryId)}, &rows, error);
            if (status != DbOk) return status;
            if (!rows.empty()) reason = "the same game as entry " + rows[0].s(0);
        }
        if (reason.empty()) {
            // The start stage is asked first: a game from stage 3 at 80% speed is "practice", not
            // "slowed". Only a game from the regular start (-1) at 100% or more begins as
            // "ranked", and the branches below can only take that away.
            std::string listing = result.startStage >= 0 ? "practice" : result.gameSpeed < 100 ? "slowed" : "ranked";
            // Only a game played in a board session that ranked it ranks;
            // one sent without a session goes on the open list, unless the
            // board that took it ranks those. A game taken over from a
            // watched replay is listed apart, session or not.
            rows.clear();
            status = dbRun(db,
                           "SELECT session_id, unranked_reason, take_over_frame, rank_without_session FROM entries "
                           "WHERE id = $1",
                           {dbInt(entryId)}, &rows, error);
            if (status != DbOk) return status;
            std::string unranked = rows.empty() ? std::string() : rows[0].s(1);
            const bool inSession = !rows.empty() && !rows[0].s(0).empty();
            const int64_t takeOverFrame = rows.empty() ? 0 : rows[0].i(2);
            const bool sessionless = !rows.empty() && rows[0].i(3) != 0;
            // Comes before all other branches and replaces any reason noted at the upload, so a
            // game taken over from a replay cannot reach the ranked board through a session or
            // through rank_without_session.
            if (takeOverFrame > 0) {
                listing = "takeover";
                unranked = "taken over from a watched replay at replay frame " + std::to_string(takeOverFrame) +
                           ": listed apart, never ranked";
            } else if (listing == "ranked" && !inSession && sessionless && unranked.empty()) {
                // Ranked as it is: the board that took it ranks games sent
                // without a session (one that named a session it does not
                // have, or a token alone, is not such a game).
            } else if (listing == "ranked" && !inSession) {
                // A reason from the upload, such as a token without a session, says more than the
                // general one and is kept.
                listing = "open";
                if (unranked.empty()) unranked = "sent without a board session: on the open list, never ranked";
            } else if (listing == "ranked" && !unranked.empty()) {
                // The upload named a session of this board, but judgeSessionUpload or the claim in
                // storeUpload found something against it; that reason stays with the entry.
                listing = "unranked";
            } else if (unranked.empty() && listing == "practice") {
                unranked = "a practice game (from stage " + std::to_string(result.startStage) + ")";
            } else if (unranked.empty() && listing == "slowed") {
                unranked = "played at " + std::to_string(result.gameSpeed) + "% speed";
            }
            status = dbRun(db,
                           "UPDATE entries SET status = 'verified', reason = '', verify_line = $2, verified_ms = $3, "
                           "verify_millis = $4, has_verified = 1, frames = $5, score = $6, stage = $7, outcome = $8, "
                           "listing = $9, unranked_reason = $10 WHERE id = $1",
                           {dbInt(entryId), dbText(result.line), dbInt(nowMs), dbInt(result.verifyMillis),
                            dbInt(result.frames), dbInt(result.score), dbInt(result.stage), dbInt(result.gameOutcome),
                            dbText(listing), dbText(unranked)},
                           nullptr, error);
        } else {
            // The empty listing keeps a refused entry out of every page of boardPage, and its
            // played results are not filled in.
            status = dbRun(db,
                           "UPDATE entries SET status = 'refused', reason = $2, verified_ms = $3, verify_millis = $4, "
                           "listing = '' WHERE id = $1",
                           {dbInt(entryId), dbText(reason), dbInt(nowMs), dbInt(result.verifyMillis)}, nullptr, error);
        }
        if (status != DbOk) return status;
        // Reached for accepted and refused entries alike, within the same transaction, so whoever
        // sees the new version also sees the entry it stands for.
        return bumpSeasonOfEntry(db, entryId, error);
    });
}

// Gives a job back unjudged, at no cost to its tries: a claim that raised the count from 1 to 2 is
// undone to 1, so the next claim is try 2 again. As in finishJob, only the holder of the lease
// token can do this; otherwise the call returns false with a reason.
bool releaseJob(Store* store, const Job& job, std::string& error) {
    StoreLock lock(store);
    Db* db = store->db;
    bool held = false;
    bool ok = inTransaction(store, true, error, [&]() -> DbStatus {
        held = false;
        std::vector<DbRow> rows;
        DbStatus status = dbRun(db,
                                "UPDATE jobs SET state = 'queued', tries = tries - 1, lease_token = 0, "
                                "lease_owner = '', lease_until_ms = 0 WHERE id = $1 AND state = 'leased' AND "
                                "lease_token = $2 RETURNING entry_id, tries",
                                {dbInt(job.id), dbInt(job.leaseToken)}, &rows, error);
        if (status != DbOk || rows.empty()) return status;
        held = true;
        return dbRun(db, "UPDATE entries SET status = 'queued', tries = $2 WHERE id = $1",
                     {dbInt(rows[0].i(0)), dbInt(rows[0].i(1))}, nullptr, error);
    });
    if (ok && !held) error = "the lease was no longer held";
    return ok && held;
}

bool queueStats(Store* store, QueueStats& out) {
    StoreLock lock(store);
    out = QueueStats{};
    out.bucketMs = {10, 25, 50, 100, 250, 500, 1000, 2500, 5000, 10000, 30000};
    std::vector<DbRow> rows;
    if (!query(store, "SELECT status, COUNT(*) FROM entries GROUP BY status", {}, &rows)) return false;
    for (const DbRow& r : rows) {
        if (r.s(0) == "queued") out.queued = r.i(1);
        if (r.s(0) == "verifying") out.verifying = r.i(1);
        if (r.s(0) == "verified") out.verified = r.i(1);
        if (r.s(0) == "refused") out.refused = r.i(1);
    }
    std::string histogram = "SELECT ";
    // The counts are cumulative: a check of 30 ms is counted under 50 and every larger bound, but
    // not under 10 or 25. COALESCE turns the null that SUM gives over no rows into 0.
    for (int64_t bound : out.bucketMs) {
        histogram += "COALESCE(SUM(CASE WHEN verify_millis <= " + std::to_string(bound) + " THEN 1 ELSE 0 END), 0), ";
    }
    // Entries with verify_millis at 0 have no measured time yet and would otherwise pull the
    // average down.
    histogram += "COUNT(*), COALESCE(SUM(verify_millis), 0) FROM entries WHERE verify_millis > 0";
    rows.clear();
    if (!query(store, histogram, {}, &rows) || rows.empty()) return false;
    // Goes one past the 11 bounds on purpose: column 11 is COUNT(*), which serves as the last
    // bucket, without an upper bound. That makes 12 counts; the same column is the total, and
    // column 12 is the sum of the times.
    for (size_t k = 0; k <= out.bucketMs.size(); ++k) out.bucketCounts.push_back(rows[0].i(k));
    out.verifyCount = rows[0].i(out.bucketMs.size());
    out.verifyMillisSum = rows[0].i(out.bucketMs.size() + 1);
    rows.clear();
    // created_ms is the time of the upload, so a job queued again after a failed try keeps its
    // full age. 0 means nothing is waiting.
    if (!query(store, "SELECT COALESCE(MIN(created_ms), 0) FROM jobs WHERE state = 'queued'", {}, &rows) ||
        rows.empty()) {
        return false;
    }
    out.oldestQueuedMs = rows[0].i(0);
    return true;
}
