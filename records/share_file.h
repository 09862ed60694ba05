// The shareable replay file (.tvr): a replay that names the game version,
// the data set and the rules it was made with, carries its claimed result
// and the state checks taken while it was played, and is sealed with a
// SHA-256. docs/replay-format.md describes it byte by byte. Also the link
// form of such a file (base64url after "#r=").
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// Version 1: a whole game at full speed. Version 2 adds where the game began
// (a practice game's stage) and the game speed it was played at; a game that
// needs neither is always written as version 1, so one replay has exactly
// one file.
//
// Version 3 adds, after those two, the replay frame from which a player
// played a replay on: a game taken over while its replay was watched (the
// watched records up to that frame, the player's after it). Only a game
// taken over is written as version 3.
constexpr uint8_t kShareFormatVersion = 2;
constexpr uint8_t kShareWholeGameVersion = 1;
constexpr uint8_t kShareTakeOverVersion = 3;
// The start byte of a whole game (from the opening scene).
constexpr uint8_t kShareWholeGame = 255;
constexpr int32_t kShareStageCount = 5;
// The longest game the format allows: play frames of the claimed result,
// and replay frames of any record (the staff roll after a clear included).
constexpr uint32_t kShareMaxPlayFrames = 1u << 20;
constexpr uint32_t kShareMaxReplayFrames = 1u << 21;
constexpr uint32_t kShareMaxChecks = 8192;
constexpr size_t kShareMaxNameBytes = 128;  // 32 characters of UTF-8
constexpr size_t kShareMaxVersionBytes = 32;
// Bound on a whole file, from the limits above (see the format document):
// the records take at most one byte a replay frame, a check at most 12.
constexpr size_t kShareMaxFileBytes = 2228224;
// Bound on a link's file part: the file's base64url length.
constexpr size_t kShareMaxLinkChars = (kShareMaxFileBytes * 4 + 2) / 3;

enum ShareOutcome : uint8_t { ShareGameOver = 0, ShareCleared = 1 };

struct ShareRecord {
    uint32_t frame;
    int32_t bits;
};
struct ShareCheck {
    uint32_t frame;
    int32_t stage;
    uint8_t digest[8];
};

struct SharedReplay {
    std::string gameVersion;
    uint8_t dataDigest[32] = {};
    uint32_t rulesVersion = 0;
    int32_t seed = 0;
    uint32_t frames = 0;
    int32_t score = 0;
    int32_t stage = 0;
    uint8_t outcome = ShareGameOver;
    int32_t startStage = -1;  // -1: a whole game; 0..4: a practice game from that stage
    int32_t gameSpeed = 100;  // percent the game was played at: 60, 70, 80, 90 or 100
    uint32_t takeOverFrame = 0;  // 0: played from its start; else the replay frame a player took it over at
    char date[20] = {};  // dddd_dd_dd_dd_dd_dd
    std::string name;    // cleaned: at most 32 characters, no control or format characters
    std::vector<ShareRecord> records;
    std::vector<ShareCheck> checks;
};

// The file's bytes; false (with the reason) when the replay does not fit
// the format (records out of order or past its limits, bits of no button).
bool encodeSharedReplay(const SharedReplay& replay, std::vector<uint8_t>& out, std::string& reason);
// Reads a file; false with the reason when it is not one (too large,
// truncated, damaged, not a replay, a newer format, a field out of range).
bool decodeSharedReplay(const uint8_t* data, size_t size, SharedReplay& out, std::string& reason);

// A player name as the file keeps it: valid UTF-8 only, control and format
// characters (Unicode category Cf, such as the bidirectional overrides)
// dropped, at most 32 characters.
std::string cleanPlayerName(const std::string& text);

// base64url without padding (RFC 4648, section 5), and back; decoding
// refuses any other character, a length no encoding has, or more than
// kShareMaxLinkChars characters.
std::string encodeBase64Url(const uint8_t* data, size_t size);
bool decodeBase64Url(const std::string& text, std::vector<uint8_t>& out, std::string& reason);
// The file inside a link: whatever follows "#r=" (or the whole text when
// there is no "#r="), up to the next '&'.
bool decodeShareLink(const std::string& link, std::vector<uint8_t>& out, std::string& reason);

// What the verify line adds for a game that is not a whole game at full
// speed: " start=N" for a practice game, " speed=P%" for a slower one,
// " takeover=F" for a game taken over at replay frame F; "" otherwise.
std::string shareMarks(const SharedReplay& replay);

// "gameover" or "cleared".
const char* shareOutcomeName(uint8_t outcome);
