// The whole-game replay made shareable and verified through torvane-tool:
// it verifies with its known line, plays back with `replay`, survives the
// link; and every kind of tampering is caught with its own message and exit
// status (1: not verified, 2: not a replay).
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <sys/wait.h>
#include <vector>

#include "records/protected_file.h"
#include "records/scores.h"
#include "records/share_file.h"
#include "spine/sha256.h"
#include "tests/support/whole_game_expected.h"

namespace {
namespace fs = std::filesystem;

struct ToolRun {
    int status;
    std::string out, err;
};

std::string slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

ToolRun run(const std::string& args) {
    const std::string tool = std::string(std::getenv("TORVANE_GAME_DIR")) + "/torvane-tool";
    const std::string command = tool + " " + args + " > run.out 2> run.err";
    const int raw = std::system(command.c_str());
    return {WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, slurp("run.out"), slurp("run.err")};
}

void writeBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

std::vector<uint8_t> readBytes(const std::string& path) {
    const std::string s = slurp(path);
    return std::vector<uint8_t>(s.begin(), s.end());
}

// The line the whole-game replay plays back to.
std::string knownLine() { return wholeGameExpected().line; }

class ShareVerify : public ::testing::Test {
protected:
    static std::string data;
    static SharedReplay shared;
    static std::vector<uint8_t> file;

    static void SetUpTestSuite() {
        if (!std::getenv("TORVANE_SOURCE_DIR") || !fs::exists("data/res.am")) return;
        data = fs::current_path().string();
        const WholeGameExpected expected = wholeGameExpected();
        ASSERT_TRUE(expected.ok) << expected.file;
        const ToolRun made =
            run("share " + expected.replay + " whole_game.tvr --name 'Careful\x01 \u202EPlayer' --data " + data);
        ASSERT_EQ(made.status, 0) << made.err;
        file = readBytes("whole_game.tvr");
        std::string reason;
        ASSERT_TRUE(decodeSharedReplay(file.data(), file.size(), shared, reason)) << reason;
    }
    void SetUp() override {
        ASSERT_TRUE(std::getenv("TORVANE_SOURCE_DIR")) << "run by ctest";
        ASSERT_TRUE(fs::exists("data/res.am")) << "no packed data set in " << fs::current_path();
        ASSERT_FALSE(file.empty());
    }
};
std::string ShareVerify::data;
SharedReplay ShareVerify::shared;
std::vector<uint8_t> ShareVerify::file;

TEST_F(ShareVerify, TheWholeGameVerifiesWithItsKnownLine) {
    EXPECT_EQ(shared.name, "Careful Player") << "control and format characters are dropped";
    EXPECT_GT(shared.checks.size(), shared.frames / 256) << "a check every 256 frames and at stage starts";
    const ToolRun verified = run("verify whole_game.tvr --data " + data);
    EXPECT_EQ(verified.status, 0) << verified.err;
    EXPECT_EQ(verified.out, "verified " + knownLine() + "\n");
    const ToolRun replayed = run("replay whole_game.tvr --data " + data);
    EXPECT_EQ(replayed.status, 0) << replayed.err;
    EXPECT_EQ(replayed.out, knownLine() + "\n");
}

TEST_F(ShareVerify, TheLinkCarriesTheFile) {
    const ToolRun linked = run("link whole_game.tvr --base https://example.org/torvane/");
    ASSERT_EQ(linked.status, 0) << linked.err;
    ASSERT_EQ(linked.out.rfind("https://example.org/torvane/#r=", 0), 0u) << linked.out.substr(0, 80);
    std::vector<uint8_t> back;
    std::string reason;
    ASSERT_TRUE(decodeShareLink(linked.out.substr(0, linked.out.size() - 1), back, reason)) << reason;
    EXPECT_EQ(back, file);
}

// The first record during play whose frame can move one later, and whose
// lift button can flip with the held set still changed at it and the next.
size_t movableRecord(const SharedReplay& r) {
    for (size_t k = r.records.size() / 2; k + 1 < r.records.size(); ++k) {
        const int32_t flipped = r.records[k].bits ^ 0x10;
        if (r.records[k + 1].frame > r.records[k].frame + 1 && flipped != r.records[k - 1].bits &&
            flipped != r.records[k + 1].bits)
            return k;
    }
    return 0;
}

TEST_F(ShareVerify, TamperingIsCaught) {
    const size_t k = movableRecord(shared);
    ASSERT_GT(k, 0u);
    const uint32_t at = shared.records[k].frame;
    // The first check after the record: where a change to it must show.
    uint32_t nextCheck = 0;
    for (const ShareCheck& c : shared.checks)
        if (c.frame > at) {
            nextCheck = c.frame;
            break;
        }
    ASSERT_GT(nextCheck, 0u);
    const std::string desyncAfterRecord = "not verified: desync at frame " + std::to_string(nextCheck) + ", stage ";
    const std::string firstCheck = "not verified: desync at frame " + std::to_string(shared.checks[0].frame) +
                                   ", stage " + std::to_string(shared.checks[0].stage) + "\n";
    std::string claimed = knownLine();
    claimed.replace(claimed.find("score=") + 6, std::to_string(shared.score).size(), std::to_string(shared.score + 10));

    // A tamperer who knows the format: the file is changed and sealed again.
    struct Resealed {
        const char* name;
        void (*change)(SharedReplay&, size_t);
        int status;
        std::string start;  // what the line starts with
    };
    const Resealed resealed[] = {
        {"a record's frame moved", [](SharedReplay& r, size_t k) { r.records[k].frame += 1; }, 1, desyncAfterRecord},
        {"buttons flipped at one record", [](SharedReplay& r, size_t k) { r.records[k].bits ^= 0x10; }, 1,
         desyncAfterRecord},
        {"the seed changed", [](SharedReplay& r, size_t) { r.seed = (r.seed + 1) % 1000000000; }, 1, firstCheck},
        {"the claimed score raised", [](SharedReplay& r, size_t) { r.score += 10; }, 1,
         "not verified: claimed " + claimed + ", played " + knownLine() + "\n"},
        {"the rules version changed", [](SharedReplay& r, size_t) { r.rulesVersion += 1; }, 1,
         "not verified: made for rules version 2, this build plays rules version 1\n"},
        // The opening scene waits for a press: a replay with none is stopped
        // a while after its claim instead of waiting for ever.
        {"no button ever pressed", [](SharedReplay& r, size_t) { r.records.clear(); }, 1, "not verified: desync at frame "},
        {"played from another stage", [](SharedReplay& r, size_t) { r.startStage = 3; }, 1,
         "not verified: desync at frame "},
        {"a state check changed", [](SharedReplay& r, size_t) { r.checks[3].digest[0] ^= 1; }, 1,
         "not verified: desync at frame " + std::to_string(shared.checks[3].frame) + ", stage " +
             std::to_string(shared.checks[3].stage) + "\n"},
        // Bytes the game would not write ride along after the end of play.
        {"a state check after the end",
         [](SharedReplay& r, size_t) { r.checks.push_back({r.frames + 1, r.stage, {1, 2, 3, 4, 5, 6, 7, 8}}); }, 1,
         "not verified: a state check after the end of play (frame " + std::to_string(shared.frames + 1) + ")\n"},
        {"500 state checks after the end",
         [](SharedReplay& r, size_t) {
             for (uint32_t n = 1; n <= 500; ++n) r.checks.push_back({r.frames + n * 7, 0, {0xAA, 0, 0, 0, 0, 0, 0, 0}});
         },
         1, "not verified: a state check after the end of play (frame " + std::to_string(shared.frames + 7) + ")\n"},
        {"a record after the end",
         [](SharedReplay& r, size_t) { r.records.push_back({r.records.back().frame + 5000, r.records.back().bits ^ 1}); },
         1,
         "not verified: a record after the end of play (replay frame " +
             std::to_string(shared.records.back().frame + 5000) + ", play read "},
    };
    for (const Resealed& c : resealed) {
        SCOPED_TRACE(c.name);
        SharedReplay changed = shared;
        c.change(changed, k);
        std::vector<uint8_t> bytes;
        std::string reason;
        ASSERT_TRUE(encodeSharedReplay(changed, bytes, reason)) << reason;
        writeBytes("tampered.tvr", bytes);
        const ToolRun verified = run("verify tampered.tvr --data " + data);
        EXPECT_EQ(verified.status, c.status) << verified.out << verified.err;
        EXPECT_EQ(verified.out.substr(0, c.start.size()), c.start);
    }

    // Bytes changed as they stand: not a replay at all.
    struct Raw {
        const char* name;
        std::vector<uint8_t> bytes;
        std::string reason;
    };
    std::vector<uint8_t> truncated(file.begin(), file.end() - 100);
    std::vector<uint8_t> appended = file;
    appended.insert(appended.end(), {1, 2, 3});
    std::vector<uint8_t> sizeLies = file;
    sizeLies[5] += 1;  // the body size, one byte too many
    std::vector<uint8_t> flipped = file;
    flipped[file.size() / 2] ^= 0x04;  // changed without a new seal
    std::vector<uint8_t> tooLarge(kShareMaxFileBytes + 1, 0);
    std::copy(file.begin(), file.end(), tooLarge.begin());
    std::vector<uint8_t> notOne = {'T', 'V', 'R'};
    const Raw raw[] = {
        {"truncated", truncated, "truncated (" + std::to_string(file.size() - 100) + " of " + std::to_string(file.size()) + " bytes)"},
        {"bytes appended", appended, "damaged (3 bytes after the end)"},
        {"a size field that lies", sizeLies, "truncated (" + std::to_string(file.size()) + " of " + std::to_string(file.size() + 1) + " bytes)"},
        {"a byte changed", flipped, "damaged (the seal does not match its bytes)"},
        {"too large", tooLarge, "too large for a replay (" + std::to_string(kShareMaxFileBytes + 1) + " bytes, at most " + std::to_string(kShareMaxFileBytes) + ")"},
        {"not a replay", notOne, "not a shareable replay (no TVRP mark)"},
    };
    for (const Raw& c : raw) {
        SCOPED_TRACE(c.name);
        writeBytes("tampered.tvr", c.bytes);
        const ToolRun verified = run("verify tampered.tvr --data " + data);
        EXPECT_EQ(verified.status, 2) << verified.out;
        EXPECT_EQ(verified.out, "");
        EXPECT_EQ(verified.err, "torvane-tool: tampered.tvr: not a replay: " + c.reason + "\n");
    }

    // A record count that lies, sealed again: found before anything is
    // allocated for the records.
    {
        SharedReplay few = shared;
        few.records.resize(3);
        few.checks.clear();
        std::vector<uint8_t> bytes;
        std::string reason;
        ASSERT_TRUE(encodeSharedReplay(few, bytes, reason)) << reason;
        auto varintLength = [](uint64_t v) { size_t n = 1; while (v >= 0x80) v >>= 7, ++n; return n; };
        const size_t count = 9 + 1 + few.gameVersion.size() + 32 + varintLength(few.rulesVersion) +
                              varintLength(static_cast<uint32_t>(few.seed)) + varintLength(few.frames) +
                              varintLength(static_cast<uint32_t>(few.score)) + 2 + 19 + 1 + few.name.size();
        ASSERT_EQ(bytes[count], 3);
        bytes[count] = 100;
        sha256Of(bytes.data(), bytes.size() - 32, bytes.data() + bytes.size() - 32);
        writeBytes("tampered.tvr", bytes);
        const ToolRun verified = run("verify tampered.tvr --data " + data);
        EXPECT_EQ(verified.status, 2) << verified.out;
        EXPECT_EQ(verified.err, "torvane-tool: tampered.tvr: not a replay: the record count is larger than the file\n");
    }
}

// The file holds what play read and nothing after: presses over the staff
// roll, which a table replay keeps, are left out, so the same game gives the
// same file however long its roll was watched.
TEST_F(ShareVerify, PressesAfterThePlayAreLeftOut) {
    const std::vector<uint8_t> table = readBytes(wholeGameExpected().replay);
    const int32_t payload = static_cast<int32_t>(table.size()) - kProtectedOverhead;
    std::vector<uint8_t> records(static_cast<size_t>(payload));
    ASSERT_TRUE(decodeProtectedPayload(table.data(), payload, records.data()));
    // Two presses long after the last one, as over the staff roll.
    auto le = [&](size_t at) { return uint32_t(records[at]) | uint32_t(records[at + 1]) << 8 |
                                      uint32_t(records[at + 2]) << 16 | uint32_t(records[at + 3]) << 24; };
    const uint32_t last = le(records.size() - 8);
    const uint32_t lastBits = le(records.size() - 4);
    for (uint32_t value : {last + 600, lastBits ^ 0x10u, last + 900, lastBits}) {
        for (int i = 0; i < 4; ++i) records.push_back(static_cast<uint8_t>(value >> (8 * i)));
    }
    std::vector<uint8_t> longer(records.size() + kProtectedOverhead);
    encodeProtectedPayload(records.data(), static_cast<int32_t>(records.size()), 77, longer.data());
    writeBytes("rolled.am", longer);
    const ToolRun made = run("share rolled.am rolled.tvr --name 'Careful Player' --data " + data);
    ASSERT_EQ(made.status, 0) << made.err;
    const std::vector<uint8_t> bytes = readBytes("rolled.tvr");
    SharedReplay back;
    std::string reason;
    ASSERT_TRUE(decodeSharedReplay(bytes.data(), bytes.size(), back, reason)) << reason;
    EXPECT_EQ(back.records.size(), shared.records.size());
    EXPECT_EQ(back.checks.size(), shared.checks.size());
    const ToolRun verified = run("verify rolled.tvr --data " + data);
    EXPECT_EQ(verified.out, "verified " + knownLine() + "\n");
}

// A table replay copied beside its table under another name keeps its
// game's date (from the table), not the date the copy was made.
TEST_F(ShareVerify, TheDateComesFromTheTableBesideTheReplay) {
    const fs::path folder = fs::current_path() / "tabled";
    fs::remove_all(folder);
    fs::create_directories(folder);
    const std::string date = "2025_03_04_05_06_07";
    const std::string am = std::string(std::getenv("TORVANE_SOURCE_DIR")) + "/tests/whole_game/whole_game.am";
    fs::copy_file(am, folder / ("r" + date + ".am"));
    fs::copy_file(am, folder / "sent-by-a-friend.am");
    uint8_t payload[kScoreTableBytes] = {};
    payload[0] = 0x52;  // a score of 2130 (0x852), little-endian
    payload[1] = 0x08;
    std::memcpy(payload + 4, date.data(), date.size());
    std::vector<uint8_t> table(kScoreTableBytes + kProtectedOverhead);
    encodeProtectedPayload(payload, kScoreTableBytes, 1234, table.data());
    writeBytes((folder / "sd.am").string(), table);

    const ToolRun made = run("share " + (folder / "sent-by-a-friend.am").string() + " dated.tvr --data " + data);
    ASSERT_EQ(made.status, 0) << made.err;
    const std::vector<uint8_t> bytes = readBytes("dated.tvr");
    SharedReplay back;
    std::string reason;
    ASSERT_TRUE(decodeSharedReplay(bytes.data(), bytes.size(), back, reason)) << reason;
    EXPECT_EQ(std::string(back.date), date);
    fs::remove_all(folder);
}

// A practice game's replay shared with its stage and a slower game speed:
// verify and replay play it from that stage, and the verified line carries
// both marks after the result; marks the game cannot have are refused.
TEST_F(ShareVerify, PracticeStartAndGameSpeedShowInTheLine) {
    const std::string am = std::string(std::getenv("TORVANE_SOURCE_DIR")) + "/tests/whole_game/whole_game.am";
    const ToolRun made = run("share " + am + " practice.tvr --start 3 --speed 70 --data " + data);
    ASSERT_EQ(made.status, 0) << made.err;
    EXPECT_NE(made.out.find(" start=3 speed=70% into practice.tvr"), std::string::npos) << made.out;
    const ToolRun replayed = run("replay practice.tvr --data " + data);
    ASSERT_EQ(replayed.status, 0) << replayed.err;
    ASSERT_EQ(replayed.out.rfind("frames=", 0), 0u);
    EXPECT_NE(replayed.out, knownLine() + "\n") << "the same buttons from the guardian's arena are another game";
    const ToolRun verified = run("verify practice.tvr --data " + data);
    EXPECT_EQ(verified.status, 0) << verified.err;
    EXPECT_EQ(verified.out, "verified " + replayed.out.substr(0, replayed.out.size() - 1) + " start=3 speed=70%\n");
    for (const char* bad : {"--start 5", "--start -1", "--speed 75", "--speed 50", "--speed 110", "--start x"}) {
        const ToolRun refused = run("share " + am + " bad.tvr " + bad + " --data " + data);
        EXPECT_EQ(refused.status, 2) << bad;
        EXPECT_FALSE(fs::exists("bad.tvr")) << bad;
    }
}

// The same file on a data set whose stage schedule was changed.
TEST_F(ShareVerify, AnotherDataSetIsRefused) {
    const fs::path other = fs::current_path() / "other_data";
    fs::remove_all(other);
    fs::create_directories(other / "data");
    fs::copy("res", other / "res", fs::copy_options::recursive);
    const fs::path schedule = other / "res/game/stagee2.txt";
    ASSERT_TRUE(fs::exists(schedule));
    {
        std::ofstream out(schedule, std::ios::app);
        out << "\n";
    }
    const ToolRun packed = run("pack " + (other / "res").string() + " " + (other / "data/res.am").string());
    ASSERT_EQ(packed.status, 0) << packed.err;
    const ToolRun verified = run("verify whole_game.tvr --data " + other.string());
    EXPECT_EQ(verified.status, 1) << verified.err;
    EXPECT_EQ(verified.out.rfind("not verified: made on another data set (its stages ", 0), 0u) << verified.out;
    fs::remove_all(other);
}
}  // namespace
