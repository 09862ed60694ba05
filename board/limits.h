// The board server's limits: what one request, one connection and one
// client address may take (sizes, times, rates, queued jobs), and the token
// buckets that ration requests per address. Every limit has a default here
// and a `serve` option (board/http_server.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

struct BoardLimits {
    // Requests of any kind per client address: a bucket of `burst` tokens
    // refilled at `ratePerSecond`; an upload takes `uploadCost` tokens of its
    // own bucket besides (uploads start a verification, so they are rarer).
    double ratePerSecond = 20, burst = 100;
    double uploadRatePerSecond = 0.5, uploadBurst = 20;
    // Jobs not yet verified from one address, and in all (0: no cap).
    int maxQueuedPerAddress = 20;
    int64_t maxQueued = 10000;
    // The request line and headers together, and how long they may take to
    // arrive; the body's time (a replay is at most kShareMaxFileBytes).
    size_t maxHeadBytes = 16384;
    int headTimeoutMs = 10000;
    int bodyTimeoutMs = 60000;
    // A single read or write that waits longer ends the connection.
    int readTimeoutMs = 5000, writeTimeoutMs = 5000;
    // An idle kept-alive connection is closed after this; at most this many
    // requests on one connection.
    int keepAliveMs = 2000, keepAliveRequests = 50;
    // Threads serving connections; accepted connections waiting for one
    // (the accept loop waits when they are all taken); open connections
    // from one address (more are closed at once).
    int threads = 32, queuedConnections = 64, connectionsPerAddress = 8;
};

// A set of token buckets, one per client address (IPv6 addresses by their
// /64 network); at most `maxAddresses` are kept (full buckets are dropped
// first; past that, the addresses not kept share one bucket).
struct RateLimiter;
RateLimiter* newRateLimiter(double ratePerSecond, double burst, size_t maxAddresses = 65536);
void freeRateLimiter(RateLimiter* limiter);
// Takes `cost` tokens from the address's bucket at time nowMs. False when it
// has too few; retryAfterSeconds then says when it will have them (>= 1).
bool takeTokens(RateLimiter* limiter, const std::string& address, int64_t nowMs, double cost, int& retryAfterSeconds);
size_t rateLimiterSize(RateLimiter* limiter);

// The key an address is limited under: an IPv4 address as it is, an IPv6
// address by its first 64 bits (one host holds a whole /64), IPv4-mapped
// IPv6 as IPv4.
std::string addressKey(const std::string& address);
