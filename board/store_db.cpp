// The store's connection: SQLite (WAL, one writer at a time, waits while
// another process writes) or PostgreSQL through libpq, with a cache of
// prepared statements per connection.
#include "board/store_db.h"

#include <libpq-fe.h>
#include <sqlite3.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>

namespace {
// PostgreSQL type ids of the parameters we bind (pg_type.h).
constexpr Oid kInt8Oid = 20;
// Types are declared when a statement is prepared, so the server does not have to infer what $n is
// from the SQL around it. pgRun also compares a result column's type with the bytea id to decide
// whether the value needs decoding.
constexpr Oid kTextOid = 25;
constexpr Oid kByteaOid = 17;
constexpr int kSqliteBusyMillis = 15000;
}  // namespace

// Exactly one backend is in use: lite with liteStatements, or pg with pgStatements. Both caches
// are keyed by the SQL text after dialect tokens are replaced, so two texts that differ by one
// space are two statements. Entries stay until dbClose, or until pgRecover clears them, so varying
// values belong in parameters and not in the text.
struct Db {
    bool postgres = false;
    sqlite3* lite = nullptr;
    PGconn* pg = nullptr;
    std::map<std::string, sqlite3_stmt*> liteStatements;
    std::map<std::string, std::string> pgStatements;  // sql -> prepared name
    // Counts up for the life of the Db and is not reset on a reconnect, so a statement name is not
    // used twice.
    int pgNext = 0;
};

// An empty column, which is also how NULL is held, reads as 0. The index is not checked, so k must
// be below the number of selected columns.
int64_t DbRow::i(size_t k) const { return std::strtoll(cols[k].c_str(), nullptr, 10); }

namespace {
void quietNotices(void*, const char*) {}

// compare clips the range to the text's length, so a text shorter than the prefix just compares
// unequal: "sqlite" does not start with "sqlite:".
bool startsWith(const std::string& text, const char* prefix) {
    return text.compare(0, std::strlen(prefix), prefix) == 0;
}

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// bytea in text form: "\x" and two hex digits a byte.
std::string fromByteaText(const char* text) {
    // For example "\x4a6f" gives 4*16+10 = 74 and 6*16+15 = 111, the two bytes "Jo". Text without
    // the "\x" lead gives an empty result, and decoding ends at the first pair that is not two hex
    // digits.
    std::string out;
    if (text[0] != '\\' || text[1] != 'x') return out;
    for (const char* p = text + 2; p[0] && p[1]; p += 2) {
        int hi = hexValue(p[0]), lo = hexValue(p[1]);
        if (hi < 0 || lo < 0) break;
        out.push_back(static_cast<char>(hi * 16 + lo));
    }
    return out;
}

// Takes the extended code. The low byte is the primary code, so variants of busy count as busy:
// SQLITE_BUSY_SNAPSHOT is 517, and 517 & 0xff is 5, SQLITE_BUSY. Constraints need the full code,
// because a taken unique key may be worth another try while a foreign key or NOT NULL violation
// would fail again.
DbStatus liteStatus(int code) {
    int primary = code & 0xff;
    if (primary == SQLITE_BUSY || primary == SQLITE_LOCKED) return DbRetry;
    if (code == SQLITE_CONSTRAINT_UNIQUE || code == SQLITE_CONSTRAINT_PRIMARYKEY) return DbRetry;
    return DbFailed;
}

// The counterpart of liteStatus: a taken unique key, a serialization failure and a deadlock ask
// for a retry. With no result, or one without an SQLSTATE, as when the connection drops, the
// answer is DbFailed.
DbStatus pgStatus(PGresult* result) {
    const char* state = result ? PQresultErrorField(result, PG_DIAG_SQLSTATE) : nullptr;
    if (state && (std::strcmp(state, "23505") == 0 || std::strcmp(state, "40001") == 0 ||
                  std::strcmp(state, "40P01") == 0)) {
        return DbRetry;
    }
    return DbFailed;
}

// Must run before PQclear, since the text belongs to the result. Without a result the connection's
// own message is used. libpq ends messages with a newline, which is trimmed so that callers can
// put the text inside a line of their own.
std::string pgMessage(Db* db, PGresult* result) {
    const char* text = result ? PQresultErrorMessage(result) : PQerrorMessage(db->pg);
    std::string message = text ? text : "";
    while (!message.empty() && (message.back() == '\n' || message.back() == ' ')) message.pop_back();
    return message.empty() ? "the database did not answer" : message;
}

// A lost PostgreSQL connection is opened again once (its prepared
// statements go with it).
void pgRecover(Db* db) {
    // The status turns bad only once a call has run into the loss. That call fails, and the next
    // one through pgRun or dbScript reconnects here. If the reset fails too, the statement that
    // follows reports it.
    if (PQstatus(db->pg) == CONNECTION_OK) return;
    PQreset(db->pg);
    db->pgStatements.clear();
}

DbStatus liteRun(Db* db, const std::string& sql, const std::vector<DbValue>& params, std::vector<DbRow>* rows,
                 std::string& error) {
    // A reference into the map, so the prepare below stores its handle straight in the cache. A
    // new key starts as null, which is what marks it as not yet prepared.
    sqlite3_stmt*& stmt = db->liteStatements[sql];
    if (!stmt) {
        int rc = sqlite3_prepare_v3(db->lite, sql.c_str(), static_cast<int>(sql.size()), SQLITE_PREPARE_PERSISTENT,
                                    &stmt, nullptr);
        if (rc != SQLITE_OK) {
            error = sqlite3_errmsg(db->lite);
            // Removes the empty entry, so the cache holds prepared statements only. stmt refers
            // into that entry and must not be used after this.
            db->liteStatements.erase(sql);
            return liteStatus(sqlite3_extended_errcode(db->lite));
        }
    }
    // A cached statement may carry state from its last run. It has to be reset before SQLite
    // accepts new bindings, and a reset keeps the old values, so they are cleared separately; a
    // parameter left unbound then reads as NULL.
    sqlite3_reset(stmt);
    sqlite3_clear_bindings(stmt);
    for (size_t k = 0; k < params.size(); ++k) {
        char name[24];
        std::snprintf(name, sizeof name, "$%zu", k + 1);
        // SQLite treats $1 as a name and numbers parameters by first appearance: in "VALUES ($2,
        // $1)" the name $2 has index 1. Looking the name up gives $n the same meaning as on
        // PostgreSQL.
        int index = sqlite3_bind_parameter_index(stmt, name);
        if (index == 0) continue;  // a parameter this statement does not use
        const DbValue& v = params[k];
        int rc = SQLITE_OK;
        if (v.kind == DbValue::Int) rc = sqlite3_bind_int64(stmt, index, v.i);
        // SQLITE_TRANSIENT makes SQLite copy the bytes, because the cached statement outlives
        // params. An empty string still has a non-null data pointer, so it is bound as an empty
        // value and not as NULL.
        if (v.kind == DbValue::Text) rc = sqlite3_bind_text(stmt, index, v.s.data(), static_cast<int>(v.s.size()), SQLITE_TRANSIENT);
        if (v.kind == DbValue::Blob) rc = sqlite3_bind_blob(stmt, index, v.s.data(), static_cast<int>(v.s.size()), SQLITE_TRANSIENT);
        if (rc != SQLITE_OK) {
            error = sqlite3_errmsg(db->lite);
            return DbFailed;
        }
    }
    for (;;) {
        int rc = sqlite3_step(stmt);
        if (rc == SQLITE_DONE) break;
        if (rc != SQLITE_ROW) {
            error = sqlite3_errmsg(db->lite);
            // The code and message are read before the reset, while they still describe the failed
            // step.
            DbStatus status = liteStatus(sqlite3_extended_errcode(db->lite));
            sqlite3_reset(stmt);
            return status;
        }
        // Without rows the statement is still stepped to its end, so its whole effect takes place.
        if (!rows) continue;
        DbRow row;
        int n = sqlite3_column_count(stmt);
        row.cols.resize(static_cast<size_t>(n));
        for (int c = 0; c < n; ++c) {
            if (sqlite3_column_type(stmt, c) == SQLITE_BLOB) {
                const void* p = sqlite3_column_blob(stmt, c);
                int size = sqlite3_column_bytes(stmt, c);
                // SQLite returns a null pointer for a zero-length blob; the column then stays "".
                // The bytes are copied because the pointer is valid only until the next step.
                if (p) row.cols[static_cast<size_t>(c)].assign(static_cast<const char*>(p), static_cast<size_t>(size));
            } else {
                const unsigned char* text = sqlite3_column_text(stmt, c);
                if (text) row.cols[static_cast<size_t>(c)] = reinterpret_cast<const char*>(text);
            }
        }
        rows->push_back(std::move(row));
    }
    // Ends the statement now and not at its next use; a statement left active could keep its read
    // lock.
    sqlite3_reset(stmt);
    return DbOk;
}

DbStatus pgRun(Db* db, const std::string& sql, const std::vector<DbValue>& params, std::vector<DbRow>* rows,
               std::string& error) {
    pgRecover(db);
    auto found = db->pgStatements.find(sql);
    if (found == db->pgStatements.end()) {
        // The types come from the kinds passed on the first call with this text and stay with the
        // prepared statement. Later calls reuse them without comparing kinds.
        std::vector<Oid> types;
        for (const DbValue& v : params) {
            types.push_back(v.kind == DbValue::Int ? kInt8Oid : v.kind == DbValue::Text ? kTextOid : kByteaOid);
        }
        char name[24];
        std::snprintf(name, sizeof name, "s%d", db->pgNext++);
        PGresult* prepared = PQprepare(db->pg, name, sql.c_str(), static_cast<int>(types.size()),
                                       types.empty() ? nullptr : types.data());
        if (!prepared || PQresultStatus(prepared) != PGRES_COMMAND_OK) {
            error = pgMessage(db, prepared);
            DbStatus status = pgStatus(prepared);
            PQclear(prepared);
            return status;
        }
        PQclear(prepared);
        found = db->pgStatements.emplace(sql, name).first;
    }
    std::vector<const char*> values;
    std::vector<int> lengths, formats;
    // Sized once up front: values keeps pointers into these strings, and a vector that grew would
    // move them and leave the pointers dangling.
    std::vector<std::string> texts(params.size());
    for (size_t k = 0; k < params.size(); ++k) {
        const DbValue& v = params[k];
        if (v.kind == DbValue::Int) {
            texts[k] = std::to_string(v.i);
            values.push_back(texts[k].c_str());
            // libpq ignores the length of a value in text format and reads to the terminating
            // zero; only the binary blobs below need a real length.
            lengths.push_back(0);
            formats.push_back(0);
        } else if (v.kind == DbValue::Text) {
            values.push_back(v.s.c_str());
            lengths.push_back(0);
            formats.push_back(0);
        } else {
            values.push_back(v.s.data());
            lengths.push_back(static_cast<int>(v.s.size()));
            formats.push_back(1);  // blobs go binary
        }
    }
    // The final 0 asks for results as text, which is why bytea columns come back in hex and go
    // through fromByteaText.
    PGresult* result = PQexecPrepared(db->pg, found->second.c_str(), static_cast<int>(params.size()),
                                      values.empty() ? nullptr : values.data(),
                                      lengths.empty() ? nullptr : lengths.data(),
                                      formats.empty() ? nullptr : formats.data(), 0);
    ExecStatusType state = result ? PQresultStatus(result) : PGRES_FATAL_ERROR;
    if (state != PGRES_COMMAND_OK && state != PGRES_TUPLES_OK) {
        error = pgMessage(db, result);
        DbStatus status = pgStatus(result);
        PQclear(result);
        return status;
    }
    if (rows) {
        int n = PQntuples(result), m = PQnfields(result);
        for (int r = 0; r < n; ++r) {
            DbRow row;
            row.cols.resize(static_cast<size_t>(m));
            for (int c = 0; c < m; ++c) {
                // A NULL column is left as "", as in liteRun.
                if (PQgetisnull(result, r, c)) continue;
                const char* text = PQgetvalue(result, r, c);
                row.cols[static_cast<size_t>(c)] = PQftype(result, c) == kByteaOid ? fromByteaText(text) : text;
            }
            rows->push_back(std::move(row));
        }
    }
    PQclear(result);
    return DbOk;
}
}  // namespace

// On failure returns null with error set and everything opened so far released. On success the
// caller owns the Db and ends it with dbClose.
Db* dbOpen(const std::string& url, std::string& error) {
    Db* db = new Db;
    if (startsWith(url, "postgresql://") || startsWith(url, "postgres://")) {
        db->postgres = true;
        db->pg = PQconnectdb(url.c_str());
        if (PQstatus(db->pg) != CONNECTION_OK) {
            // libpq's message names the host and the reason, never the password.
            error = pgMessage(db, nullptr);
            dbClose(db);
            return nullptr;
        }
        // By default libpq prints notices to stderr, for example when CREATE TABLE IF NOT EXISTS
        // finds the table there.
        PQsetNoticeProcessor(db->pg, quietNotices, nullptr);
        return db;
    }
    if (!startsWith(url, "sqlite:")) {
        error = "--db is sqlite:PATH or a postgresql:// URL";
        delete db;
        return nullptr;
    }
    std::string path = url.substr(7);
    if (startsWith(path, "//")) path = path.substr(2);  // sqlite://PATH too
    if (path.empty()) {
        error = "sqlite: needs a file path";
        delete db;
        return nullptr;
    }
    // NOMUTEX turns off SQLite's own locking of the connection, so a Db must be used by one thread
    // at a time; StoreLock provides that for the store's calls.
    int rc = sqlite3_open_v2(path.c_str(), &db->lite,
                             SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
    if (rc != SQLITE_OK) {
        // A failed open usually still leaves a handle, which holds the message and has to be
        // closed.
        error = std::string(path) + ": " + (db->lite ? sqlite3_errmsg(db->lite) : "cannot open");
        dbClose(db);
        return nullptr;
    }
    sqlite3_busy_timeout(db->lite, kSqliteBusyMillis);
    sqlite3_extended_result_codes(db->lite, 1);
    // WAL: readers never wait for the writer; FULL: a commit is on disk
    // when it returns (an accepted upload survives a power cut).
    const char* setup =
        "PRAGMA journal_mode=WAL; PRAGMA synchronous=FULL; PRAGMA foreign_keys=ON;";
    char* message = nullptr;
    if (sqlite3_exec(db->lite, setup, nullptr, nullptr, &message) != SQLITE_OK) {
        error = path + ": " + (message ? message : "cannot set WAL mode");
        sqlite3_free(message);
        dbClose(db);
        return nullptr;
    }
    // Asking for WAL can leave another mode in force without an error, so the mode is read back.
    // An in-memory database, for instance, answers "memory" and is refused.
    std::vector<DbRow> rows;
    if (dbRun(db, "PRAGMA journal_mode", {}, &rows, error) != DbOk || rows.empty() || rows[0].s(0) != "wal") {
        error = path + ": the database is not in WAL mode";
        dbClose(db);
        return nullptr;
    }
    return db;
}

// Also used on a half-opened Db. The statements go first, because sqlite3_close refuses to close a
// connection that still has unfinalized ones.
void dbClose(Db* db) {
    if (!db) return;
    for (auto& [sql, stmt] : db->liteStatements) sqlite3_finalize(stmt);
    if (db->lite) sqlite3_close(db->lite);
    if (db->pg) PQfinish(db->pg);
    delete db;
}

bool dbIsPostgres(const Db* db) { return db->postgres; }

std::string dbDialect(const Db* db, const std::string& sql) {
    auto replace = [](std::string text, const std::string& token, const std::string& with) {
        // The search resumes after the inserted text, so a replacement is not scanned again.
        for (size_t at = text.find(token); at != std::string::npos; at = text.find(token, at + with.size())) {
            text.replace(at, token.size(), with);
        }
        return text;
    };
    std::string out = sql;
    out = replace(out, "{ID}", db->postgres ? "BIGSERIAL PRIMARY KEY" : "INTEGER PRIMARY KEY AUTOINCREMENT");
    out = replace(out, "{BLOB}", db->postgres ? "BYTEA" : "BLOB");
    out = replace(out, "{SKIP_LOCKED}", db->postgres ? " FOR UPDATE SKIP LOCKED" : "");
    return out;
}

DbStatus dbRun(Db* db, const std::string& sql, const std::vector<DbValue>& params, std::vector<DbRow>* rows,
               std::string& error) {
    // Only the SQL is searched for tokens; a brace inside a bound value is left alone.
    std::string text = sql.find('{') == std::string::npos ? sql : dbDialect(db, sql);
    return db->postgres ? pgRun(db, text, params, rows, error) : liteRun(db, text, params, rows, error);
}

// Bypasses the statement caches, since one text may hold many statements. SQLite runs them in turn
// and stops at the first error, keeping the earlier ones unless a transaction is open, so a script
// that must apply whole belongs between dbBegin and dbCommit.
DbStatus dbScript(Db* db, const std::string& sql, std::string& error) {
    std::string text = dbDialect(db, sql);
    if (db->postgres) {
        pgRecover(db);
        PGresult* result = PQexec(db->pg, text.c_str());
        ExecStatusType state = result ? PQresultStatus(result) : PGRES_FATAL_ERROR;
        if (state != PGRES_COMMAND_OK && state != PGRES_TUPLES_OK) {
            error = pgMessage(db, result);
            DbStatus status = pgStatus(result);
            PQclear(result);
            return status;
        }
        PQclear(result);
        return DbOk;
    }
    char* message = nullptr;
    if (sqlite3_exec(db->lite, text.c_str(), nullptr, nullptr, &message) != SQLITE_OK) {
        error = message ? message : "the statement failed";
        sqlite3_free(message);
        return liteStatus(sqlite3_extended_errcode(db->lite));
    }
    return DbOk;
}

DbStatus dbBegin(Db* db, bool write, std::string& error) {
    // The write flag has no effect here: PostgreSQL has no single write lock to take at the start.
    if (db->postgres) return dbScript(db, "BEGIN", error);
    return dbScript(db, write ? "BEGIN IMMEDIATE" : "BEGIN", error);
}

DbStatus dbCommit(Db* db, std::string& error) {
    DbStatus status = dbScript(db, "COMMIT", error);
    // A COMMIT that fails as busy leaves the SQLite transaction open, and the next BEGIN would
    // then fail. dbRollback keeps its own error text, so the caller still sees why the commit
    // failed.
    if (status != DbOk) dbRollback(db);
    return status;
}

void dbRollback(Db* db) {
    std::string ignored;
    if (db->postgres) {
        // Sent directly, without pgRecover: if the connection is gone, so is its transaction, and
        // there is nothing to reconnect for.
        PGresult* result = PQexec(db->pg, "ROLLBACK");
        PQclear(result);
        return;
    }
    // SQLite ends the transaction itself after some errors, such as a full disk. Autocommit is
    // then on again and a ROLLBACK would be an error.
    if (!sqlite3_get_autocommit(db->lite)) dbScript(db, "ROLLBACK", ignored);
}
