// The shareable replay file's own rules, without a game: a file reads back
// to what was written, player names are cleaned, records are packed to a
// byte or two, the limits of the format hold, and the link encoding
// refuses what no encoder writes.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "records/share_file.h"
#include "spine/sha256.h"

namespace {
SharedReplay sample() {
    SharedReplay r;
    r.gameVersion = "1.0.0";
    for (int i = 0; i < 32; ++i) r.dataDigest[i] = static_cast<uint8_t>(i * 9);
    r.rulesVersion = 1;
    r.seed = 999999999;
    r.frames = 14495;
    r.score = 2620;
    r.stage = 4;
    r.outcome = ShareCleared;
    std::memcpy(r.date, "2026_12_16_05_03_59", 20);
    r.name = "Ève";
    r.records = {{0, 16}, {1, 0}, {2, 63}, {300, 4}, {70000, 5}};
    r.checks = {{256, 0, {1, 2, 3, 4, 5, 6, 7, 8}}, {300, 1, {8, 7, 6, 5, 4, 3, 2, 1}}};
    return r;
}

TEST(ShareFile, ReadsBackWhatWasWritten) {
    const SharedReplay r = sample();
    std::vector<uint8_t> bytes;
    std::string reason;
    ASSERT_TRUE(encodeSharedReplay(r, bytes, reason)) << reason;
    SharedReplay back;
    ASSERT_TRUE(decodeSharedReplay(bytes.data(), bytes.size(), back, reason)) << reason;
    EXPECT_EQ(back.gameVersion, r.gameVersion);
    EXPECT_EQ(0, std::memcmp(back.dataDigest, r.dataDigest, 32));
    EXPECT_EQ(back.seed, r.seed);
    EXPECT_EQ(back.frames, r.frames);
    EXPECT_EQ(back.score, r.score);
    EXPECT_EQ(back.stage, r.stage);
    EXPECT_EQ(back.outcome, r.outcome);
    EXPECT_STREQ(back.date, r.date);
    EXPECT_EQ(back.name, r.name);
    ASSERT_EQ(back.records.size(), r.records.size());
    for (size_t k = 0; k < r.records.size(); ++k) {
        EXPECT_EQ(back.records[k].frame, r.records[k].frame);
        EXPECT_EQ(back.records[k].bits, r.records[k].bits);
    }
    ASSERT_EQ(back.checks.size(), r.checks.size());
    EXPECT_EQ(back.checks[1].frame, 300u);
    EXPECT_EQ(0, std::memcmp(back.checks[1].digest, r.checks[1].digest, 8));
}

// Records one or two frames apart take one byte, up to 256 apart two.
TEST(ShareFile, RecordsArePackedTight) {
    auto sizeWith = [](std::vector<ShareRecord> records) {
        SharedReplay r = sample();
        r.records = std::move(records);
        std::vector<uint8_t> bytes;
        std::string reason;
        EXPECT_TRUE(encodeSharedReplay(r, bytes, reason)) << reason;
        return bytes.size();
    };
    const size_t none = sizeWith({});
    EXPECT_EQ(sizeWith({{0, 63}, {1, 1}, {3, 2}}), none + 3);
    EXPECT_EQ(sizeWith({{255, 63}}), none + 2);
}

TEST(ShareFile, WhatTheFormatCannotHoldIsNotWritten) {
    struct Case {
        const char* name;
        void (*change)(SharedReplay&);
    };
    const Case cases[] = {
        {"records out of order", [](SharedReplay& r) { r.records[2].frame = 1; }},
        {"bits of no button", [](SharedReplay& r) { r.records[0].bits = 64; }},
        {"a record past the longest game", [](SharedReplay& r) { r.records.push_back({kShareMaxReplayFrames, 0}); }},
        {"a game too long", [](SharedReplay& r) { r.frames = kShareMaxPlayFrames + 1; }},
        {"a name not cleaned", [](SharedReplay& r) { r.name = "a\nb"; }},
        {"a bad date", [](SharedReplay& r) { std::memcpy(r.date, "2026-12-16 05:03:59", 20); }},
        {"a date no calendar has", [](SharedReplay& r) { std::memcpy(r.date, "2026_13_45_99_99_99", 20); }},
        {"29 February of a common year", [](SharedReplay& r) { std::memcpy(r.date, "2026_02_29_12_00_00", 20); }},
        {"a record that changes no button", [](SharedReplay& r) { r.records[1].bits = 16; }},
        {"a first record with every button up", [](SharedReplay& r) { r.records[0].bits = 0; }},
        {"a name with a right-to-left override", [](SharedReplay& r) { r.name = "\u202Eevil"; }},
        {"checks out of order", [](SharedReplay& r) { r.checks[1].frame = 256; }},
    };
    for (const Case& c : cases) {
        SharedReplay r = sample();
        c.change(r);
        std::vector<uint8_t> bytes;
        std::string reason;
        EXPECT_FALSE(encodeSharedReplay(r, bytes, reason)) << c.name;
        EXPECT_FALSE(reason.empty()) << c.name;
    }
}

// One replay, one file: a varint with a needless zero group (found by
// fuzzing) is refused, even with a good seal.
TEST(ShareFile, OnlyTheShortestVarintIsRead) {
    SharedReplay r = sample();
    std::vector<uint8_t> bytes;
    std::string reason;
    ASSERT_TRUE(encodeSharedReplay(r, bytes, reason)) << reason;
    // The rules version (1) follows the game version and the digest.
    const size_t at = 9 + 1 + r.gameVersion.size() + 32;
    ASSERT_EQ(bytes[at], 1);
    bytes[at] = 0x81;
    bytes.insert(bytes.begin() + static_cast<long>(at) + 1, 0x00);
    const uint32_t body = static_cast<uint32_t>(bytes.size() - 9 - 32);
    for (int i = 0; i < 4; ++i) bytes[5 + i] = static_cast<uint8_t>(body >> (8 * i));
    sha256Of(bytes.data(), bytes.size() - 32, bytes.data() + bytes.size() - 32);
    SharedReplay back;
    EXPECT_FALSE(decodeSharedReplay(bytes.data(), bytes.size(), back, reason));
    EXPECT_EQ(reason, "a number is not written in its shortest form");
}

// The sample's bytes with `with` written over them at `at`, sealed again:
// what a tamperer who knows the format can make.
std::vector<uint8_t> resealed(std::vector<uint8_t> bytes, size_t at, const std::string& with) {
    std::memcpy(bytes.data() + at, with.data(), with.size());
    sha256Of(bytes.data(), bytes.size() - 32, bytes.data() + bytes.size() - 32);
    return bytes;
}

// One game, one file, and nothing in it the game would not write: dates the
// calendar has, names without format characters, and records that each
// change the held buttons. Each refused with its own reason.
TEST(ShareFile, WhatTheGameWouldNotWriteIsRefused) {
    SharedReplay r = sample();
    r.name = "abc";
    std::vector<uint8_t> bytes;
    std::string reason;
    ASSERT_TRUE(encodeSharedReplay(r, bytes, reason)) << reason;
    // The version's length and text, the digest, then the rules version (1
    // byte), the seed (5), frames (2), score (2), stage and outcome.
    const size_t date = 9 + 1 + r.gameVersion.size() + 32 + 1 + 5 + 2 + 2 + 2;
    ASSERT_EQ(std::string(bytes.begin() + static_cast<long>(date), bytes.begin() + static_cast<long>(date) + 19),
              r.date);
    const size_t name = date + 19 + 1;
    ASSERT_EQ(bytes[name - 1], 3);
    const size_t records = name + 3 + 1;  // after the record count
    ASSERT_EQ(bytes[records], 16);        // frame 0, the first button
    ASSERT_EQ(bytes[records + 1], 0);     // frame 1, every button up
    const struct {
        const char* what;
        size_t at;
        std::string with, reason;
    } cases[] = {
        {"month 13, day 45", date, "2026_13_45_99_99_99", "the date is not one the calendar has"},
        {"day 0", date + 8, "00", "the date is not one the calendar has"},
        {"31 April", date + 5, "04_31", "the date is not one the calendar has"},
        {"29 February 2026", date + 5, "02_29", "the date is not one the calendar has"},
        {"29 February 1900", date, "1900_02_29", "the date is not one the calendar has"},
        {"hour 24", date + 11, "24", "the date is not one the calendar has"},
        {"minute 60", date + 14, "60", "the date is not one the calendar has"},
        {"second 61", date + 17, "61", "the date is not one the calendar has"},
        {"year 0", date, "0000", "the date is not one the calendar has"},
        {"not digits", date + 5, "1a", "the date is malformed"},
        {"right-to-left override", name, "\xe2\x80\xae", "the player name is not clean UTF-8"},
        {"zero-width space", name, "\xe2\x80\x8b", "the player name is not clean UTF-8"},
        {"soft hyphen", name + 1, "\xc2\xad", "the player name is not clean UTF-8"},
        {"a first record that presses nothing", records, std::string(1, '\0'), "a record changes no button"},
        {"a record that repeats the one before", records + 1, "\x10", "a record changes no button"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<uint8_t> changed = resealed(bytes, c.at, c.with);
        SharedReplay back;
        EXPECT_FALSE(decodeSharedReplay(changed.data(), changed.size(), back, reason));
        EXPECT_EQ(reason, c.reason);
    }
    // What the calendar has is read: a leap day, a leap second, the year 2000.
    for (const char* possible : {"2024_02_29_23_59_60", "2000_02_29_00_00_00", "0001_01_01_00_00_00"}) {
        SharedReplay back;
        const std::vector<uint8_t> changed = resealed(bytes, date, possible);
        EXPECT_TRUE(decodeSharedReplay(changed.data(), changed.size(), back, reason)) << possible << ": " << reason;
    }
}

// Where a game began and its game speed: a whole game at full speed is a
// version 1 file (the files made before these marks read as they were); any
// other is version 2 with both, and says so in the verify line's marks.
TEST(ShareFile, PracticeStartAndGameSpeedAreMarked) {
    const struct {
        int32_t start, speed;
        uint8_t version;
        const char* marks;
    } cases[] = {
        {-1, 100, 1, ""},
        {3, 100, 2, " start=3"},
        {0, 100, 2, " start=0"},  // practice from the first stage: no opening scene
        {-1, 60, 2, " speed=60%"},
        {4, 90, 2, " start=4 speed=90%"},
    };
    std::vector<uint8_t> whole;
    std::string reason;
    ASSERT_TRUE(encodeSharedReplay(sample(), whole, reason)) << reason;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.marks);
        SharedReplay r = sample();
        r.startStage = c.start;
        r.gameSpeed = c.speed;
        std::vector<uint8_t> bytes;
        ASSERT_TRUE(encodeSharedReplay(r, bytes, reason)) << reason;
        EXPECT_EQ(bytes[4], c.version);
        EXPECT_EQ(bytes.size(), whole.size() + (c.version == 2 ? 2u : 0u));
        SharedReplay back;
        ASSERT_TRUE(decodeSharedReplay(bytes.data(), bytes.size(), back, reason)) << reason;
        EXPECT_EQ(back.startStage, c.start);
        EXPECT_EQ(back.gameSpeed, c.speed);
        EXPECT_EQ(back.records.size(), r.records.size());
        EXPECT_EQ(shareMarks(back), c.marks);
    }
    // Marks the game cannot have are not written.
    for (const auto& [start, speed] : {std::pair{5, 100}, {-2, 100}, {0, 75}, {0, 50}, {-1, 110}}) {
        SharedReplay r = sample();
        r.startStage = start;
        r.gameSpeed = speed;
        std::vector<uint8_t> bytes;
        EXPECT_FALSE(encodeSharedReplay(r, bytes, reason)) << start << " " << speed;
    }
}

// A version 2 file whose marks were changed and sealed again: refused when
// they are out of range, or when they are the defaults (a whole game at
// full speed has one file only, version 1).
TEST(ShareFile, MarksOutOfRangeOrNeedlessAreRefused) {
    SharedReplay r = sample();
    r.startStage = 2;
    r.gameSpeed = 80;
    std::vector<uint8_t> bytes;
    std::string reason;
    ASSERT_TRUE(encodeSharedReplay(r, bytes, reason)) << reason;
    // The marks follow the claimed stage and outcome.
    const size_t at = 9 + 1 + r.gameVersion.size() + 32 + 1 + 5 + 2 + 2 + 1 + 1;
    ASSERT_EQ(bytes[at], 2);
    ASSERT_EQ(bytes[at + 1], 80);
    const struct {
        uint8_t start, speed;
        const char* reason;
    } cases[] = {
        {5, 80, "the start stage is out of range"},
        {2, 85, "the game speed is not 60, 70, 80, 90 or 100"},
        {2, 0, "the game speed is not 60, 70, 80, 90 or 100"},
        {255, 100, "a whole game at full speed in a version 2 file"},
    };
    for (const auto& c : cases) {
        std::vector<uint8_t> changed = bytes;
        changed[at] = c.start;
        changed[at + 1] = c.speed;
        sha256Of(changed.data(), changed.size() - 32, changed.data() + changed.size() - 32);
        SharedReplay back;
        EXPECT_FALSE(decodeSharedReplay(changed.data(), changed.size(), back, reason)) << c.reason;
        EXPECT_EQ(reason, c.reason);
    }
    // A version this build does not read.
    std::vector<uint8_t> newer = bytes;
    newer[4] = 4;
    SharedReplay back;
    EXPECT_FALSE(decodeSharedReplay(newer.data(), newer.size(), back, reason));
    EXPECT_EQ(reason, "format version 4, this build reads versions 1 to 3");
}

// A game taken over in the replay viewer is version 3: the start and speed
// bytes, then the replay frame the player took over at, which the verify
// line's marks end with. A take-over frame of 0 is refused (a game not
// taken over has a version 1 or 2 file).
TEST(ShareFile, TheTakeOverFrameIsMarked) {
    const struct {
        int32_t start, speed;
        uint32_t takeOver;
        size_t extra;  // bytes beyond the version 1 file
        const char* marks;
    } cases[] = {
        {-1, 100, 5000, 4, " takeover=5000"},
        {-1, 100, 1, 3, " takeover=1"},
        {2, 80, 127, 3, " start=2 speed=80% takeover=127"},
        {-1, 60, 2097151, 5, " speed=60% takeover=2097151"},
    };
    std::vector<uint8_t> whole;
    std::string reason;
    ASSERT_TRUE(encodeSharedReplay(sample(), whole, reason)) << reason;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.marks);
        SharedReplay r = sample();
        r.startStage = c.start;
        r.gameSpeed = c.speed;
        r.takeOverFrame = c.takeOver;
        std::vector<uint8_t> bytes;
        ASSERT_TRUE(encodeSharedReplay(r, bytes, reason)) << reason;
        EXPECT_EQ(bytes[4], kShareTakeOverVersion);
        EXPECT_EQ(bytes.size(), whole.size() + c.extra);
        SharedReplay back;
        ASSERT_TRUE(decodeSharedReplay(bytes.data(), bytes.size(), back, reason)) << reason;
        EXPECT_EQ(back.takeOverFrame, c.takeOver);
        EXPECT_EQ(back.startStage, c.start);
        EXPECT_EQ(back.gameSpeed, c.speed);
        EXPECT_EQ(shareMarks(back), c.marks);
    }
    SharedReplay r = sample();
    r.takeOverFrame = 9;
    std::vector<uint8_t> bytes;
    ASSERT_TRUE(encodeSharedReplay(r, bytes, reason)) << reason;
    const size_t at = 9 + 1 + r.gameVersion.size() + 32 + 1 + 5 + 2 + 2 + 1 + 1 + 2;
    ASSERT_EQ(bytes[at], 9);
    bytes[at] = 0;
    sha256Of(bytes.data(), bytes.size() - 32, bytes.data() + bytes.size() - 32);
    SharedReplay back;
    EXPECT_FALSE(decodeSharedReplay(bytes.data(), bytes.size(), back, reason));
    EXPECT_EQ(reason, "the take-over frame is out of range");
}

TEST(ShareFile, PlayerNamesAreCleaned) {
    const struct {
        std::string in, out;
    } cases[] = {
        {"Player One", "Player One"},
        {"tab\there\x7f", "tabhere"},
        {"\xc2\x85next line", "next line"},               // C1 control
        {"bad \xff\xfe bytes", "bad  bytes"},               // not UTF-8
        {"over\xc0\xaflong", "overlong"},                  // overlong '/'
        {"\xed\xa0\x80surrogate", "surrogate"},
        {"\u202Eexe.gnp", "exe.gnp"},                      // right-to-left override (Cf)
        {"zero\u200Bwidth\u2060join\uFEFF", "zerowidthjoin"},  // format characters
        {"tag\U000E0041", "tag"},
        {"日本語のなまえ", "日本語のなまえ"},
        {std::string(40, 'x'), std::string(32, 'x')},
        {"🎮🎮🎮🎮🎮🎮🎮🎮🎮🎮🎮🎮🎮🎮🎮🎮🎮🎮🎮🎮🎮🎮🎮🎮🎮🎮🎮🎮🎮🎮🎮🎮🎮🎮",
         "🎮🎮🎮🎮🎮🎮🎮🎮🎮🎮🎮🎮🎮🎮🎮🎮🎮🎮🎮🎮🎮🎮🎮🎮🎮🎮🎮🎮🎮🎮🎮🎮"},
    };
    for (const auto& c : cases) EXPECT_EQ(cleanPlayerName(c.in), c.out) << c.in;
}

TEST(ShareLink, RoundTripsAndRefusesWhatNoEncoderWrites) {
    std::vector<uint8_t> bytes;
    for (int i = 0; i < 256; ++i) bytes.push_back(static_cast<uint8_t>(i));
    for (size_t n = 0; n <= 7; ++n) {
        const std::string text = encodeBase64Url(bytes.data(), n);
        EXPECT_EQ(text.size(), (n * 4 + 2) / 3);
        std::vector<uint8_t> back;
        std::string reason;
        ASSERT_TRUE(decodeShareLink("http://127.0.0.1:8000/#r=" + text, back, reason)) << reason;
        EXPECT_EQ(back, std::vector<uint8_t>(bytes.begin(), bytes.begin() + static_cast<long>(n)));
    }
    EXPECT_EQ(encodeBase64Url(bytes.data() + 250, 6), "-vv8_f7_");
    const struct {
        std::string link, reason;
    } refused[] = {
        {"#r=AAAAA", "the link's replay is cut short (a length no encoding has)"},
        {"#r=AB", "the link's last character has stray bits"},
        {"#r=AA+A", "the link holds a character base64url has not"},
        {"#r=" + std::string(kShareMaxLinkChars + 1, 'A'), "the link is too long for a replay"},
    };
    for (const auto& c : refused) {
        std::vector<uint8_t> back;
        std::string reason;
        EXPECT_FALSE(decodeShareLink(c.link, back, reason)) << c.link.substr(0, 20);
        EXPECT_EQ(reason, c.reason);
    }
}
}  // namespace
