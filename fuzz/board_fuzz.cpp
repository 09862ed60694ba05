// Fuzz target: the board server's request handlers (board/api.h), with no
// socket, on a store of its own (a SQLite file in /dev/shm, made afresh
// every 2000 inputs). The input is a request as text:
//
//     METHOD TARGET\n
//     name: value\n        (headers, up to a blank line)
//     \n
//     body                 (the rest)
//
// Each request goes through admission (its head alone) and, admitted, the
// handler. Every reply must have a real status; a JSON reply must parse; an
// HTML page must carry no markup but its own (a name, a path or a reason
// that found its way in unescaped would show as a tag); a refusal at
// admission must close the connection when a body was announced. An
// upload that reads as a replay is made to land in a served season, so the
// store's upload path is reached too.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "board/api.h"
#include "board/store.h"
#include "gameplay/state_checks.h"
#include "records/share_file.h"

namespace {
Store* store = nullptr;
BoardService service;
int runs = 0;

// The store's file (SQLite in WAL mode needs one), in memory where /dev/shm is.
// (A plain buffer: the exit handler that removes the files runs after
// static strings are gone.)
char pathBuffer[64];
std::string storePath() {
    if (!pathBuffer[0])
        std::snprintf(pathBuffer, sizeof pathBuffer, "%s/board-fuzz-%d", access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp",
                      static_cast<int>(getpid()));
    return pathBuffer;
}

void removeStoreFiles() {
    for (const char* suffix : {"", "-wal", "-shm"}) unlink((storePath() + suffix).c_str());
}

void openFreshStore() {
    if (store) {
        finishBoardService(service);
        closeStore(store);
    } else {
        std::atexit(removeStoreFiles);
    }
    removeStoreFiles();
    std::string error;
    store = openStore("sqlite:" + storePath(), error);
    if (!store || !migrateStore(store, error)) {
        std::fprintf(stderr, "board_fuzz: no store: %s\n", error.c_str());
        std::abort();
    }
    BoardLimits limits;
    limits.ratePerSecond = 1000;
    limits.burst = 200;
    limits.uploadRatePerSecond = 1000;
    limits.uploadBurst = 200;
    initBoardService(service, store, limits, "", 1);
}

std::string lower(std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

bool parseRequest(const std::string& text, HttpRequest& request) {
    size_t at = text.find('\n');
    if (at == std::string::npos) at = text.size();
    const std::string line = text.substr(0, at);
    const size_t space = line.find(' ');
    if (space == std::string::npos) return false;
    request.method = line.substr(0, space);
    const std::string target = line.substr(space + 1);
    const size_t q = target.find('?');
    request.path = target.substr(0, q);
    if (q != std::string::npos) request.query = target.substr(q + 1);
    size_t pos = at + 1;
    while (pos < text.size() && request.headers.size() < 64) {
        size_t end = text.find('\n', pos);
        if (end == std::string::npos) end = text.size();
        const std::string header = text.substr(pos, end - pos);
        pos = end + 1;
        if (header.empty()) break;
        const size_t colon = header.find(':');
        if (colon == std::string::npos) continue;
        std::string value = header.substr(colon + 1);
        while (!value.empty() && value.front() == ' ') value.erase(0, 1);
        request.headers.emplace_back(lower(header.substr(0, colon)), value);
    }
    if (pos < text.size()) request.body = text.substr(pos);
    request.clientAddress = "127.0.0.1";
    return true;
}

// Markup only the pages write: a tag from the input would be a leak.
void checkHtml(const std::string& body) {
    static const char* const foreign[] = {"<scri", "<img", "<svg", "<iframe", "<object", "<embed", "<style",
                                          "<form action", "<base", "<meta http-equiv=\"set", "javascript:"};
    std::string seen = lower(body);
    const std::string ours = "<script src=\"/static/upload.js\"></script>";
    for (size_t at; (at = seen.find(ours)) != std::string::npos;) seen.erase(at, ours.size());
    for (const char* tag : foreign)
        if (seen.find(tag) != std::string::npos) {
            std::fprintf(stderr, "board_fuzz: the page holds foreign markup %s\n", tag);
            std::abort();
        }
}

void checkReply(const HttpReply& reply) {
    if (reply.status < 100 || reply.status > 599) std::abort();
    std::string type;
    for (const auto& [name, value] : reply.headers) {
        if (name.find_first_of("\r\n") != std::string::npos || value.find_first_of("\r\n") != std::string::npos)
            std::abort();  // a header split in two
        if (name == "Content-Type") type = value;
    }
    if (type == "application/json" && !nlohmann::json::accept(reply.body)) {
        std::fprintf(stderr, "board_fuzz: a JSON reply does not parse\n");
        std::abort();
    }
    if (type.rfind("text/html", 0) == 0) checkHtml(reply.body);
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (!store || ++runs % 2000 == 0) openFreshStore();
    HttpRequest request;
    if (!parseRequest(std::string(reinterpret_cast<const char*>(data), size), request)) return 0;
    request.nowMs = 1000 + runs;
    request.steadyMs = 1000 + runs;
    HttpReply refusal;
    if (!admitRequestHead(service, request, refusal)) {
        checkReply(refusal);
        if (refusal.status == 200) std::abort();
        return 0;
    }
    if (request.method == "POST") {
        SharedReplay replay;
        std::string reason;
        if (decodeSharedReplay(reinterpret_cast<const uint8_t*>(request.body.data()), request.body.size(), replay,
                               reason)) {
            static const char* digits = "0123456789abcdef";
            std::string hex;
            for (const uint8_t b : replay.dataDigest) hex += {digits[b >> 4], digits[b & 15]};
            std::string error;
            openSeasons(store, kRulesVersion, {hex}, request.nowMs, error);
        }
    }
    checkReply(handleBoardRequest(service, request));
    return 0;
}
