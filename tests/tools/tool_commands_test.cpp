// torvane-tool's save-file commands run as a player would: encode a payload,
// decode it back, refuse damaged files with a message and a failing status,
// and print the score table.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "records/protected_file.h"
#include "records/scores.h"
#include "spine/guarded_int.h"

namespace {
namespace fs = std::filesystem;

// Each test starts the tool as a child process through the shell and judges it by exit status and
// captured output. Every run overwrites in.bin, out.txt and err.txt in the current directory, so
// output must be read before the next run. Some tests also call the game's save code in this
// process, on the same files under data, to check that both sides agree.
std::string toolPath() {
    const char* dir = std::getenv("TORVANE_GAME_DIR");
    return dir ? std::string(dir) + "/torvane-tool" : std::string();
}

// A file that cannot be opened reads as an empty string.
std::string readAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// Runs the tool with the arguments; stdout and stderr go to out.txt, err.txt.
int runTool(const std::string& args, const std::string& input = "") {
    // The temporary stream closes at the end of this statement, so the input is complete on disk
    // before the shell opens it.
    std::ofstream("in.bin", std::ios::binary) << input;
    const int status = std::system((toolPath() + " " + args + " < in.bin > out.txt 2> err.txt").c_str());
    // std::system gives a wait status, not the exit code: on Linux an exit with 2 arrives as 512.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

class ToolCommands : public ::testing::Test {
protected:
    void SetUp() override {
        // With TORVANE_GAME_DIR unset the path is empty and does not exist, so the test is skipped
        // then too.
        if (!fs::exists(toolPath())) GTEST_SKIP() << "torvane-tool not built";
        fs::remove_all("data");
        // Sets the global for save calls made in this process; the tool has its own copy.
        saveFormatVersion = 3;
    }
};

TEST_F(ToolCommands, EncodeThenDecodeGivesThePayloadBack) {
    std::string payload = "config!";
    payload.push_back('\0');
    // The explicit length 3 completes an 11-byte payload (7 + 1 + 3) with a zero byte inside, so
    // the file below must be 87 bytes.
    payload += std::string("\x01\xff\x80", 3);
    ASSERT_EQ(runTool("save-encode data/sd/t.am", payload), 0) << readAll("err.txt");
    EXPECT_EQ(fs::file_size("data/sd/t.am"), payload.size() + 76);
    ASSERT_EQ(runTool("save-decode data/sd/t.am " + std::to_string(payload.size())), 0);
    EXPECT_EQ(readAll("out.txt"), payload);
    // The game's own reader accepts what the tool wrote.
    std::string back(payload.size(), '?');
    EXPECT_TRUE(tryReadProtectedFile("data/sd/t.am", back.data(), static_cast<int32_t>(back.size())));
    EXPECT_EQ(back, payload);
}

TEST_F(ToolCommands, DamagedOrMismatchedFileFailsWithAMessage) {
    ASSERT_EQ(runTool("save-encode data/sd/t.am", "abcdefgh"), 0);
    struct Case { std::string args; };
    std::string bytes = readAll("data/sd/t.am");
    // Flipping one bit keeps the file size, so only the content can give the damage away.
    bytes[2] = static_cast<char>(bytes[2] ^ 1);
    std::ofstream("data/sd/bad.am", std::ios::binary) << bytes;
    // The payload is 8 bytes, so 7 and 9 miss by one on either side.
    const Case cases[] = {{"save-decode data/sd/t.am 7"}, {"save-decode data/sd/t.am 9"},
                          {"save-decode data/sd/bad.am 8"}, {"save-decode data/sd/none.am 8"},
                          {"save-decode data/sd/t.am -1"}, {"save-decode data/sd/t.am"}};
    for (const Case& c : cases) {
        EXPECT_NE(runTool(c.args), 0) << c.args;
        EXPECT_EQ(readAll("out.txt"), "") << c.args;
        EXPECT_NE(readAll("err.txt"), "") << c.args;
    }
}

TEST_F(ToolCommands, ScoresPrintsTheTable) {
    EXPECT_EQ(runTool("scores ."), 0);
    // SetUp removed data, so a missing table counts as empty, not as an error.
    EXPECT_NE(readAll("out.txt").find("empty"), std::string::npos);

    loadScoreTable();
    guardedSet(scores.scoreTable[0].score, 123456);
    // The text is 19 characters, which with its terminator exactly fills the 20.
    std::snprintf(scores.scoreTable[0].dateText, 20, "2010_03_07_21_45_02");
    scores.scoreTable[0].recordCount = 42;
    ASSERT_TRUE(saveScoreTable());
    ASSERT_EQ(runTool("scores ."), 0) << readAll("err.txt");
    const std::string out = readAll("out.txt");
    EXPECT_NE(out.find("1        123456  2010_03_07_21_45_02  42\n"), std::string::npos) << out;
    EXPECT_NE(out.find("5             0  -                    0\n"), std::string::npos) << out;

    std::string bytes = readAll(kScoreTablePath);
    // The file still exists at full size, so this must fail where a missing table succeeded.
    bytes[10] = static_cast<char>(bytes[10] ^ 4);
    std::ofstream(kScoreTablePath, std::ios::binary) << bytes;
    EXPECT_NE(runTool("scores ."), 0);
    EXPECT_NE(readAll("err.txt").find("damaged"), std::string::npos);
}
}  // namespace

namespace {
// The conventions of a command-line program: --help and --version print and
// succeed; a wrong command line prints a short usage on stderr, status 2.
TEST_F(ToolCommands, HelpVersionAndUsage) {
    EXPECT_EQ(runTool("--help"), 0);
    EXPECT_NE(readAll("out.txt").find("replay FILE [RECORDS]"), std::string::npos);
    EXPECT_EQ(runTool("--version"), 0);
    // rfind from position 0 can match only at the start.
    EXPECT_EQ(readAll("out.txt").rfind("torvane-tool ", 0), 0u);
    // Status 2 is for the command line itself, as in 1x, where a number has trailing text.
    for (const char* wrong : {"", "--bogus", "frobnicate", "replay", "replay --data x", "replay f.am 1x",
                              "replay f.am 3 --max-frames", "scores a b", "save-decode f", "save-encode",
                              "pack onlyone", "list"}) {
        EXPECT_EQ(runTool(wrong), 2) << wrong;
        EXPECT_EQ(readAll("out.txt"), "") << wrong;
        EXPECT_NE(readAll("err.txt").find("usage: torvane-tool"), std::string::npos) << wrong;
    }
    // A file whose size fits no replay is named as such (status 1).
    std::ofstream("odd.am", std::ios::binary) << std::string(83, 'x');
    EXPECT_EQ(runTool("replay odd.am"), 1);
    EXPECT_NE(readAll("err.txt").find("odd.am"), std::string::npos);
}
}  // namespace
