// torvane-tool's archive commands: pack, list, cat and unpack round trips,
// deterministic output, and clear failures on bad input.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "resources/archive_writer.h"
#include "tests/resources/archive_test_util.h"
#include "tools/torvane-tool/tool_commands.h"

namespace {
// Drives the tool's command functions in-process, passing argument lists and checking exit
// statuses, captured output and the files left on disk. Each test enters its own scratch
// directory, so the relative paths in the arguments resolve there, and most start from the small
// tree that makeTree writes. Statuses follow one pattern: 0 for success, 1 for a well-formed
// command that fails, 2 for a malformed command line.
int run(int (*command)(int, char**), std::vector<std::string> args) {
    std::vector<char*> argv;
    // The pointers refer into args, which is taken by value so the strings are writable and
    // outlive the call. No program name is put in front.
    for (std::string& a : args) argv.push_back(a.data());
    return command(static_cast<int>(argv.size()), argv.data());
}

std::string runCapturingStdout(int (*command)(int, char**), std::vector<std::string> args, int* status) {
    testing::internal::CaptureStdout();
    *status = run(command, std::move(args));
    return testing::internal::GetCapturedStdout();
}

void makeTree() {
    writeFile("tree/res/Game/Stage0.txt", "0,0,1\n");
    writeFile("tree/res/empty.bin", "");
    std::string big;
    // Repeating text gives the packer something to compress: 50 lines take 390 bytes, so 20000
    // lines make 156000.
    for (int i = 0; i < 20000; ++i) big += "line " + std::to_string(i % 50) + "\n";
    writeFile("tree/res/big.txt", big);
    writeFile("tree/Top.txt", "top");
}

TEST(ArchiveTool, PackListCatUnpack) {
    ScratchDirectory scratch("tool");
    makeTree();
    for (const char* mode : {"", "--store"}) {
        SCOPED_TRACE(mode);
        std::vector<std::string> packArgs = {"tree", "out.am", "--key", "abcde"};
        // The empty mode means no extra flag, so it must not be passed as an empty argument.
        if (*mode) packArgs.push_back(mode);
        ASSERT_EQ(run(toolPack, packArgs), 0);
        int status = -1;
        std::string listing = runCapturingStdout(toolList, {"out.am", "--key", "abcde"}, &status);
        EXPECT_EQ(status, 0);
        // The expected order is by byte value, upper case before lower: "Top.txt" precedes "res",
        // and "Game" precedes "big.txt".
        EXPECT_EQ(listing, "3 Top.txt\n6 res/Game/Stage0.txt\n" + std::to_string(readFileBytes("tree/res/big.txt").size()) +
                               " res/big.txt\n0 res/empty.bin\n");
        // Lookup ignores case, and the next one uses a backslash as separator, yet both must find
        // the stored member.
        EXPECT_EQ(runCapturingStdout(toolCat, {"out.am", "RES/game/stage0.TXT", "--key", "abcde"}, &status), "0,0,1\n");
        EXPECT_EQ(status, 0);
        EXPECT_EQ(runCapturingStdout(toolCat, {"out.am", "res\\big.txt", "--key", "abcde"}, &status),
                  readFileBytes("tree/res/big.txt"));
        ASSERT_EQ(run(toolUnpack, {"out.am", "copy", "--key", "abcde"}), 0);
        EXPECT_EQ(system("diff -r tree copy"), 0);
        // Without this, files from the first mode could hide ones the second fails to unpack.
        EXPECT_EQ(system("rm -rf copy"), 0);
    }
    // The same tree packs to the same bytes.
    ASSERT_EQ(run(toolPack, {"tree", "a.am"}), 0);
    ASSERT_EQ(run(toolPack, {"tree", "b.am"}), 0);
    EXPECT_EQ(readFileBytes("a.am"), readFileBytes("b.am"));
}

TEST(ArchiveTool, AnArchiveInsideItsOwnTreeIsLeftOut) {
    ScratchDirectory scratch("toolself");
    makeTree();
    ASSERT_EQ(run(toolPack, {"tree", "tree/self.am"}), 0);
    std::string first = readFileBytes("tree/self.am");
    // The archive from the first run now lies inside the tree, so packing it in would change the
    // bytes.
    ASSERT_EQ(run(toolPack, {"tree", "tree/self.am"}), 0);
    EXPECT_EQ(readFileBytes("tree/self.am"), first);
    int status = -1;
    std::string listing = runCapturingStdout(toolList, {"tree/self.am"}, &status);
    EXPECT_EQ(listing.find("self.am"), std::string::npos);
}

TEST(ArchiveTool, BadInputFailsWithAStatus) {
    ScratchDirectory scratch("toolbad");
    makeTree();
    writeFile("notarchive.am", "this is not an archive at all, not even close");
    ASSERT_EQ(run(toolPack, {"tree", "good.am"}), 0);
    int status = 0;
    EXPECT_EQ(run(toolPack, {"missing-dir", "x.am"}), 1);
    EXPECT_EQ(run(toolPack, {"tree"}), 2);
    EXPECT_EQ(run(toolPack, {"tree", "x.am", "--bogus"}), 2);
    EXPECT_EQ(run(toolPack, {"tree", "x.am", "--key"}), 2);
    EXPECT_EQ(run(toolList, {"notarchive.am"}), 1);
    EXPECT_EQ(run(toolList, {"no-such-file.am"}), 1);
    EXPECT_EQ(run(toolList, {"good.am", "--key", "wrong"}), 1);
    runCapturingStdout(toolCat, {"good.am", "res/none.txt"}, &status);
    EXPECT_EQ(status, 1);
    runCapturingStdout(toolCat, {"good.am", "res"}, &status);  // a directory
    EXPECT_EQ(status, 1);
    EXPECT_EQ(run(toolUnpack, {"notarchive.am", "out"}), 1);
    // The two names differ only in case, so this needs a file system that keeps them as separate
    // files.
    writeFile("case/readme.txt", "a");
    writeFile("case/README.txt", "b");
    EXPECT_EQ(run(toolPack, {"case", "case.am"}), 1);  // a lookup could not tell them apart
}

TEST(ArchiveTool, UnpackRefusesPathsLeavingTheDirectory) {
    ScratchDirectory scratch("toolescape");
    std::string error;
    ArchiveWriteOptions options;
    options.keyString = "k";
    ASSERT_TRUE(packFiles({{"../escaped.txt", "x", false}}, "evil.am", options, &error)) << error;
    EXPECT_EQ(run(toolUnpack, {"evil.am", "out", "--key", "k"}), 1);
    // From "out", the member name "../escaped.txt" would land here in the scratch directory.
    EXPECT_EQ(readFileBytes("escaped.txt"), "<missing>");
}
}  // namespace
