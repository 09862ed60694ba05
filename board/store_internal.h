// What the store's own files share: the Store itself (its connection, the
// lock that serialises calls on it, the last error, the server secret).
#pragma once

#include <mutex>
#include <string>

#include "board/store_db.h"

struct Store {
    Db* db = nullptr;
    std::recursive_mutex mutex;
    std::string error;
    std::string secret;  // mixed into player-key hashes; never written anywhere
};

// Held for the whole of every call.
struct StoreLock {
    explicit StoreLock(Store* store) : guard(store->mutex) {}
    std::lock_guard<std::recursive_mutex> guard;
};

// Notes the reason as the store's last error; false.
inline bool storeFailed(Store* store, const std::string& error) {
    store->error = error;
    return false;
}
