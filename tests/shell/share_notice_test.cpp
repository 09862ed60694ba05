// The path of a saved shareable file, wrapped into the notice's lines of
// character cells: no line is longer than the panel, the file's name always
// shows, a path breaks after a '/' where it can, and a path too long loses
// its beginning, marked "...".
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "shell/share_notice.h"
#include "shell/share_saving.h"

namespace {
using Lines = std::vector<std::string>;

TEST(ShareNotice, PathsWrapIntoTheirLines) {
    const struct {
        std::string path;
        size_t width, lines;
        Lines out;
    } cases[] = {
        {"short/path.tvr", 20, 3, {"short/path.tvr"}},
        {"abc/defgh/ijklmnop.t", 10, 3, {"abc/defgh/", "ijklmnop.t"}},
        {"abcdefghijklmnopqrst", 10, 3, {"abcdefghij", "klmnopqrst"}},  // no '/' to break at
        {"abc/defgh/ijklmnop.t", 10, 1, {"...lmnop.t"}},
        {"/a/\xc3\xbc/b.tvr", 20, 3, {"/a/" "??" "/b.tvr"}},
        {"", 20, 3, {}},
    };
    for (const auto& c : cases) EXPECT_EQ(wrapPathText(c.path, c.width, c.lines), c.out) << c.path;
}

TEST(ShareNotice, LongPathsKeepTheirEndAndTheirWidth) {
    const std::string name = "2026_12_16_05_03_59-2190.tvr";
    const std::string paths[] = {
        "/home/player/.local/share/torvane/shared/" + name,
        "/srv/games/a-rather-long-folder-name-that-goes-on-and-on/and-on-and-on/torvane/data/sd/shared/" + name,
        std::string(300, 'x') + "/" + name,
    };
    for (const std::string& path : paths) {
        const Lines lines = wrapPathText(path, 56, 3);
        ASSERT_FALSE(lines.empty());
        EXPECT_LE(lines.size(), 3u);
        std::string joined;
        for (const std::string& line : lines) {
            EXPECT_LE(line.size(), 56u) << line;
            joined += line;
        }
        EXPECT_EQ(joined.substr(joined.size() - name.size()), name) << "the name shows whole";
        if (joined == path) continue;
        ASSERT_EQ(joined.substr(0, 3), "...") << path;
        EXPECT_EQ(path.substr(path.size() - (joined.size() - 3)), joined.substr(3));
    }
}

TEST(ShareNotice, FileNamesHoldDateScoreAndPracticeStageOnly) {
    EXPECT_EQ(sharedFileName("2026_12_16_05_03_59", 2190, -1), "2026_12_16_05_03_59-2190.tvr");
    EXPECT_EQ(sharedFileName("2026_12_16_05_03_59", 840, 3), "2026_12_16_05_03_59-840-practice3.tvr");
    EXPECT_EQ(sharedFileName("../../etc/passwd", 1, -1), "0000_00_00_00_00_00-1.tvr");
}
}  // namespace
