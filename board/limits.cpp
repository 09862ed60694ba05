// Token buckets per client address (see board/limits.h).
#include "board/limits.h"

#include <arpa/inet.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <mutex>
#include <unordered_map>

namespace {
// Rations requests with one token bucket per key, kept in a map behind a single mutex. takeTokens
// turns the address into its key, finds or creates that bucket, refills it for the time since its
// last use and then charges the cost. No timer runs: a bucket is refilled when it is looked at,
// and full ones are dropped when the map reaches its size limit.
struct Bucket {
    double tokens = 0;
    int64_t lastMs = 0;
};
constexpr char kSharedKey = '*';  // the one key of the addresses the map has no room for
}  // namespace

struct RateLimiter {
    std::mutex lock;
    double rate = 1, burst = 1;
    size_t maxAddresses = 65536;
    std::unordered_map<std::string, Bucket> buckets;
};

RateLimiter* newRateLimiter(double ratePerSecond, double burst, size_t maxAddresses) {
    RateLimiter* limiter = new RateLimiter;
    // The floor keeps takeTokens from dividing by zero when it works out the wait.
    limiter->rate = std::max(ratePerSecond, 1e-6);
    limiter->burst = std::max(burst, 1.0);
    limiter->maxAddresses = std::max<size_t>(maxAddresses, 2);
    return limiter;
}

void freeRateLimiter(RateLimiter* limiter) { delete limiter; }

size_t rateLimiterSize(RateLimiter* limiter) {
    std::lock_guard<std::mutex> hold(limiter->lock);
    return limiter->buckets.size();
}

namespace {
// The bucket's tokens at nowMs (refilled, at most the burst).
double refilled(const RateLimiter& limiter, const Bucket& bucket, int64_t nowMs) {
    // A clock reading at or before lastMs counts as no time passed, so tokens are not taken back.
    // At 0.5 tokens a second, 4000 ms give 2.
    const double elapsed = nowMs > bucket.lastMs ? double(nowMs - bucket.lastMs) / 1000.0 : 0.0;
    return std::min(limiter.burst, bucket.tokens + elapsed * limiter.rate);
}

// Drops the buckets that have refilled (they are as good as new).
void dropFullBuckets(RateLimiter& limiter, int64_t nowMs) {
    for (auto it = limiter.buckets.begin(); it != limiter.buckets.end();) {
        if (refilled(limiter, it->second, nowMs) >= limiter.burst)
            it = limiter.buckets.erase(it);
        else
            ++it;
    }
}
}  // namespace

bool takeTokens(RateLimiter* limiter, const std::string& address, int64_t nowMs, double cost, int& retryAfterSeconds) {
    std::lock_guard<std::mutex> hold(limiter->lock);
    std::string key = addressKey(address);
    auto it = limiter->buckets.find(key);
    if (it == limiter->buckets.end()) {
        if (limiter->buckets.size() >= limiter->maxAddresses) dropFullBuckets(*limiter, nowMs);
        if (limiter->buckets.size() >= limiter->maxAddresses) key.assign(1, kSharedKey);
        // Looked up again because the key may now be the shared one, which may already have a
        // bucket.
        it = limiter->buckets.find(key);
        if (it == limiter->buckets.end()) it = limiter->buckets.emplace(key, Bucket{limiter->burst, nowMs}).first;
    }
    Bucket& bucket = it->second;
    bucket.tokens = refilled(*limiter, bucket, nowMs);
    // lastMs does not move back with an older nowMs, or the same span would be credited twice.
    bucket.lastMs = std::max(bucket.lastMs, nowMs);
    if (bucket.tokens >= cost) {
        bucket.tokens -= cost;
        return true;
    }
    // A refusal takes no tokens. With 0.25 tokens, cost 1 and rate 0.5, the wait is 1.5 s,
    // reported as 2.
    const double wait = (cost - bucket.tokens) / limiter->rate;
    retryAfterSeconds = static_cast<int>(std::min(86400.0, std::max(1.0, std::ceil(wait))));
    return false;
}

std::string addressKey(const std::string& address) {
    in6_addr v6{};
    if (address.find(':') != std::string::npos && inet_pton(AF_INET6, address.c_str(), &v6) == 1) {
        static const uint8_t mapped[12] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xff, 0xff};
        char text[64];
        if (std::equal(mapped, mapped + 12, v6.s6_addr)) {
            std::snprintf(text, sizeof text, "%u.%u.%u.%u", v6.s6_addr[12], v6.s6_addr[13], v6.s6_addr[14],
                          v6.s6_addr[15]);
            return text;
        }
        // The last eight bytes are left out, so addresses differing only there share a key.
        std::snprintf(text, sizeof text, "%02x%02x:%02x%02x:%02x%02x:%02x%02x::/64", v6.s6_addr[0], v6.s6_addr[1],
                      v6.s6_addr[2], v6.s6_addr[3], v6.s6_addr[4], v6.s6_addr[5], v6.s6_addr[6], v6.s6_addr[7]);
        return text;
    }
    return address;
}
