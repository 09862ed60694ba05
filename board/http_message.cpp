// Text helpers of the board's HTTP side: headers, percent-coding, queries,
// numbers and status texts (see board/http_message.h).
#include "board/http_message.h"

// Turns raw request text into checked values and encodes text back, keeping no state between
// calls. parseQuery splits a query and passes names and values through percentDecode, which reads
// its digits with hexValue; findParam then searches the resulting pairs. Malformed input and
// missing names are reported by a false or null return. The two find functions compare names
// exactly and return a pointer into the caller's container, valid only while that container lives
// unchanged.
const std::string* findHeader(const HttpRequest& request, std::string_view lowerName) {
    for (const auto& [name, value] : request.headers)
        if (name == lowerName) return &value;
    return nullptr;
}

namespace {
int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}
}  // namespace

// On false, out keeps whatever was decoded before the bad byte, so callers must not use it. A raw
// NUL is refused as well as an escaped one.
bool percentDecode(std::string_view in, std::string& out, bool plusIsSpace) {
    out.clear();
    out.reserve(in.size());
    for (size_t i = 0; i < in.size(); ++i) {
        const char c = in[i];
        if (c == '%') {
            if (i + 2 >= in.size()) return false;
            const int hi = hexValue(in[i + 1]), lo = hexValue(in[i + 2]);
            if (hi < 0 || lo < 0) return false;
            // "%2F" gives 2 * 16 + 15 = 47, the slash.
            const char decoded = static_cast<char>(hi * 16 + lo);
            if (decoded == 0) return false;
            out.push_back(decoded);
            i += 2;
        } else if (c == '+' && plusIsSpace) {
            out.push_back(' ');
        } else if (c == 0) {
            return false;
        } else {
            out.push_back(c);
        }
    }
    return true;
}

std::string percentEncode(std::string_view in) {
    static const char* hex = "0123456789ABCDEF";
    std::string out;
    out.reserve(in.size());
    for (const char c : in) {
        // Unsigned, so that bytes above 127 give table indexes from 0 to 15: 0xE9 splits into 14
        // and 9, written "%E9".
        const unsigned char u = static_cast<unsigned char>(c);
        if ((u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') || u == '-' || u == '_' ||
            u == '.' || u == '~') {
            out.push_back(c);
        } else {
            out.push_back('%');
            out.push_back(hex[u >> 4]);
            out.push_back(hex[u & 15]);
        }
    }
    return out;
}

std::vector<std::pair<std::string, std::string>> parseQuery(std::string_view query, size_t maxParams) {
    std::vector<std::pair<std::string, std::string>> params;
    size_t at = 0;
    // Only kept parameters count towards maxParams; empty and dropped parts do not. Splitting
    // comes before decoding, so an escaped "%26" stays inside its value.
    while (at <= query.size() && params.size() < maxParams) {
        size_t end = query.find('&', at);
        if (end == std::string_view::npos) end = query.size();
        const std::string_view part = query.substr(at, end - at);
        if (!part.empty()) {
            const size_t eq = part.find('=');
            std::string name, value;
            // Only the first '=' separates: "a=1=2" gives the value "1=2". Without one, substr
            // takes the whole part as the name and the value stays empty.
            if (percentDecode(part.substr(0, eq), name, true) &&
                (eq == std::string_view::npos || percentDecode(part.substr(eq + 1), value, true)))
                params.emplace_back(std::move(name), std::move(value));
        }
        at = end + 1;
    }
    return params;
}

const std::string* findParam(const std::vector<std::pair<std::string, std::string>>& params, std::string_view name) {
    for (const auto& [key, value] : params)
        if (key == name) return &value;
    return nullptr;
}

bool parseWholeNumber(std::string_view text, int64_t low, int64_t high, int64_t& out) {
    // Eighteen digits stay below 10^18, which fits int64_t, so the loop cannot overflow. Leading
    // zeros count towards the limit. Signs are refused, and out is written only on success.
    if (text.empty() || text.size() > 18) return false;
    int64_t value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') return false;
        value = value * 10 + (c - '0');
    }
    if (value < low || value > high) return false;
    out = value;
    return true;
}

const char* httpStatusText(int status) {
    switch (status) {
        case 200: return "OK";
        case 202: return "Accepted";
        case 204: return "No Content";
        case 304: return "Not Modified";
        case 400: return "Bad Request";
        case 403: return "Forbidden";
        case 404: return "Not Found";
        case 405: return "Method Not Allowed";
        case 408: return "Request Timeout";
        case 409: return "Conflict";
        case 411: return "Length Required";
        case 413: return "Payload Too Large";
        case 414: return "URI Too Long";
        case 422: return "Unprocessable Content";
        case 429: return "Too Many Requests";
        case 431: return "Request Header Fields Too Large";
        case 500: return "Internal Server Error";
        case 503: return "Service Unavailable";
        default: return "Unknown";
    }
}
