// A small, bounded reader of the JSON the board answers: objects, arrays,
// strings, numbers, true, false and null, at most 16 levels deep and 256 KiB
// of text. Enough for the board's replies; anything it does not take is
// "not JSON", never a crash.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

struct JsonMember;

struct JsonValue {
    enum Kind : int32_t { Null, Bool, Number, String, Array, Object };
    Kind kind = Null;
    bool flag = false;
    double number = 0;
    std::string text;
    std::vector<JsonValue> items;                            // Array
    std::vector<JsonMember> members;  // Object, in order

    // The member of an object (nullptr when absent or not an object).
    const JsonValue* get(const char* name) const;
    // A member's value, or the fallback when it is absent or of another kind.
    std::string textOf(const char* name, const std::string& fallback = "") const;
    int64_t numberOf(const char* name, int64_t fallback = 0) const;
    bool flagOf(const char* name, bool fallback = false) const;
};

// One member of an object: its name and value. (A std::pair would need the
// value's type complete where JsonValue declares its members.)
struct JsonMember {
    std::string name;
    JsonValue value;
};

constexpr size_t kJsonMaxText = 256u << 10;

// False when the text is not one JSON value (trailing space allowed).
bool parseJson(const char* text, size_t size, JsonValue& out);
