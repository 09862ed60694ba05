// Case-insensitive path lookup over cached directory listings.
#include "resources/caseless_lookup.h"


#include <algorithm>
#include <cstring>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "resources/archive_format.h"
#include "resources/directory_listing.h"

namespace {
// Resolves a path one component at a time against directory listings that are read on first use
// and then kept in a process-wide map, failed reads included. The lookup takes the listing of the
// directory resolved so far, picks a name from it and descends. A name added to a directory
// already listed stays unseen until the listings are dropped.
struct Listing {
    bool readable = false;
    std::unordered_set<std::string> names;
    std::unordered_map<std::string, std::string> byUpperCase;  // first name in byte order
};

std::unordered_map<std::string, Listing> listings;

const Listing& listingOf(const std::string& directory) {
    auto it = listings.find(directory);
    if (it != listings.end()) return it->second;
    Listing listing;
    std::vector<std::string> names;
    if (listDirectory(directory, names)) {
        listing.readable = true;
        for (const std::string& name : names) {
            // emplace keeps the first value for a key, and the names arrive sorted: of "A.txt" and
            // "a.txt", the key "A.TXT" gets "A.txt".
            listing.byUpperCase.emplace(upperCaseName(name.data(), name.size()), name);
            listing.names.insert(name);
        }
    }
    // A reference to an unordered_map element survives rehashing, so this one holds until the
    // listings are cleared.
    return listings.emplace(directory, std::move(listing)).first->second;
}
}  // namespace

bool findPathIgnoringCase(const std::string& path, std::string* found) {
    std::string current;
    size_t start = 0;
    while (start < path.size()) {
        size_t slash = path.find('/', start);
        if (slash == std::string::npos) slash = path.size();
        std::string part = path.substr(start, slash - start);
        start = slash + 1;
        // Leading, doubled and trailing slashes give empty parts: "/a//b/" resolves like "/a/b".
        if (part.empty()) continue;
        const Listing& listing = listingOf(current.empty() ? std::string("/") : current);
        if (!listing.readable || listing.names.count(part)) {
            current += '/';
            current += part;
            continue;
        }
        auto it = listing.byUpperCase.find(upperCaseName(part.data(), part.size()));
        if (it == listing.byUpperCase.end()) return false;
        current += '/';
        current += it->second;
    }
    *found = current.empty() ? std::string("/") : current;
    return true;
}

void forgetDirectoryListings() { listings.clear(); }
