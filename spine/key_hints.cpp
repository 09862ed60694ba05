// Hints with the player's keys: hints.txt read into fonts (glyph cells and
// advances), key names and hint texts; a hint's actions filled with the
// keys of now, then drawn glyph by glyph from the font's sheet.
#include "spine/key_hints.h"

#include <cmath>
#include <cstdint>
#include <map>
#include <vector>

#include "kit/kit.h"
#include "spine/frame_service.h"
#include "spine/input.h"

namespace {

constexpr const char* kHintsFile = "data/res/hints/hints.txt";
constexpr const char* kFontNames[kHintFontCount] = {"small", "medium", "body", "large", "prompt", "banner"};
// The sheets hold characters 32 to 126, sixteen to a row. 'A' is 65, so its glyph index is 33,
// which sits in column 1 of row 2.
constexpr int32_t kFirstGlyph = 32, kGlyphCount = 95, kSheetColumns = 16;
constexpr float kAdvanceUnit = 4.0f;  // advances are kept in quarter pixels

// A cellWidth of 0 means no valid font line was read, and a sheet of -1 means no picture is
// loaded. The glyph handles mean something only once loadHints has derived them from the sheet.
struct HintFontCells {
    int32_t sheet = -1;
    int32_t cellWidth = 0, cellHeight = 0, baseline = 0, pad = 0;
    int32_t glyphs[kGlyphCount];
    float advance[kGlyphCount];
};

// users counts callers even when loading failed, so it is kept apart from loaded, which alone
// tells whether there is anything to draw.
struct KeyHints {
    int32_t users = 0;
    bool loaded = false;
    HintFontCells fonts[kHintFontCount];
    std::map<int32_t, std::string> keyNames;
    std::map<std::string, std::string> texts;
} hints;

// Succeeds only for 1 to 1048575 bytes read in full. An empty file or a short read is a failure,
// and the stream is closed in either case.
bool readWholeFile(const char* path, std::string& text) {
    const int32_t stream = OpenStream(path);
    if (!stream) return false;
    const int64_t size = StreamSize(stream);
    bool ok = size > 0 && size < (1 << 20);
    if (ok) {
        text.assign(static_cast<size_t>(size), '\0');
        ok = ReadStream(text.data(), static_cast<int32_t>(size), stream) == static_cast<int32_t>(size);
    }
    CloseStream(stream);
    return ok;
}

int32_t fontIndex(const std::string& name) {
    for (int32_t f = 0; f < kHintFontCount; ++f)
        if (name == kFontNames[f]) return f;
    return -1;
}

// A line's words, read left to right. Plain string work, no streams: the
// board's sandboxed verifier loads the hints with a replay, and there a
// stream's dynamic type checks (UndefinedBehaviorSanitizer's vptr check,
// whose slow path opens a pipe) would be killed by the system call filter.
struct Words {
    // Only a reference is kept, so the line must outlive its Words.
    const std::string& line;
    size_t at = 0;
    // Once cleared it stays cleared, so a caller can read many fields and test it once at the end.
    bool ok = true;  // every word and number asked for was there

    static bool space(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; }
    void skipSpace() {
        while (at < line.size() && space(line[at])) ++at;
    }
    std::string word() {
        skipSpace();
        const size_t begin = at;
        while (at < line.size() && !space(line[at])) ++at;
        if (at == begin) ok = false;
        return line.substr(begin, at - begin);
    }
    // A whole word that is a decimal int32 (a sign allowed); 0 otherwise.
    int32_t number() {
        const std::string w = word();
        size_t k = 0;
        // k moves past the sign only when there is one. An empty word or a sign alone then leaves
        // k at the end, which the next check rejects.
        const bool negative = !w.empty() && (w[0] == '-' || w[0] == '+') ? w[k++] == '-' : false;
        int64_t value = 0;
        if (k == w.size()) ok = false;
        for (; k < w.size() && ok; ++k) {
            if (w[k] < '0' || w[k] > '9') ok = false;
            value = value * 10 + (w[k] - '0');
            // The bound is one above INT32_MAX so that -2147483648 can still be read; the same
            // digits without a minus are refused below. Stopping here also keeps a long row of
            // digits from overflowing the int64.
            if (value > int64_t(INT32_MAX) + 1) ok = false;
        }
        if (negative) value = -value;
        if (!ok || value > INT32_MAX || value < INT32_MIN) return ok = false, 0;
        return static_cast<int32_t>(value);
    }
    // What is left of the line, from its next word on.
    std::string rest() {
        // Unlike word(), finding nothing here does not clear ok, so an empty name or text is
        // accepted.
        skipSpace();
        std::string out = line.substr(at);
        at = line.size();
        return out;
    }
};

// One line: "font NAME W H BASELINE PAD ADVANCE*95", "key CODE NAME..." or
// "hint NAME TEXT...".
void readLine(const std::string& line) {
    Words in{line};
    const std::string kind = in.word();
    if (kind == "font") {
        const std::string name = in.word();
        // Filled apart from hints.fonts, so a bad line leaves the font as it was.
        HintFontCells cells;
        cells.cellWidth = in.number();
        cells.cellHeight = in.number();
        cells.baseline = in.number();
        cells.pad = in.number();
        // A 30 in the file becomes 7.5 pixels.
        for (float& a : cells.advance) a = static_cast<float>(in.number()) / kAdvanceUnit;
        const int32_t f = fontIndex(name);
        // One missing or malformed number among the four sizes and 95 advances rejects the whole
        // line. An unknown font name is skipped without failing the load.
        if (f >= 0 && in.ok && cells.cellWidth > 0 && cells.cellHeight > 0) hints.fonts[f] = cells;
        return;
    }
    if (kind == "key") {
        const int32_t code = in.number();
        const std::string rest = in.rest();
        if (in.ok && code > 0 && code < 256) hints.keyNames[code] = rest;
    } else if (kind == "hint") {
        const std::string name = in.word();
        hints.texts[name] = in.rest();
    }
}

// On failure it may leave some fonts, names and sheets loaded; useKeyHints clears them away.
bool loadHints() {
    std::string text;
    if (!readWholeFile(kHintsFile, text)) return false;
    for (size_t at = 0; at < text.size();) {
        size_t end = text.find('\n', at);
        // A last line without a newline still counts; at then passes the end and the loop stops.
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(at, end - at);
        at = end + 1;
        // rest() keeps trailing characters, so the carriage return of a CRLF file would end up in
        // key names and hint texts.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (!line.empty() && line[0] != '#') readLine(line);
    }
    for (int32_t f = 0; f < kHintFontCount; ++f) {
        HintFontCells& cells = hints.fonts[f];
        // Each font needs a valid line, or no hints are drawn at all.
        if (cells.cellWidth == 0) return false;
        const std::string path = std::string("data/res/hints/") + kFontNames[f] + ".png";
        cells.sheet = loadImageKeyed(path.c_str());
        if (cells.sheet < 0) return false;
        for (int32_t g = 0; g < kGlyphCount; ++g)
            cells.glyphs[g] = DeriveSubImage(cells.cellWidth * (g % kSheetColumns), cells.cellHeight * (g / kSheetColumns),
                                             cells.cellWidth, cells.cellHeight, cells.sheet);
    }
    return true;
}

// Glyphs go before the sheet they were derived from. The reset also zeroes users, which
// useKeyHints has to allow for.
void releaseHints() {
    for (HintFontCells& cells : hints.fonts) {
        if (cells.sheet >= 0) {
            for (int32_t& glyph : cells.glyphs) DeleteImage(glyph);
            DeleteImage(cells.sheet);
        }
    }
    hints = KeyHints{};
}

std::string padButtonName(int32_t bit) {
    // Pad bits: the d-pad (0..3), then button n at bit 4 + n.
    static const char* kDirections[4] = {"DOWN", "LEFT", "RIGHT", "UP"};
    if (bit >= 0 && bit < 4) return std::string("PAD ") + kDirections[bit];
    return std::to_string(bit - 4);
}

std::string replaceAll(std::string text, const std::string& what, const std::string& with) {
    // The search goes on after the inserted text, so a replacement that contains the searched text
    // cannot loop forever.
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + with.size()))
        text.replace(at, what.size(), with);
    return text;
}

// The font actually drawn: the given one, or a smaller one that fits.
int32_t fittingFont(const std::string& text, int32_t font, float maxWidth) {
    // The next font to try for each one, in HintFont order; the banner goes straight to medium.
    // Small has none below it, so a text too wide even for small is drawn over the limit.
    static const int32_t kSmaller[kHintFontCount] = {-1, HintSmall, HintMedium, HintBody, HintLarge, HintMedium};
    while (maxWidth > 0 && keyHintWidth(text, font) > maxWidth && kSmaller[font] >= 0) font = kSmaller[font];
    return font;
}

}  // namespace

// A failed load still counts as a use, so each call needs its doneWithKeyHints whatever it
// returned. Loading is tried again only after the count has gone back to 0.
bool useKeyHints() {
    if (hints.users++ == 0) {
        hints.loaded = loadHints();
        if (!hints.loaded) {
            // Kept across releaseHints, which would otherwise forget this caller.
            const int32_t users = hints.users;
            releaseHints();
            hints.users = users;
        }
    }
    return hints.loaded;
}

void doneWithKeyHints() {
    if (hints.users == 0) return;
    if (--hints.users == 0) releaseHints();
}

std::string keyNameOf(int32_t code) {
    const auto it = hints.keyNames.find(code);
    return it == hints.keyNames.end() ? std::string() : it->second;
}

// With Z on lift, pad bit 4 and the form "{key} / BUTTON {button}", "hold {lift}" becomes "hold Z
// / BUTTON 0", while "{lift.key}" stays "Z".
std::string fillActionNames(const std::string& text, const int32_t keys[7], const int32_t padBits[2], bool pad,
                            std::string (*keyName)(int32_t code), const std::string& padForm) {
    // The order must follow GameButton, with pause last, because i indexes keys and is compared
    // with the button values.
    static const char* kActions[7] = {"down", "left", "right", "up", "lift", "cancel", "pause"};
    std::string out = text;
    for (int32_t i = 0; i < 7; ++i) {
        const std::string name = keyName(keys[i]);
        out = replaceAll(out, std::string("{") + kActions[i] + ".key}", name);
        std::string shown = name;
        if (pad && (i == ButtonFirst || i == ButtonSecond))
            shown = replaceAll(replaceAll(padForm, "{key}", name), "{button}", padButtonName(padBits[i - ButtonFirst]));
        out = replaceAll(out, std::string("{") + kActions[i] + "}", shown);
    }
    return out;
}

std::string keyHintText(const char* name) {
    const auto it = hints.texts.find(name);
    if (it == hints.texts.end()) return std::string();
    const int32_t keys[7] = {input.keyTable[0], input.keyTable[1], input.keyTable[2], input.keyTable[3],
                             input.keyTable[4], input.keyTable[5], input.pauseKey};
    const int32_t padBits[2] = {input.padBitTable[ButtonFirst], input.padBitTable[ButtonSecond]};
    // Without a "hint.pad" text the form is the key alone, so the pad's button is left out.
    const auto padForm = hints.texts.find("hint.pad");
    return fillActionNames(it->second, keys, padBits, input.padInUse, keyNameOf,
                           padForm == hints.texts.end() ? std::string("{key}") : padForm->second);
}

// Characters without a glyph add nothing, just as drawKeyHintText skips them, so the measured and
// drawn widths agree.
float keyHintWidth(const std::string& text, int32_t font) {
    if (font < 0 || font >= kHintFontCount) return 0;
    float width = 0;
    for (unsigned char c : text) {
        const int32_t g = c - kFirstGlyph;
        if (g >= 0 && g < kGlyphCount) width += hints.fonts[font].advance[g];
    }
    return width;
}

void drawKeyHintText(const std::string& text, int32_t font, float x, float baselineY, int32_t align, int32_t alpha,
                     int32_t brightness, float maxWidth) {
    // The font range is checked before fittingFont, which uses it as an index.
    if (!hints.loaded || font < 0 || font >= kHintFontCount || IsDrawingSkipped()) return;
    font = fittingFont(text, font, maxWidth);
    const HintFontCells& cells = hints.fonts[font];
    const float width = keyHintWidth(text, font);
    float pen = align == HintCentre ? x - width / 2 : align == HintRight ? x - width : x;
    // Starts on a whole pixel: a 101 pixel text centred on 320 would begin at 269.5 and is moved
    // to 270.
    pen = std::floor(pen + 0.5f);
    const float top = baselineY - static_cast<float>(cells.baseline);
    for (unsigned char c : text) {
        const int32_t g = c - kFirstGlyph;
        if (g < 0 || g >= kGlyphCount) continue;
        // Glyph 0 is the space, which only moves the pen. The pen keeps its quarter pixels while
        // each glyph is drawn on a whole one: from 270, advances of 7.5 put glyphs at 270, 277 and
        // 285, so rounding does not add up.
        if (g > 0)
            drawImageTinted(cells.glyphs[g], std::floor(pen) - static_cast<float>(cells.pad), top, alpha, brightness,
                            brightness, brightness);
        pen += cells.advance[g];
    }
}

void drawKeyHint(const char* name, int32_t font, float x, float baselineY, int32_t align, int32_t alpha,
                 int32_t brightness, float maxWidth) {
    // The text is not even put together for a frame nobody sees.
    if (IsDrawingSkipped()) return;
    // An unknown name gives an empty text, so nothing is drawn.
    drawKeyHintText(keyHintText(name), font, x, baselineY, align, alpha, brightness, maxWidth);
}
