// The shareable replay file: writing it, reading it with every length and
// field checked before use, and its link form.
#include "records/share_file.h"

#include <cstring>

#include "spine/sha256.h"

namespace {
// Packs a finished game into one sealed block of bytes, unpacks such a block, and carries it as
// link text. encodeSharedReplay checks the fields, builds the body, then puts the head before it
// and a SHA-256 seal after it; decodeSharedReplay checks head and seal first and then reads the
// body through Reader in the same order, so a change to one needs the same change in the other. A
// link goes through decodeShareLink and decodeBase64Url, and the bytes that come out still need
// decodeSharedReplay.
const uint8_t kMagic[4] = {'T', 'V', 'R', 'P'};
constexpr size_t kHeadBytes = 9;  // magic, format version, body size
constexpr size_t kSealBytes = 32;

// Writes seven bits to a byte, lowest first, with the top bit set on each byte but the last: 300
// becomes 0xAC 0x02.
void putVarint(std::vector<uint8_t>& out, uint64_t v) {
    while (v >= 0x80) {
        out.push_back(static_cast<uint8_t>(v | 0x80));
        v >>= 7;
    }
    out.push_back(static_cast<uint8_t>(v));
}

// Walks the body between at and end, checking what is left before each read. fail keeps the first
// reason given, so a caller may add a broader one without hiding the precise one; this needs
// reason to be empty at the start.
struct Reader {
    const uint8_t* at;
    const uint8_t* end;
    std::string& reason;
    bool fail(const char* what) {
        if (reason.empty()) reason = what;
        return false;
    }
    bool bytes(void* out, size_t n, const char* what) {
        if (static_cast<size_t>(end - at) < n) return fail(what);
        std::memcpy(out, at, n);
        at += n;
        return true;
    }
    bool byte(uint8_t& out, const char* what) { return bytes(&out, 1, what); }
    // At most 5 bytes, in the shortest form, the value at most `max`.
    bool varint(uint64_t& out, uint64_t max, const char* what) {
        out = 0;
        // Five groups of seven bits make 35 at most, so out cannot overflow and the check against
        // max sees the true value. The shortest-form rule refuses 0x85 0x00, which would be 5
        // again, as 0x05 is.
        for (int shift = 0; shift < 35; shift += 7) {
            if (at == end) return fail(what);
            const uint8_t b = *at++;
            out |= static_cast<uint64_t>(b & 0x7F) << shift;
            if (!(b & 0x80)) {
                // A needless zero group would give a second file for the
                // same replay: only the shortest form is read.
                if (b == 0 && shift > 0) return fail("a number is not written in its shortest form");
                if (out > max) return fail(what);
                return true;
            }
        }
        return fail("a number is longer than 5 bytes");
    }
};

// Does not check its characters: isDateForm must have passed them first.
int32_t digits(const char* d, int count) {
    int32_t v = 0;
    for (int i = 0; i < count; ++i) v = v * 10 + (d[i] - '0');
    return v;
}

// Looks at 19 characters and asks for no NUL after them, because the file stores the date without
// one.
bool isDateForm(const char* d) {
    for (int i = 0; i < 19; ++i) {
        const bool separator = i == 4 || i == 7 || i == 10 || i == 13 || i == 16;
        if (separator ? d[i] != '_' : (d[i] < '0' || d[i] > '9')) return false;
    }
    return true;
}

// A date of that form that the calendar has: a year from 1, a month of 1 to
// 12, a day that month has (29 February in leap years only), an hour of 0
// to 23, a minute of 0 to 59 and a second of 0 to 60 (a leap second).
bool isPossibleDate(const char* d) {
    const int32_t year = digits(d, 4), month = digits(d + 5, 2), day = digits(d + 8, 2);
    if (year < 1 || month < 1 || month > 12 || day < 1) return false;
    static const int32_t kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    // February gains its 29th day here: 2000 has one, while 1900, divisible by 100 but not by 400,
    // has not.
    if (day > kDays[month - 1] + (month == 2 && leap ? 1 : 0)) return false;
    return digits(d + 11, 2) <= 23 && digits(d + 14, 2) <= 59 && digits(d + 17, 2) <= 60;
}

// Unicode's format characters (general category Cf, Unicode 15): invisible
// marks such as the bidirectional overrides (U+202E turns the text after it
// around) and zero-width spaces, with which one name can pass for another.
bool isFormatCharacter(uint32_t c) {
    // Each pair holds the first and last code point of a range, both included.
    static const uint32_t kRanges[][2] = {
        {0x00AD, 0x00AD},   {0x0600, 0x0605},   {0x061C, 0x061C},   {0x06DD, 0x06DD},   {0x070F, 0x070F},
        {0x0890, 0x0891},   {0x08E2, 0x08E2},   {0x180E, 0x180E},   {0x200B, 0x200F},   {0x202A, 0x202E},
        {0x2060, 0x2064},   {0x2066, 0x206F},   {0xFEFF, 0xFEFF},   {0xFFF9, 0xFFFB},   {0x110BD, 0x110BD},
        {0x110CD, 0x110CD}, {0x13430, 0x1343F}, {0x1BCA0, 0x1BCA3}, {0x1D173, 0x1D17A}, {0xE0001, 0xE0001},
        {0xE0020, 0xE007F},
    };
    for (const auto& range : kRanges)
        if (c >= range[0] && c <= range[1]) return true;
    return false;
}

bool isKnownSpeed(int32_t speed) { return speed >= 60 && speed <= 100 && speed % 10 == 0; }

// -1 stands for a whole game; in the file it becomes the byte kShareWholeGame.
bool isStartStage(int32_t start) { return start == -1 || (start >= 0 && start < kShareStageCount); }

// Decides whether the start and speed bytes are written at all. The encoder picks the version by
// it and the decoder refuses a marked file for which it holds, so both must go on using the same
// test.
bool isWholeGameAtFullSpeed(const SharedReplay& r) {
    return r.startStage == -1 && r.gameSpeed == 100 && r.takeOverFrame == 0;
}

bool isPrintableAscii(const std::string& s) {
    for (unsigned char c : s)
        if (c < 0x20 || c > 0x7E) return false;
    return true;
}
}  // namespace

// Any value but ShareCleared reads as "gameover"; the codecs refuse larger values themselves.
const char* shareOutcomeName(uint8_t outcome) { return outcome == ShareCleared ? "cleared" : "gameover"; }

// Each mark brings its own leading space, so the result can be added straight to a line: a start
// at stage 2 and 80 percent speed gives " start=2 speed=80%". A whole game at full speed gives an
// empty string.
std::string shareMarks(const SharedReplay& r) {
    std::string marks;
    if (r.startStage >= 0) marks += " start=" + std::to_string(r.startStage);
    if (r.gameSpeed != 100) marks += " speed=" + std::to_string(r.gameSpeed) + "%";
    if (r.takeOverFrame != 0) marks += " takeover=" + std::to_string(r.takeOverFrame);
    return marks;
}

// Copies the valid UTF-8 characters that are neither control nor format characters, up to 32 of
// them, and drops the rest without a replacement. Cleaning a clean name changes nothing, so the
// encoder and decoder test a name by comparing it with its cleaned form.
std::string cleanPlayerName(const std::string& text) {
    std::string out;
    size_t characters = 0;
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    const unsigned char* end = p + text.size();
    while (p < end && characters < 32) {
        const unsigned char c = *p;
        // The lead byte tells the length: 0xC3 starts two bytes, while a continuation byte such as
        // 0x80 gives 0 and is skipped.
        size_t length = c < 0x80 ? 1 : (c & 0xE0) == 0xC0 ? 2 : (c & 0xF0) == 0xE0 ? 3 : (c & 0xF8) == 0xF0 ? 4 : 0;
        if (length == 0 || static_cast<size_t>(end - p) < length) {
            ++p;  // a stray byte: not UTF-8
            continue;
        }
        // The shift leaves the lead byte's own value bits: 0x1F for two bytes, 0x0F for three,
        // 0x07 for four.
        uint32_t code = length == 1 ? c : c & (0x7F >> length);
        bool valid = true;
        for (size_t i = 1; i < length; ++i) {
            if ((p[i] & 0xC0) != 0x80) valid = false;
            code = code << 6 | (p[i] & 0x3F);
        }
        static const uint32_t kLeast[5] = {0, 0, 0x80, 0x800, 0x10000};
        // kLeast refuses a character written longer than needed: 0xC0 0x80 decodes to 0, below the
        // 0x80 that two bytes must reach. Surrogates and codes past 0x10FFFF are refused too. Only
        // one byte is skipped, so a good character starting at the next byte is still found.
        if (!valid || code < kLeast[length] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) {
            ++p;
            continue;
        }
        const bool control = code < 0x20 || (code >= 0x7F && code < 0xA0) || code == 0x2028 || code == 0x2029 ||
                             isFormatCharacter(code);
        // A dropped character does not count towards the 32.
        if (!control) {
            out.append(reinterpret_cast<const char*>(p), length);
            ++characters;
        }
        p += length;
    }
    return out;
}

// Checks the plain fields first, then the records and state checks while it writes them. The
// returns use the comma operator: the reason is set, then false is returned. Up to the seal the
// work is done in body, so a refusal before then leaves out as it was.
bool encodeSharedReplay(const SharedReplay& r, std::vector<uint8_t>& out, std::string& reason) {
    if (r.gameVersion.size() > kShareMaxVersionBytes || !isPrintableAscii(r.gameVersion))
        return reason = "the game version is not 1 to 32 printable characters", false;
    if (cleanPlayerName(r.name) != r.name) return reason = "the player name is not clean", false;
    if (r.seed < 0 || r.seed > 999999999) return reason = "the seed is out of range", false;
    if (r.frames > kShareMaxPlayFrames) return reason = "the game is longer than the format allows", false;
    if (r.score < 0 || r.score > 999999999 || r.stage < 0 || r.stage > 255 || r.outcome > ShareCleared)
        return reason = "the result is out of range", false;
    if (!isDateForm(r.date)) return reason = "the date is not of the form dddd_dd_dd_dd_dd_dd", false;
    if (!isPossibleDate(r.date)) return reason = "the date is not one the calendar has", false;
    if (!isStartStage(r.startStage)) return reason = "the start stage is out of range", false;
    if (!isKnownSpeed(r.gameSpeed)) return reason = "the game speed is not 60, 70, 80, 90 or 100", false;
    if (r.checks.size() > kShareMaxChecks) return reason = "too many state checks", false;

    std::vector<uint8_t> body;
    // One byte holds the length, which the limit checked above keeps to 32.
    body.push_back(static_cast<uint8_t>(r.gameVersion.size()));
    body.insert(body.end(), r.gameVersion.begin(), r.gameVersion.end());
    body.insert(body.end(), r.dataDigest, r.dataDigest + 32);
    putVarint(body, r.rulesVersion);
    putVarint(body, static_cast<uint32_t>(r.seed));
    putVarint(body, r.frames);
    putVarint(body, static_cast<uint32_t>(r.score));
    body.push_back(static_cast<uint8_t>(r.stage));
    body.push_back(r.outcome);
    // An unmarked game gets no extra bytes and the whole-game version, so it has one form only.
    const bool marked = !isWholeGameAtFullSpeed(r);
    if (marked) {
        body.push_back(r.startStage < 0 ? kShareWholeGame : static_cast<uint8_t>(r.startStage));
        body.push_back(static_cast<uint8_t>(r.gameSpeed));
        // Written only for a game that was taken over; the version byte set below tells the reader
        // whether the number is there.
        if (r.takeOverFrame != 0) putVarint(body, r.takeOverFrame);
    }
    body.insert(body.end(), r.date, r.date + 19);
    // The length fits its byte: a clean name has at most 32 characters of at most 4 bytes, so 128.
    body.push_back(static_cast<uint8_t>(r.name.size()));
    body.insert(body.end(), r.name.begin(), r.name.end());
    putVarint(body, r.records.size());
    // Starting at -1 lets the first record lie on frame 0 with a gap of 0.
    int64_t previous = -1;
    int32_t held = 0;
    for (const ShareRecord& record : r.records) {
        if (record.frame >= kShareMaxReplayFrames || static_cast<int64_t>(record.frame) <= previous)
            return reason = "the records are out of order or past the longest game", false;
        if (record.bits < 0 || record.bits > 63) return reason = "a record holds bits of no button", false;
        // held starts at 0, every button up, so a first record with no button held is refused as
        // well.
        if (record.bits == held) return reason = "a record changes no button", false;
        held = record.bits;
        // Gap and buttons share one number, the low 6 bits being the buttons. After a record on
        // frame 10, one on frame 15 with bits 5 is written as (15 - 10 - 1) * 64 + 5 = 261. Frames
        // must rise strictly, or the gap would turn negative.
        putVarint(body, static_cast<uint64_t>(record.frame - previous - 1) * 64 + static_cast<uint32_t>(record.bits));
        previous = record.frame;
    }
    putVarint(body, r.checks.size());
    uint32_t previousCheck = 0;
    for (const ShareCheck& check : r.checks) {
        // previousCheck starts at 0, so the first check lies on frame 1 or later. The full
        // distance is stored here, without the minus one of the records: checks on 600 and 1200
        // are written as 600 and 600.
        if (check.frame <= previousCheck || check.frame > kShareMaxPlayFrames || check.stage < 0 || check.stage > 255)
            return reason = "the state checks are out of order or range", false;
        putVarint(body, check.frame - previousCheck);
        body.push_back(static_cast<uint8_t>(check.stage));
        body.insert(body.end(), check.digest, check.digest + 8);
        previousCheck = check.frame;
    }

    out.assign(kMagic, kMagic + 4);
    // A take-over needs its own version, other marks the middle one, and an unmarked game the
    // plain one.
    out.push_back(r.takeOverFrame != 0 ? kShareTakeOverVersion : marked ? kShareFormatVersion : kShareWholeGameVersion);
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(body.size() >> (8 * i)));
    out.insert(out.end(), body.begin(), body.end());
    uint8_t seal[32];
    // Hashed before the seal is appended, so it covers the head and the body but not itself.
    sha256Of(out.data(), out.size(), seal);
    out.insert(out.end(), seal, seal + 32);
    // The full size is known only now. out is already filled at this point, so a caller must go by
    // the result and not by whether out holds bytes.
    if (out.size() > kShareMaxFileBytes) return reason = "the file would be larger than the format allows", false;
    return true;
}

// Works from the outside in: size, mark, version, lengths, seal, then the fields. r is reset at
// the start and filled as the reading goes, so after a failure it may hold part of a replay and
// must not be used.
bool decodeSharedReplay(const uint8_t* data, size_t size, SharedReplay& r, std::string& reason) {
    reason.clear();
    r = SharedReplay{};
    if (size > kShareMaxFileBytes) return reason = "too large for a replay (over " + std::to_string(kShareMaxFileBytes) + " bytes)", false;
    if (size < 4 || std::memcmp(data, kMagic, 4) != 0) return reason = "not a shareable replay (no TVRP mark)", false;
    // The version and the body size are read right below, so the whole head must be there first.
    if (size < kHeadBytes) return reason = "truncated (the header is cut short)", false;
    const uint8_t version = data[4];
    if (version != kShareWholeGameVersion && version != kShareFormatVersion && version != kShareTakeOverVersion)
        return reason = "format version " + std::to_string(version) + ", this build reads versions 1 to " +
                        std::to_string(kShareTakeOverVersion), false;
    const uint32_t bodySize = uint32_t(data[5]) | uint32_t(data[6]) << 8 | uint32_t(data[7]) << 16 | uint32_t(data[8]) << 24;
    // Added in 64 bits: a body size near the 32-bit limit would otherwise wrap round to a small
    // total and pass the comparison.
    const uint64_t whole = kHeadBytes + static_cast<uint64_t>(bodySize) + kSealBytes;
    if (whole > size) return reason = "truncated (" + std::to_string(size) + " of " + std::to_string(whole) + " bytes)", false;
    if (whole < size) return reason = "damaged (" + std::to_string(size - whole) + " bytes after the end)", false;
    uint8_t seal[32];
    // The last 32 bytes are left out, just as the encoder hashed before adding them. A match shows
    // only that the bytes agree with their seal, so the fields are still checked below.
    sha256Of(data, size - kSealBytes, seal);
    if (std::memcmp(seal, data + size - kSealBytes, kSealBytes) != 0)
        return reason = "damaged (the seal does not match its bytes)", false;

    // The reader ends where the seal begins, so no length in the body can reach into it.
    Reader in{data + kHeadBytes, data + size - kSealBytes, reason};
    uint8_t length = 0;
    uint64_t v = 0;
    // Large enough for any length a single byte can state; used for both the version and the name.
    char text[256];
    if (!in.byte(length, "truncated game version") || length > kShareMaxVersionBytes ||
        !in.bytes(text, length, "truncated game version"))
        return in.fail("the game version is malformed");
    r.gameVersion.assign(text, length);
    if (!isPrintableAscii(r.gameVersion)) return in.fail("the game version is malformed");
    if (!in.bytes(r.dataDigest, 32, "truncated data-set digest")) return false;
    if (!in.varint(v, 0xFFFFFFFFu, "the rules version is malformed")) return false;
    r.rulesVersion = static_cast<uint32_t>(v);
    if (!in.varint(v, 999999999, "the seed is out of range")) return false;
    r.seed = static_cast<int32_t>(v);
    if (!in.varint(v, kShareMaxPlayFrames, "the claimed frames are out of range")) return false;
    r.frames = static_cast<uint32_t>(v);
    if (!in.varint(v, 999999999, "the claimed score is out of range")) return false;
    r.score = static_cast<int32_t>(v);
    uint8_t stage = 0;
    if (!in.byte(stage, "truncated result") || !in.byte(r.outcome, "truncated result")) return false;
    r.stage = stage;
    if (r.outcome > ShareCleared) return in.fail("the claimed outcome is unknown");
    // The plain version has none of these bytes, so r keeps the defaults of SharedReplay for them.
    if (version == kShareFormatVersion || version == kShareTakeOverVersion) {
        uint8_t start = 0, speed = 0;
        if (!in.byte(start, "truncated start and speed") || !in.byte(speed, "truncated start and speed")) return false;
        r.startStage = start == kShareWholeGame ? -1 : start;
        r.gameSpeed = speed;
        if (!isStartStage(r.startStage)) return in.fail("the start stage is out of range");
        if (!isKnownSpeed(r.gameSpeed)) return in.fail("the game speed is not 60, 70, 80, 90 or 100");
        if (version == kShareTakeOverVersion) {
            if (!in.varint(v, kShareMaxReplayFrames - 1, "the take-over frame is out of range")) return false;
            // 0 means no take-over, and such a game belongs in one of the other versions.
            if (v == 0) return in.fail("the take-over frame is out of range");
            r.takeOverFrame = static_cast<uint32_t>(v);
        }
        // A whole game at full speed is written as version 1 only.
        if (isWholeGameAtFullSpeed(r)) return in.fail("a whole game at full speed in a version 2 file");
    }
    if (!in.bytes(r.date, 19, "truncated date")) return false;
    if (!isDateForm(r.date)) return in.fail("the date is malformed");
    if (!isPossibleDate(r.date)) return in.fail("the date is not one the calendar has");
    if (!in.byte(length, "truncated name") || length > kShareMaxNameBytes || !in.bytes(text, length, "truncated name"))
        return in.fail("the player name is malformed");
    r.name.assign(text, length);
    if (cleanPlayerName(r.name) != r.name) return in.fail("the player name is not clean UTF-8");

    // Each record takes at least a byte, so a count larger than what is
    // left is a lie found before anything is allocated.
    if (!in.varint(v, kShareMaxReplayFrames, "the record count is out of range")) return false;
    if (v > static_cast<uint64_t>(in.end - in.at)) return in.fail("the record count is larger than the file");
    r.records.resize(static_cast<size_t>(v));
    int64_t frame = -1;
    int32_t held = 0;  // every button is up before the first record
    for (ShareRecord& record : r.records) {
        if (!in.varint(v, static_cast<uint64_t>(kShareMaxReplayFrames) * 64, "a record is truncated or out of range"))
            return false;
        // Undoes the encoder's sum: 261 gives a gap of 261 / 64 = 4, so the frame moves on by 5,
        // and 261 % 64 = 5 are the buttons. The added 1 makes two records on one frame impossible.
        frame += static_cast<int64_t>(v / 64) + 1;
        // Tested while frame is still 64 bits wide, before it is narrowed on the next line.
        if (frame >= kShareMaxReplayFrames) return in.fail("a record lies past the longest game");
        record.frame = static_cast<uint32_t>(frame);
        record.bits = static_cast<int32_t>(v % 64);
        // The game records a change of the held buttons only: a record that
        // changes none would give the same game a second file.
        if (record.bits == held) return in.fail("a record changes no button");
        held = record.bits;
    }
    if (!in.varint(v, kShareMaxChecks, "the check count is out of range")) return false;
    // A check takes at least 10 bytes: one for the distance, one for the stage, eight for the
    // digest. Testing this first keeps a false count from causing a large allocation.
    if (v * 10 > static_cast<uint64_t>(in.end - in.at)) return in.fail("the check count is larger than the file");
    r.checks.resize(static_cast<size_t>(v));
    uint64_t checkFrame = 0;
    for (ShareCheck& check : r.checks) {
        // A distance of 0 would put two checks on one frame, or the first on frame 0, both of
        // which the encoder refuses.
        if (!in.varint(v, kShareMaxPlayFrames, "a state check is truncated or out of range") || v == 0)
            return in.fail("a state check is out of order");
        checkFrame += v;
        if (checkFrame > kShareMaxPlayFrames) return in.fail("a state check lies past the longest game");
        check.frame = static_cast<uint32_t>(checkFrame);
        if (!in.byte(stage, "truncated state check") || !in.bytes(check.digest, 8, "truncated state check"))
            return false;
        check.stage = stage;
    }
    // Bytes between the last check and the seal would give the same game a second file.
    if (in.at != in.end) return in.fail("damaged (bytes left over after the state checks)");
    return true;
}

// Turns three bytes into four characters and writes no padding: one byte left over gives two
// characters, two give three. The single byte 0xFF becomes "_w".
std::string encodeBase64Url(const uint8_t* data, size_t size) {
    static const char* digits = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
    std::string out;
    out.reserve((size * 4 + 2) / 3);
    for (size_t i = 0; i < size; i += 3) {
        const uint32_t n = uint32_t(data[i]) << 16 | (i + 1 < size ? uint32_t(data[i + 1]) << 8 : 0) |
                           (i + 2 < size ? data[i + 2] : 0);
        out += digits[n >> 18 & 63];
        out += digits[n >> 12 & 63];
        if (i + 1 < size) out += digits[n >> 6 & 63];
        if (i + 2 < size) out += digits[n & 63];
    }
    return out;
}

bool decodeBase64Url(const std::string& text, std::vector<uint8_t>& out, std::string& reason) {
    out.clear();
    if (text.size() > kShareMaxLinkChars) return reason = "the link is too long for a replay", false;
    // One character left over carries 6 bits, too few for a byte.
    if (text.size() % 4 == 1) return reason = "the link's replay is cut short (a length no encoding has)", false;
    out.reserve(text.size() * 3 / 4);
    uint32_t bits = 0;
    int count = 0;
    for (char c : text) {
        int v = c >= 'A' && c <= 'Z' ? c - 'A' : c >= 'a' && c <= 'z' ? c - 'a' + 26
              : c >= '0' && c <= '9' ? c - '0' + 52 : c == '-' ? 62 : c == '_' ? 63 : -1;
        if (v < 0) return out.clear(), reason = "the link holds a character base64url has not", false;
        // Older bits simply shift out at the top; only the lowest count bits still matter, and
        // count never passes 12.
        bits = bits << 6 | static_cast<uint32_t>(v);
        count += 6;
        if (count >= 8) {
            count -= 8;
            out.push_back(static_cast<uint8_t>(bits >> count));
        }
    }
    // Unused bits of the last character must be 0. Otherwise "_x" would decode to 0xFF just as
    // "_w" does, and one replay would have several links.
    if (count > 0 && (bits & ((1u << count) - 1)) != 0)
        return out.clear(), reason = "the link's last character has stray bits", false;
    return true;
}

bool decodeShareLink(const std::string& link, std::vector<uint8_t>& out, std::string& reason) {
    // Takes a whole link or the bare text: without "#r=" it starts at the first character. It
    // stops at the next "&", so "#r=AAAA&x=1" gives "AAAA".
    const size_t mark = link.find("#r=");
    size_t start = mark == std::string::npos ? 0 : mark + 3;
    size_t stop = link.find('&', start);
    if (stop == std::string::npos) stop = link.size();
    // Measured before the part is copied, and on that part alone, so a long address in front of it
    // does not count.
    if (stop - start > kShareMaxLinkChars) return reason = "the link is too long for a replay", false;
    return decodeBase64Url(link.substr(start, stop - start), out, reason);
}
