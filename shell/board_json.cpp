// The JSON reader for the board's replies: a recursive descent over the
// text with a depth bound; \u escapes become UTF-8 (a lone surrogate
// becomes U+FFFD).
#include "shell/board_json.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

namespace {
// Parses a whole JSON text into a tree of JsonValue and gives forgiving access to its members.
// parseJson sets a Reader on the text; readValue picks the kind by the first character and calls
// itself for nested values, with one shared cursor moving forward. The first error returns false
// up through all levels, and parseJson then clears the result. The lookups fall back to a given
// value when a member is missing or of another kind, so callers can read an answer without
// checking its shape first.
constexpr int32_t kMaxDepth = 16;

// A cursor over text that need not end in a zero byte; `end` is one past the last character, so
// `at` must be compared with it before each read. Copying a Reader gives a cheap look ahead.
struct Reader {
    const char* at;
    const char* end;

    void space() {
        while (at < end && (*at == ' ' || *at == '\t' || *at == '\n' || *at == '\r')) ++at;
    }
    // The length is tested first so that memcmp stays inside the text. A mismatch leaves the
    // cursor alone, which lets readValue try one word after another.
    bool take(const char* word) {
        const size_t n = std::strlen(word);
        if (static_cast<size_t>(end - at) < n || std::memcmp(at, word, n) != 0) return false;
        at += n;
        return true;
    }
};

// Writes 1 to 4 bytes by the size of c: 0xE9 gives C3 A9, and 0x1F600 gives F0 9F 98 80.
// readString replaces lone surrogates before calling.
void putUtf8(std::string& out, uint32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 63));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 63));
        out += static_cast<char>(0x80 | (c & 63));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 63));
        out += static_cast<char>(0x80 | ((c >> 6) & 63));
        out += static_cast<char>(0x80 | (c & 63));
    }
}

// A bad digit leaves the cursor part of the way in, so the caller must give up or work on a copy.
bool hex4(Reader& r, uint32_t& out) {
    if (r.end - r.at < 4) return false;
    out = 0;
    for (int i = 0; i < 4; ++i) {
        const char c = *r.at++;
        out <<= 4;
        if (c >= '0' && c <= '9') out |= static_cast<uint32_t>(c - '0');
        else if (c >= 'a' && c <= 'f') out |= static_cast<uint32_t>(c - 'a' + 10);
        else if (c >= 'A' && c <= 'F') out |= static_cast<uint32_t>(c - 'A' + 10);
        else return false;
    }
    return true;
}

// Expects the cursor on the opening quote and leaves it past the closing one. Bare control
// characters, unknown escapes and a missing closing quote are refused; bytes from 0x80 up are
// copied unchanged.
bool readString(Reader& r, std::string& out) {
    if (r.at >= r.end || *r.at != '"') return false;
    ++r.at;
    while (r.at < r.end) {
        const char c = *r.at++;
        if (c == '"') return true;
        if (static_cast<unsigned char>(c) < 32) return false;
        if (c != '\\') {
            out += c;
            continue;
        }
        if (r.at >= r.end) return false;
        const char e = *r.at++;
        switch (e) {
            case '"': out += '"'; break;
            case '\\': out += '\\'; break;
            case '/': out += '/'; break;
            case 'b': out += '\b'; break;
            case 'f': out += '\f'; break;
            case 'n': out += '\n'; break;
            case 'r': out += '\r'; break;
            case 't': out += '\t'; break;
            case 'u': {
                uint32_t c1 = 0;
                if (!hex4(r, c1)) return false;
                if (c1 >= 0xD800 && c1 < 0xDC00 && r.end - r.at >= 6 && r.at[0] == '\\' && r.at[1] == 'u') {
                    Reader look = r;
                    look.at += 2;
                    uint32_t c2 = 0;
                    if (hex4(look, c2) && c2 >= 0xDC00 && c2 < 0xE000) {
                        r = look;
                        putUtf8(out, 0x10000 + ((c1 - 0xD800) << 10) + (c2 - 0xDC00));
                        break;
                    }
                }
                putUtf8(out, c1 >= 0xD800 && c1 < 0xE000 ? 0xFFFD : c1);
                break;
            }
            default: return false;
        }
    }
    return false;
}

bool readValue(Reader& r, JsonValue& out, int32_t depth) {
    // The outermost value has depth 0, so sixteen nested arrays pass if the innermost is empty,
    // while a value inside it is refused. This bounds the recursion, and with it the stack.
    if (depth >= kMaxDepth) return false;
    r.space();
    if (r.at >= r.end) return false;
    const char c = *r.at;
    if (c == '{') {
        ++r.at;
        out.kind = JsonValue::Object;
        r.space();
        // An empty object is accepted only here, before the loop. After a comma the loop demands a
        // name, so {"a":1,} is refused.
        if (r.at < r.end && *r.at == '}') return ++r.at, true;
        for (;;) {
            r.space();
            std::string name;
            if (!readString(r, name)) return false;
            r.space();
            if (r.at >= r.end || *r.at != ':') return false;
            ++r.at;
            out.members.push_back(JsonMember{std::move(name), JsonValue{}});
            // The value is parsed in place. The reference to the last member stays valid because
            // nested calls add only to their own vectors.
            if (!readValue(r, out.members.back().value, depth + 1)) return false;
            r.space();
            if (r.at >= r.end) return false;
            if (*r.at == ',') {
                ++r.at;
                continue;
            }
            if (*r.at == '}') return ++r.at, true;
            return false;
        }
    }
    if (c == '[') {
        ++r.at;
        out.kind = JsonValue::Array;
        r.space();
        if (r.at < r.end && *r.at == ']') return ++r.at, true;
        for (;;) {
            out.items.emplace_back();
            if (!readValue(r, out.items.back(), depth + 1)) return false;
            r.space();
            if (r.at >= r.end) return false;
            if (*r.at == ',') {
                ++r.at;
                continue;
            }
            if (*r.at == ']') return ++r.at, true;
            return false;
        }
    }
    if (c == '"') {
        out.kind = JsonValue::String;
        return readString(r, out.text);
    }
    if (r.take("true")) return out.kind = JsonValue::Bool, out.flag = true, true;
    if (r.take("false")) return out.kind = JsonValue::Bool, out.flag = false, true;
    if (r.take("null")) return out.kind = JsonValue::Null, true;
    // A number: the JSON grammar's characters, read by strtod from a copy.
    const char* start = r.at;
    while (r.at < r.end && std::strchr("+-0123456789.eE", *r.at)) ++r.at;
    // An empty run means that the character starts no JSON value; runs of over 40 characters are
    // refused.
    if (r.at == start || r.at - start > 40) return false;
    const std::string digits(start, r.at);
    char* stop = nullptr;
    out.kind = JsonValue::Number;
    out.number = std::strtod(digits.c_str(), &stop);
    // strtod must use up the whole run, so "1-2" fails, and a number too large for a double, such
    // as 1e999, fails as infinite.
    return stop == digits.c_str() + digits.size() && std::isfinite(out.number);
}
}  // namespace

// Values that are not objects give nullptr, so a lookup in an empty answer is harmless. Of
// duplicate names the first one wins.
const JsonValue* JsonValue::get(const char* name) const {
    if (kind != Object) return nullptr;
    for (const auto& [key, value] : members)
        if (key == name) return &value;
    return nullptr;
}

// No conversion takes place: a number under this name gives the fallback, not its digits.
std::string JsonValue::textOf(const char* name, const std::string& fallback) const {
    const JsonValue* v = get(name);
    return v && v->kind == String ? v->text : fallback;
}

int64_t JsonValue::numberOf(const char* name, int64_t fallback) const {
    const JsonValue* v = get(name);
    // The bound lies just below 2^53, about 9.007e15, up to which a double holds whole numbers
    // exactly, and it keeps the cast in range. A fraction is cut off: 3.9 gives 3.
    if (!v || v->kind != Number || !(std::fabs(v->number) < 9.0e15)) return fallback;
    return static_cast<int64_t>(v->number);
}

bool JsonValue::flagOf(const char* name, bool fallback) const {
    const JsonValue* v = get(name);
    return v && v->kind == Bool ? v->flag : fallback;
}

bool parseJson(const char* text, size_t size, JsonValue& out) {
    out = JsonValue{};
    if (!text || size > kJsonMaxText) return false;
    Reader r{text, text + size};
    if (!readValue(r, out, 0)) {
        out = JsonValue{};
        return false;
    }
    // Only white space may follow the value: "{} x" returns false.
    r.space();
    return r.at == r.end;
}
