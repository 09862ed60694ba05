// The kit's network: HTTP requests that run beside the game, never in its
// frame. A screen starts a request, looks at its state once a frame, reads
// the answer when it is there and ends the request. Every request is
// bounded: at most kNetMaxRequests at once, a body of at most
// kNetMaxBodyBytes, an answer of at most kNetMaxAnswerBytes (a longer one
// fails) and a timeout for connecting and for each read and write.
// The desktop and headless front ends run each request on a thread of its
// own (cpp-httplib, TLS for https:// addresses); the browser's runs it with
// fetch. Part of kit/kit.h.
#pragma once

#include <cstddef>
#include <cstdint>

constexpr int32_t kNetMaxRequests = 8;
constexpr size_t kNetMaxBodyBytes = 4u << 20;
constexpr size_t kNetMaxAnswerBytes = 4u << 20;
constexpr size_t kNetMaxUrlBytes = 1024;
constexpr int32_t kNetMaxHeaders = 8;

struct NetHeader {
    const char* name;
    const char* value;
};

enum NetRequestState : int32_t {
    NetPending = 0,  // under way
    NetAnswered = 1, // an answer came (any HTTP status): NetAnswerStatus and the rest
    NetFailed = 2,   // no answer: NetFailureText says why (refused, timed out, too large...)
};

// Starts a request: method "GET" or "POST", an absolute http:// or https://
// address (or, in the browser, a path on the page's own origin), headers
// (names and values of printable ASCII), a body (may be nullptr when size
// is 0), and a timeout in milliseconds (1..60000) for the connection and for
// each read and write. A handle (0 or more), or -1 when it cannot start
// (too many at once, a bad address or header, a body too large).
int32_t StartNetRequest(const char* method, const char* url, const NetHeader* headers, int32_t headerCount,
                        const uint8_t* body, size_t bodySize, int32_t timeoutMs);
// A NetRequestState (NetFailed for an unknown handle).
int32_t NetRequestStateOf(int32_t handle);
// Of an answered request: the HTTP status, the body and a header by name
// (any case; "" when absent). Valid until EndNetRequest.
int32_t NetAnswerStatus(int32_t handle);
const uint8_t* NetAnswerBody(int32_t handle, size_t* size);
const char* NetAnswerHeader(int32_t handle, const char* name);
// Of a failed request: one short line, such as "connection refused" or
// "timed out".
const char* NetFailureText(int32_t handle);
// Lets the handle go; a request still under way is abandoned (it runs out
// its timeout on its own and its answer is dropped).
void EndNetRequest(int32_t handle);

// A monotonic millisecond clock for waiting on the network: real time in
// every front end, also the headless one (whose frame clock is virtual).
uint32_t NetClockMs();

// The origin of the page the browser build was loaded from
// ("https://host:port"), where the page's own board would be; "" outside
// the browser.
const char* NetPageOrigin();

// Fills out with n bytes from the system's secure random source (for
// secrets such as a player key; never the game's generator). 0, or -1 when
// the source failed.
int32_t GetSecureRandomBytes(uint8_t* out, size_t n);
