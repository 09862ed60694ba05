// The board's request handlers: the JSON API, the pages, /healthz,
// /metrics and the browser build under /play/, as plain functions of an
// HttpRequest (no socket): board/http_server.cpp calls them for every
// request, fuzz/board_fuzz.cpp and the tests call them directly.
//
// A request is handled in two steps. admitRequestHead sees only the request
// line and headers (the body is not read yet): the address's token bucket,
// the method, and the announced body (a replay upload may announce at most
// kShareMaxFileBytes; any other request none). Only an admitted request's
// body is read, and then handleBoardRequest answers it.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>

#include "board/http_message.h"
#include "board/limits.h"

struct Store;
struct RateLimiter;

// Counters for /metrics, kept by the handlers and the server.
struct BoardMetrics {
    std::atomic<int64_t> byStatus[600] = {};    // replies by status code
    std::atomic<int64_t> uploadOutcomes[8] = {};  // by UploadOutcome
    std::atomic<int64_t> rateLimited{0};         // 429s from the token buckets
    std::atomic<int64_t> refusedConnections{0};  // over the per-address connection cap
    std::atomic<int64_t> timedOut{0};            // connections ended by a read timeout
    std::atomic<int64_t> uploadBytes{0};         // bodies of uploads read
};

struct BoardService {
    Store* store = nullptr;
    BoardLimits limits;
    std::string playDir;  // the browser build (scripts/web.sh's build-web/); empty: /play/ not served
    RateLimiter* requests = nullptr;  // every request
    RateLimiter* uploads = nullptr;   // uploads besides
    BoardMetrics metrics;
    int64_t startedMs = 0;
    bool rankWithoutSessions = false;  // serve --rank-without-sessions (UploadRequest::rankWithoutSession)
};

void initBoardService(BoardService& service, Store* store, const BoardLimits& limits, const std::string& playDir,
                      int64_t nowMs);
void finishBoardService(BoardService& service);

// The first step (see above): true when the request may go on (its body may
// be read); false with the reply to send instead (then `refusal.close`
// tells whether the connection must close because a body was left unread).
// `request.body` is not looked at.
bool admitRequestHead(BoardService& service, const HttpRequest& request, HttpReply& refusal);

// The second step: the reply to an admitted request with its whole body.
HttpReply handleBoardRequest(BoardService& service, const HttpRequest& request);

// A JSON error reply {"status": N, "reason": "..."}.
HttpReply jsonError(int status, const std::string& reason);

// True for the path of an upload (POST /api/replays).
bool isUploadPath(const std::string& path);
