// Resource files kept in memory (resources/kept_files.h): a kept archive or
// directory reads back the same after the files are gone from the disk, by
// any spelling; sealed, a file that was not kept does not open even though
// it is on the disk, and unsealed it does; keeping refuses what it cannot
// read, and a shutdown forgets what was kept.
#include "resources/kept_files.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <map>
#include <string>

#include "build_config.h"
#include "kit/kit.h"
#include "resources/archive_writer.h"
#include "resources/resource_layer.h"
#include "tests/resources/archive_test_util.h"

namespace {
class KeptFiles : public ::testing::Test {
protected:
    void SetUp() override { resourceLayerShutdown(); }
    void TearDown() override { resourceLayerShutdown(); }
};

std::string noise(size_t size, uint32_t seed) {
    std::string s(size, '\0');
    for (char& c : s) {
        seed = seed * 1664525u + 1013904223u;
        c = static_cast<char>(seed >> 24);
    }
    return s;
}

const std::map<std::string, std::string>& tree() {
    static const std::map<std::string, std::string> files = {
        {"res/game/stage0.txt", "stage zero\n"},
        {"res/game/Stage1.TXT", std::string(40000, 's') + noise(3000, 1)},
        {"res/pic/title.png", noise(70000, 2)},
        {"res/empty.txt", ""},
    };
    return files;
}

// Every file of the tree read through the layer, and the layer's reading
// of a seek into the middle of the largest one.
void expectTreeReads(const std::string& root) {
    for (const auto& [path, data] : tree()) {
        const std::string spelling = root + "/data/" + path;
        EXPECT_EQ(readResource(spelling.c_str()), data) << spelling;
    }
    const int32_t s = OpenStream((root + "/DATA/RES/PIC/TITLE.PNG").c_str());
    ASSERT_NE(s, 0);
    EXPECT_EQ(StreamSize(s), 70000);
    EXPECT_EQ(StreamSeek(s, 1000, 0), 1000);
    char bytes[16];
    EXPECT_EQ(ReadStream(bytes, 16, s), 16);
    EXPECT_EQ(std::string(bytes, 16), tree().at("res/pic/title.png").substr(1000, 16));
    CloseStream(s);
}

TEST_F(KeptFiles, AKeptDataSetReadsTheSameWhenItsFilesAreGone) {
    // The same tree as a packed archive (compressed, and stored) and as a
    // plain directory.
    struct Case {
        const char* name;
        bool archive, store;
    };
    for (const Case c : {Case{"compressed archive", true, false}, Case{"stored archive", true, true},
                         Case{"plain directory", false, false}}) {
        SCOPED_TRACE(c.name);
        resourceLayerShutdown();
        ScratchDirectory scratch(std::string("kept_") + (c.archive ? c.store ? "stored" : "packed" : "plain"));
        for (const auto& [path, data] : tree()) writeFile("src/" + path, data);
        mkdir("game", 0755);
        mkdir("game/data", 0755);
        if (c.archive) {
            ArchiveWriteOptions options;
            options.keyString = TORVANE_ARCHIVE_KEY;
            options.store = c.store;
            std::string error;
            ASSERT_TRUE(packDirectory("src/res", "game/data/res.am", options, &error)) << error;
            SetUseResourceArchives(1);
            SetArchiveExtension("am");
            SetArchiveKey(TORVANE_ARCHIVE_KEY);
        } else {
            ASSERT_EQ(0, std::rename("src/res", "game/data/res"));
        }
        std::string error;
        ASSERT_TRUE(keepResourceFiles(c.archive ? "game/data/res.am" : "game/data/res", error)) << error;
        EXPECT_EQ(keptResourceBytes(),
                  c.archive ? uint64_t(readFileBytes("game/data/res.am").size()) : uint64_t(40000 + 3000 + 11 + 70000));
        ASSERT_EQ(0, std::system("rm -rf game"));
        const std::string root = scratch.path() + "/game";
        expectTreeReads(root);
        // Relative to the resource root, in another case.
        ASSERT_EQ(0, SetResourceRoot(root.c_str()));
        EXPECT_EQ(readResource("Data/Res/Game/STAGE0.txt"), "stage zero\n");
        EXPECT_EQ(readResource("data/res/game/missing.txt"), "<fail>");
        SetResourceRoot(nullptr);
    }
}

TEST_F(KeptFiles, SealedOnlyKeptFilesOpen) {
    ScratchDirectory scratch("sealed");
    writeFile("kept/a.txt", "kept a");
    writeFile("other/b.txt", "on disk b");
    std::string error;
    ASSERT_TRUE(keepResourceFiles("kept", error)) << error;
    writeFile("kept/c.txt", "written after keeping");
    const struct {
        const char* path;
        const char* unsealed;
        const char* sealed;
    } cases[] = {
        {"kept/a.txt", "kept a", "kept a"},        {"KEPT/A.TXT", "kept a", "kept a"},
        {"other/b.txt", "on disk b", "<fail>"},    {"kept/c.txt", "written after keeping", "<fail>"},
        {"other/missing.txt", "<fail>", "<fail>"},
    };
    for (bool seal : {false, true, false}) {
        sealResourceFiles(seal);
        EXPECT_EQ(resourceFilesSealed(), seal);
        for (const auto& c : cases) EXPECT_EQ(readResource(c.path), seal ? c.sealed : c.unsealed) << c.path << seal;
    }
    // Sealed, an archive that was not kept is not opened either.
    ArchiveWriteOptions options;
    ASSERT_TRUE(packFiles({{"x.txt", "in the archive"}}, "packed.am", options, &error)) << error;
    SetUseResourceArchives(1);
    SetArchiveExtension("am");
    EXPECT_EQ(readResource("packed/x.txt"), "in the archive");
    resourceLayerShutdown();
    SetUseResourceArchives(1);
    SetArchiveExtension("am");
    sealResourceFiles(true);
    EXPECT_EQ(readResource("packed/x.txt"), "<fail>");
}

TEST_F(KeptFiles, KeepingRefusesWhatItCannotReadAndAShutdownForgets) {
    ScratchDirectory scratch("refused");
    std::string error;
    EXPECT_FALSE(keepResourceFiles("no/such/dir", error));
    EXPECT_NE(error.find("no/such/dir: not found"), std::string::npos) << error;
    writeFile("dir/a.txt", "a");
    // A link to nothing: keeping the directory would leave out a file.
    ASSERT_EQ(0, symlink("nowhere.txt", "dir/dangling.txt"));
    error.clear();
    EXPECT_FALSE(keepResourceFiles("dir", error));
    EXPECT_NE(error.find("/dir/dangling.txt: not found"), std::string::npos) << error;
    EXPECT_EQ(keptResourceBytes(), 0u) << "nothing of a refused directory is kept";
    ASSERT_EQ(0, std::remove("dir/dangling.txt"));
    ASSERT_TRUE(keepResourceFiles("dir", error)) << error;
    EXPECT_EQ(keptResourceBytes(), 1u);
    sealResourceFiles(true);
    EXPECT_EQ(readResource("dir/a.txt"), "a");
    resourceLayerShutdown();
    EXPECT_EQ(keptResourceBytes(), 0u);
    EXPECT_FALSE(resourceFilesSealed());
    ASSERT_EQ(0, std::remove("dir/a.txt"));
    EXPECT_EQ(readResource("dir/a.txt"), "<fail>");
}
}  // namespace
