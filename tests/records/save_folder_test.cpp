// The save folder: "data/sd/<name>" goes to the chosen folder, names that
// would leave it open nothing, and the protected files and the score table
// really land there.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdint>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <string>

#include "kit/kit.h"
#include "kit/kit_headless.h"
#include "records/protected_file.h"
#include "records/save_folder.h"
#include "records/scores.h"

namespace {

class SaveFolder : public ::testing::Test {
  protected:
    void SetUp() override {
        std::filesystem::remove_all("saves");
        std::filesystem::remove_all("data");
        HeadlessReset();
        InitKit();
        saveFormatVersion = 3;
    }
    void TearDown() override {
        setSaveFolder(nullptr);
        ShutdownKit();
    }
    std::string folder = std::filesystem::absolute("saves").string();
};

TEST_F(SaveFolder, NamesMapIntoTheFolder) {
    setSaveFolder(folder.c_str());
    const struct {
        const char* name;
        std::string onDisk;
    } cases[] = {
        {"data/sd/sd.am", folder + "/sd.am"},
        {"data/sd/r2024_01_02_03_04_05.am", folder + "/r2024_01_02_03_04_05.am"},
        {"data/sd/../../etc/passwd", ""},
        {"data/sd/sub/x.am", ""},
        {"data/sd/..", ""},
        {"data/sd/.", ""},
        {"data/sd/", ""},
        {"/tmp/sent-replay.am", "/tmp/sent-replay.am"},  // a tool's own file
        {"other.am", "other.am"},
    };
    for (const auto& c : cases) EXPECT_EQ(saveFileOnDisk(c.name), c.onDisk) << c.name;
    setSaveFolder(nullptr);
    EXPECT_EQ(saveFileOnDisk("data/sd/sd.am"), "data/sd/sd.am");
    EXPECT_EQ(saveFileOnDisk("data/sd/../x"), "");
}

// Shareable files go into "shared/" in the save folder, under a plain name
// only; writing one leaves no temporary and replaces a file of that name.
TEST_F(SaveFolder, SharedFilesGoIntoTheirOwnFolder) {
    const struct {
        const char* name;
        std::string chosen, plain;  // with a save folder chosen, and without
    } cases[] = {
        {"2026_12_16_05_03_59-2190.tvr", folder + "/shared/2026_12_16_05_03_59-2190.tvr",
         "data/sd/shared/2026_12_16_05_03_59-2190.tvr"},
        {"../x.tvr", "", ""},
        {"a/b.tvr", "", ""},
        {"..", "", ""},
        {"", "", ""},
    };
    for (const auto& c : cases) {
        setSaveFolder(folder.c_str());
        EXPECT_EQ(sharedFileOnDisk(c.name), c.chosen) << c.name;
        setSaveFolder(nullptr);
        EXPECT_EQ(sharedFileOnDisk(c.name), c.plain) << c.name;
    }
    EXPECT_EQ(absolutePath("/a/b"), "/a/b");
    EXPECT_EQ(absolutePath("data/sd/x"), (std::filesystem::current_path() / "data/sd/x").string());

    setSaveFolder(folder.c_str());
    const std::string path = sharedFileOnDisk("one.tvr");
    const uint8_t bytes[3] = {7, 8, 9};
    int reason = -1;
    ASSERT_TRUE(writeFileWhole(path.c_str(), bytes, 3, reason)) << reason;
    ASSERT_TRUE(writeFileWhole(path.c_str(), bytes, 2, reason)) << reason;
    EXPECT_EQ(std::filesystem::file_size(path), 2u);
    EXPECT_FALSE(std::filesystem::exists(path + ".tmp"));
    // A folder that cannot hold it: a file stands where the folder would be.
    setSaveFolder(nullptr);
    std::filesystem::create_directories("data/sd");
    { std::ofstream("data/sd/shared") << "in the way"; }
    const std::string blocked = sharedFileOnDisk("two.tvr");
    EXPECT_FALSE(writeFileWhole(blocked.c_str(), bytes, 3, reason));
    EXPECT_EQ(reason, ENOTDIR);
    EXPECT_EQ(std::filesystem::file_size("data/sd/shared"), 10u) << "what stood there stays";
}

TEST_F(SaveFolder, ProtectedFilesAndScoresLandThere) {
    setSaveFolder(folder.c_str());
    const uint8_t payload[4] = {1, 2, 3, 4};
    ASSERT_TRUE(saveProtectedFile("data/sd/cfg.am", payload, 4));
    EXPECT_TRUE(std::filesystem::exists(folder + "/cfg.am"));
    EXPECT_FALSE(std::filesystem::exists("data/sd/cfg.am"));
    uint8_t back[4] = {};
    ASSERT_TRUE(tryReadProtectedFile("data/sd/cfg.am", back, 4));
    EXPECT_EQ(back[3], 4);
    EXPECT_FALSE(saveProtectedFile("data/sd/../escape.am", payload, 4));
    EXPECT_FALSE(std::filesystem::exists("escape.am"));
    EXPECT_FALSE(std::filesystem::exists(folder + "/../escape.am"));

    ASSERT_TRUE(saveScoreTable());
    EXPECT_TRUE(std::filesystem::exists(folder + "/sd.am"));
    EXPECT_FALSE(std::filesystem::exists("data"));
}

}  // namespace
