// The board's schema, in numbered migrations applied in order, each once,
// each in its own transaction (recorded in schema_migrations). A migration
// is never changed once released: a change of the schema is a new one at
// the end. The same text serves SQLite and PostgreSQL ({ID}, {BLOB}: see
// store_db.h); times are milliseconds since the epoch, flags 0 or 1.
#include <string>
#include <vector>

#include "board/store.h"
#include "board/store_db.h"
#include "board/store_internal.h"

namespace {
const char* const kMigrations[] = {
    // 1: seasons, player names, entries with their files, the queue.
    R"SQL(
CREATE TABLE seasons (
    id {ID},
    rules_version BIGINT NOT NULL,
    data_digest TEXT NOT NULL,
    is_current INTEGER NOT NULL DEFAULT 0,
    created_ms BIGINT NOT NULL,
    board_version BIGINT NOT NULL DEFAULT 0,
    UNIQUE (rules_version, data_digest)
);
CREATE TABLE players (
    name TEXT PRIMARY KEY,
    key_salt TEXT NOT NULL,
    key_hash TEXT NOT NULL,
    claimed_ms BIGINT NOT NULL
);
CREATE TABLE entries (
    id {ID},
    season_id BIGINT NOT NULL REFERENCES seasons (id),
    status TEXT NOT NULL,
    reason TEXT NOT NULL DEFAULT '',
    verify_line TEXT NOT NULL DEFAULT '',
    name TEXT NOT NULL,
    file_sha256 TEXT NOT NULL UNIQUE,
    game_key TEXT NOT NULL,
    client_address TEXT NOT NULL,
    file_size BIGINT NOT NULL,
    uploaded_ms BIGINT NOT NULL,
    verified_ms BIGINT NOT NULL DEFAULT 0,
    verify_millis BIGINT NOT NULL DEFAULT 0,
    claimed_frames BIGINT NOT NULL,
    claimed_score BIGINT NOT NULL,
    claimed_stage BIGINT NOT NULL,
    claimed_outcome BIGINT NOT NULL,
    start_stage BIGINT NOT NULL,
    game_speed BIGINT NOT NULL,
    game_version TEXT NOT NULL,
    file_date TEXT NOT NULL,
    has_verified INTEGER NOT NULL DEFAULT 0,
    frames BIGINT NOT NULL DEFAULT 0,
    score BIGINT NOT NULL DEFAULT 0,
    stage BIGINT NOT NULL DEFAULT 0,
    outcome BIGINT NOT NULL DEFAULT 0,
    listing TEXT NOT NULL DEFAULT '',
    tries BIGINT NOT NULL DEFAULT 0
);
CREATE INDEX entries_board ON entries (season_id, listing, score DESC, frames, uploaded_ms, id);
CREATE INDEX entries_name ON entries (name, id);
CREATE INDEX entries_game ON entries (game_key);
CREATE INDEX entries_status ON entries (status);
CREATE TABLE replay_files (
    entry_id BIGINT PRIMARY KEY REFERENCES entries (id),
    bytes {BLOB} NOT NULL
);
CREATE TABLE jobs (
    id {ID},
    entry_id BIGINT NOT NULL UNIQUE REFERENCES entries (id),
    rules_version BIGINT NOT NULL,
    data_digest TEXT NOT NULL,
    state TEXT NOT NULL,
    tries BIGINT NOT NULL DEFAULT 0,
    lease_token BIGINT NOT NULL DEFAULT 0,
    lease_owner TEXT NOT NULL DEFAULT '',
    lease_until_ms BIGINT NOT NULL DEFAULT 0,
    last_error TEXT NOT NULL DEFAULT '',
    client_address TEXT NOT NULL,
    created_ms BIGINT NOT NULL
);
CREATE INDEX jobs_claim ON jobs (state, id);
CREATE INDEX jobs_address ON jobs (client_address, state);
)SQL",
    // 2: board sessions (a seed dealt on the server's clock, used by one
    // upload), and each entry's session and why it is not ranked.
    R"SQL(
CREATE TABLE sessions (
    id TEXT PRIMARY KEY,
    season_id BIGINT NOT NULL REFERENCES seasons (id),
    seed BIGINT NOT NULL,
    started_ms BIGINT NOT NULL,
    entry_id BIGINT NOT NULL DEFAULT 0
);
ALTER TABLE entries ADD COLUMN session_id TEXT NOT NULL DEFAULT '';
ALTER TABLE entries ADD COLUMN unranked_reason TEXT NOT NULL DEFAULT '';
)SQL",
    // 3: the replay frame a game was taken over at (0: played from its
    // start), and whether the board that took the upload ranked games sent
    // without a session (serve --rank-without-sessions); sessions by their
    // start, for the sweep of those past use.
    R"SQL(
ALTER TABLE entries ADD COLUMN take_over_frame BIGINT NOT NULL DEFAULT 0;
ALTER TABLE entries ADD COLUMN rank_without_session INTEGER NOT NULL DEFAULT 0;
CREATE INDEX sessions_started ON sessions (started_ms);
)SQL",
};
}  // namespace

int storeKnownMigrations() { return static_cast<int>(std::size(kMigrations)); }

int storeSchemaVersion(Store* store) {
    StoreLock lock(store);
    std::vector<DbRow> rows;
    std::string error;
    if (dbRun(store->db, "SELECT COALESCE(MAX(version), 0) FROM schema_migrations", {}, &rows, error) != DbOk ||
        rows.empty()) {
        return 0;
    }
    return static_cast<int>(rows[0].i(0));
}

bool migrateStore(Store* store, std::string& error) {
    StoreLock lock(store);
    Db* db = store->db;
    if (dbScript(db, "CREATE TABLE IF NOT EXISTS schema_migrations (version BIGINT PRIMARY KEY, applied_ms BIGINT NOT NULL)",
                 error) != DbOk) {
        // Two processes creating it at once on PostgreSQL: the other won.
        if (dbScript(db, "SELECT 1 FROM schema_migrations", error) != DbOk) return storeFailed(store, error);
    }
    for (int n = 1; n <= storeKnownMigrations(); ++n) {
        if (dbBegin(db, true, error) != DbOk) return storeFailed(store, error);
        // One migrating process at a time (SQLite: the write lock taken above).
        if (dbIsPostgres(db) && dbRun(db, "SELECT pg_advisory_xact_lock(7291504113)", {}, nullptr, error) != DbOk) {
            dbRollback(db);
            return storeFailed(store, error);
        }
        std::vector<DbRow> rows;
        if (dbRun(db, "SELECT version FROM schema_migrations WHERE version = $1", {dbInt(n)}, &rows, error) != DbOk) {
            dbRollback(db);
            return storeFailed(store, error);
        }
        if (!rows.empty()) {
            dbRollback(db);
            continue;
        }
        if (dbScript(db, kMigrations[n - 1], error) != DbOk ||
            dbRun(db, "INSERT INTO schema_migrations (version, applied_ms) VALUES ($1, $2)",
                  {dbInt(n), dbInt(boardNowMs())}, nullptr, error) != DbOk) {
            dbRollback(db);
            error = "migration " + std::to_string(n) + ": " + error;
            return storeFailed(store, error);
        }
        if (dbCommit(db, error) != DbOk) return storeFailed(store, error);
    }
    return true;
}
