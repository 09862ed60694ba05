// The store's side of board sessions: a dealt game's row (seed, season,
// start on the server's clock, the upload that used it) and its token, an
// HMAC under the server secret, which is never stored and never shown.
#include <cstring>

#include "board/store.h"
#include "board/store_db.h"
#include "board/store_internal.h"
#include "spine/sha256.h"

namespace {
// High half of the byte first, so 0x4a becomes "4a" and the text is twice as long as the data.
std::string hexOf(const uint8_t* data, size_t size) {
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (size_t k = 0; k < size; ++k) {
        out.push_back(digits[data[k] >> 4]);
        out.push_back(digits[data[k] & 15]);
    }
    return out;
}

// HMAC-SHA-256 (RFC 2104).
void hmacSha256(const std::string& key, const std::string& message, uint8_t out[32]) {
    // Zero-filled because HMAC pads the key to the 64-byte block. A longer key is replaced by its
    // 32-byte digest, leaving 32 zeros; a key of exactly 64 bytes is used as it is.
    uint8_t block[64] = {};
    if (key.size() > 64) {
        sha256Of(key.data(), key.size(), block);
    } else {
        std::memcpy(block, key.data(), key.size());
    }
    uint8_t pad[64];
    Sha256 s;
    for (int k = 0; k < 64; ++k) pad[k] = block[k] ^ 0x36;
    sha256Begin(s);
    sha256Add(s, pad, 64);
    sha256Add(s, message.data(), message.size());
    sha256End(s, out);
    for (int k = 0; k < 64; ++k) pad[k] = block[k] ^ 0x5c;
    sha256Begin(s);
    sha256Add(s, pad, 64);
    // out holds the inner digest at this point; it is hashed behind the outer pad and then
    // overwritten with the final code.
    sha256Add(s, out, 32);
    sha256End(s, out);
    std::memset(block, 0, sizeof block);
    std::memset(pad, 0, sizeof pad);
}
}  // namespace

// entry_id 0 marks a session no upload has used yet. An id already present violates the primary
// key and is reported as a failure, with no second try here.
bool insertSession(Store* store, const SessionRow& session) {
    StoreLock lock(store);
    std::string error;
    if (dbRun(store->db, "INSERT INTO sessions (id, season_id, seed, started_ms, entry_id) VALUES ($1, $2, $3, $4, 0)",
              {dbText(session.id), dbInt(session.seasonId), dbInt(session.seed), dbInt(session.startedMs)}, nullptr,
              error) != DbOk) {
        return storeFailed(store, error);
    }
    return true;
}

int64_t deleteSessionsStartedBefore(Store* store, int64_t startedBeforeMs) {
    StoreLock lock(store);
    std::vector<DbRow> rows;
    std::string error;
    // RETURNING yields one row per deleted session, which gives the count on both databases. A
    // session started exactly at the limit stays.
    if (dbRun(store->db, "DELETE FROM sessions WHERE started_ms < $1 RETURNING id", {dbInt(startedBeforeMs)}, &rows,
              error) != DbOk) {
        storeFailed(store, error);
        // Keeps a failure apart from 0, which means nothing was old enough.
        return -1;
    }
    return static_cast<int64_t>(rows.size());
}

bool getSession(Store* store, const std::string& id, SessionRow& out) {
    StoreLock lock(store);
    std::vector<DbRow> rows;
    std::string error;
    if (dbRun(store->db, "SELECT id, season_id, seed, started_ms, entry_id FROM sessions WHERE id = $1", {dbText(id)},
              &rows, error) != DbOk) {
        return storeFailed(store, error);
    }
    // An unknown id also returns false, but leaves out and the store's last error untouched.
    if (rows.empty()) return false;
    out.id = rows[0].s(0);
    out.seasonId = rows[0].i(1);
    out.seed = static_cast<int32_t>(rows[0].i(2));
    out.startedMs = rows[0].i(3);
    out.entryId = rows[0].i(4);
    return true;
}

// Lets a caller find out beforehand whether sessionToken can give a token; without a secret it
// returns "".
bool storeHasSecret(Store* store) {
    StoreLock lock(store);
    return !store->secret.empty();
}

std::string sessionToken(Store* store, const SessionRow& session) {
    StoreLock lock(store);
    if (store->secret.empty()) return "";
    // The newlines keep neighbouring fields apart: season 1 with seed 23 and season 12 with seed 3
    // would otherwise both read "123". Changing the order, the separators or the first line
    // changes the token of every session already dealt. entryId is left out, so the token stays
    // the same once an upload has used the session.
    const std::string message = "torvane-board session\n" + session.id + "\n" + std::to_string(session.seasonId) +
                                "\n" + std::to_string(session.seed) + "\n" + std::to_string(session.startedMs);
    uint8_t mac[32];
    hmacSha256(store->secret, message, mac);
    std::string hex = hexOf(mac, 32);
    std::memset(mac, 0, sizeof mac);
    return hex;
}
