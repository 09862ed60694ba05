// The store's one connection to its database, SQLite or PostgreSQL, behind
// the same few calls: statements with $1..$n parameters, prepared once per
// connection and cached, values bound (never spliced into the text), rows
// read back as text (blobs as their bytes), and transactions. The SQL text
// may carry tokens for the few places the two dialects differ (see
// dbDialect). Used by the store's own files only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct Db;

struct DbValue {
    enum Kind { Int, Text, Blob } kind = Int;
    int64_t i = 0;
    std::string s;  // text, or the blob's bytes
};
inline DbValue dbInt(int64_t v) { return DbValue{DbValue::Int, v, {}}; }
inline DbValue dbText(std::string v) { return DbValue{DbValue::Text, 0, std::move(v)}; }
inline DbValue dbBlob(const uint8_t* p, size_t n) {
    return DbValue{DbValue::Blob, 0, std::string(reinterpret_cast<const char*>(p), n)};
}

struct DbRow {
    std::vector<std::string> cols;  // NULL reads as ""
    int64_t i(size_t k) const;
    const std::string& s(size_t k) const { return cols[k]; }
};

enum DbStatus {
    DbOk,
    DbRetry,   // a unique key taken meanwhile, a serialization failure, a deadlock, busy: try the transaction again
    DbFailed,  // anything else
};

// "sqlite:PATH" or "postgresql://..." / "postgres://...".
Db* dbOpen(const std::string& url, std::string& error);
void dbClose(Db* db);
bool dbIsPostgres(const Db* db);

// Replaces the dialect tokens: {ID} (an integer key the database numbers),
// {BLOB}, {SKIP_LOCKED} (" FOR UPDATE SKIP LOCKED" on PostgreSQL, nothing on
// SQLite, where one writer at a time holds the database).
std::string dbDialect(const Db* db, const std::string& sql);

// Runs one statement (dialect tokens allowed) with its parameters; `rows`
// may be null. Prepared on first use and kept.
DbStatus dbRun(Db* db, const std::string& sql, const std::vector<DbValue>& params, std::vector<DbRow>* rows,
               std::string& error);
// Runs a script of statements without parameters (the migrations).
DbStatus dbScript(Db* db, const std::string& sql, std::string& error);

// A transaction; `write`: it will write (SQLite takes the write lock at once,
// so two writers never deadlock upgrading).
DbStatus dbBegin(Db* db, bool write, std::string& error);
DbStatus dbCommit(Db* db, std::string& error);
void dbRollback(Db* db);
