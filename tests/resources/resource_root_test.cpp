// The resource root: relative resource paths are read from it wherever the
// current directory is, plain files and resource archives alike.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "kit/kit.h"
#include "kit/kit_headless.h"
#include "resources/archive_writer.h"

namespace {

std::string readResource(const char* path) {
    int32_t stream = OpenStream(path);
    if (stream == 0) return "<none>";
    char buffer[64] = {};
    int32_t n = ReadStream(buffer, sizeof buffer - 1, stream);
    CloseStream(stream);
    return std::string(buffer, n > 0 ? n : 0);
}

TEST(ResourceRoot, RelativePathsStartThere) {
    namespace fs = std::filesystem;
    // The trees are made in the working directory itself, so remains of an earlier run must go
    // first.
    fs::remove_all("root");
    fs::remove_all("elsewhere");
    fs::create_directories("root/game/data/res/title");
    fs::create_directories("elsewhere/data/res/title");
    std::ofstream("root/game/data/res/title/a.txt") << "from the root";
    std::ofstream("elsewhere/data/res/title/a.txt") << "from the working directory";
    fs::create_directories("root/packed/data");
    ArchiveWriteOptions options;
    options.keyString = "TestKey1";
    std::string error;
    ASSERT_TRUE(packFiles({{"title/b.txt", "packed under the root"}},
                          fs::absolute("root/packed/data/res.am").c_str(), options, &error))
        << error;
    // These must be made absolute before the chdir below, or they would resolve under "elsewhere".
    std::string root = fs::absolute("root/game").string();
    std::string packed = fs::absolute("root/packed").string();
    std::string before = fs::current_path().string();
    ASSERT_EQ(0, chdir("elsewhere"));

    HeadlessReset();
    SetUseResourceArchives(1);
    InitKit();
    EXPECT_EQ(readResource("data/res/title/a.txt"), "from the working directory");
    ASSERT_EQ(0, SetResourceRoot(root.c_str()));
    EXPECT_EQ(readResource("data/res/title/a.txt"), "from the root");
    EXPECT_EQ(readResource("data/res/TITLE/A.TXT"), "from the root");  // names match in any case

    // The packed form: data/res.am under the root stands for data/res/.
    SetArchiveExtension("am");
    SetArchiveKey("TestKey1");
    ASSERT_EQ(0, SetResourceRoot(packed.c_str()));
    EXPECT_EQ(readResource("data/res/title/b.txt"), "packed under the root");
    // This file exists in both plain trees but not here, so a fallback to either would show.
    EXPECT_EQ(readResource("data/res/title/a.txt"), "<none>");
    ShutdownKit();
    // The root and the working directory are process-wide, so both are put back for later tests.
    SetResourceRoot(nullptr);
    ASSERT_EQ(0, chdir(before.c_str()));
}

}  // namespace
