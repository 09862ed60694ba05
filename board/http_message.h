// One HTTP request and its reply as plain values, so that the board's
// handlers are a function from (method, path, query, headers, body) to
// (status, headers, body): the server (board/http_server.cpp) fills them
// from the socket, the fuzz target and the tests call the handlers directly.
// Also the few text helpers both sides need (percent-coding, the query).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

using HttpHeaders = std::vector<std::pair<std::string, std::string>>;

struct HttpRequest {
    std::string method;         // "GET", "POST", ...
    std::string path;           // as received: percent-encoded, without the query
    std::string query;          // after '?', as received
    HttpHeaders headers;        // names in lower case
    std::string body;
    std::string clientAddress;  // the peer's address (the rate limits' key)
    int64_t nowMs = 0;          // the request's time, ms since the epoch (the tests move it)
    int64_t steadyMs = 0;       // a clock that never steps back, for the rate limits
};

struct HttpReply {
    int status = 200;
    HttpHeaders headers;
    std::string body;
    bool close = false;  // close the connection after this reply (the body may not have been read)
};

// The first value of a header (name in lower case), or null.
const std::string* findHeader(const HttpRequest& request, std::string_view lowerName);

// %XX decoding; '+' is a space when plusIsSpace (query strings). False on a
// malformed escape or an escaped NUL.
bool percentDecode(std::string_view in, std::string& out, bool plusIsSpace);
// One path segment or query value, percent-encoded (all but unreserved).
std::string percentEncode(std::string_view in);

// The query's parameters, decoded, in order; at most `maxParams`, the rest
// ignored; a parameter that does not decode is dropped.
std::vector<std::pair<std::string, std::string>> parseQuery(std::string_view query, size_t maxParams = 32);
// The first value of a parameter, or null.
const std::string* findParam(const std::vector<std::pair<std::string, std::string>>& params, std::string_view name);

// A whole decimal number in [low, high] and nothing else.
bool parseWholeNumber(std::string_view text, int64_t low, int64_t high, int64_t& out);

// The reason phrase of a status code.
const char* httpStatusText(int status);
