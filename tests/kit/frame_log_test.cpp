// The frame log: a line per presented frame in order, with what was loaded
// and noted since the frame before; notes kept on one line; memory lines;
// nothing written while it is closed.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "kit/kit.h"
#include "kit/kit_headless.h"
#include "tests/support/test_media.h"

namespace {
// Drives the kit by opening the log, presenting frames, adding notes and closing it, then reads
// the file back from disk and checks its text. The fixture gives each test a reset, initialised
// kit and shuts it down afterwards. Two tests write the same frames.log, so their exact counts
// need opening to start the file afresh. The log is closed, directly or through ShutdownKit,
// before linesOf reads it, because the closing lines are checked too.
std::vector<std::string> linesOf(const char* path) {
    std::ifstream in(path);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// Searching backwards from position 0 can match only at the start, so the rest of a long line is
// not scanned.
bool startsWith(const std::string& s, const std::string& prefix) { return s.rfind(prefix, 0) == 0; }

class FrameLog : public ::testing::Test {
protected:
    // A failed ASSERT here skips the test body, but TearDown still runs.
    void SetUp() override {
        ASSERT_TRUE(writeSolidPng("solid.png", 8, 8, 0x336699));
        HeadlessReset();
        ASSERT_EQ(InitKit(), 0);
    }
    void TearDown() override { ShutdownKit(); }
};

TEST_F(FrameLog, EachPresentedFrameHasALineWithWhatHappenedBeforeIt) {
    ASSERT_EQ(OpenFrameLog("frames.log"), 0);
    PresentFrame();
    NoteFrameEvent("stage 2");
    ASSERT_NE(LoadImageFile("solid.png"), -1);
    // A newline or a bar would break the one-line, bar-separated format, so each becomes a space:
    // the bar and its two neighbours come out as three spaces.
    NoteFrameEvent("two\nlines | and a bar");
    PresentFrame();
    PresentFrame();
    ASSERT_EQ(CloseFrameLog(), 0);

    const std::vector<std::string> lines = linesOf("frames.log");
    // One # line, the start line, three frames, then memory and end. ASSERT stops the test before
    // the fixed indexes below could run past the vector.
    ASSERT_EQ(lines.size(), 7u);
    EXPECT_TRUE(startsWith(lines[0], "#"));
    EXPECT_TRUE(startsWith(lines[1], "start "));
    long long previous = std::stoll(lines[1].substr(6));
    for (int i = 0; i < 3; ++i) {
        std::istringstream fields(lines[2 + i]);
        std::string kind, work, sleep;
        unsigned number = 0;
        long long at = 0;
        fields >> kind >> number >> at >> work >> sleep;
        EXPECT_EQ(kind, "frame");
        EXPECT_EQ(number, static_cast<unsigned>(i + 1));
        EXPECT_GE(at, previous) << "monotonic";
        EXPECT_TRUE(startsWith(work, "work=") && startsWith(sleep, "sleep=")) << lines[2 + i];
        previous = at;
    }
    EXPECT_EQ(lines[2].find(" | "), std::string::npos) << "nothing happened before the first frame";
    const std::string& second = lines[3];
    EXPECT_NE(second.find(" | note stage 2 | load picture solid.png "), std::string::npos) << second;
    EXPECT_NE(second.find(" | note two lines   and a bar"), std::string::npos) << second;
    EXPECT_EQ(lines[4].find(" | "), std::string::npos) << "events go on one frame only";
    // Three frames are too few for a periodic memory line, so this one comes from the close.
    EXPECT_TRUE(startsWith(lines[5], "memory ")) << lines[5];
    EXPECT_NE(lines[5].find(" pictures=0 "), std::string::npos) << "an 8x8 picture is under a kilobyte";
    EXPECT_EQ(lines[6].substr(0, 4), "end ");
    EXPECT_NE(lines[6].find("frames=3"), std::string::npos);
}

TEST_F(FrameLog, AMemoryLineEveryHundredFramesAndNothingOnceClosed) {
    ASSERT_EQ(OpenFrameLog("frames.log"), 0);
    for (int i = 0; i < 250; ++i) PresentFrame();
    ShutdownKit();  // closes the log
    ASSERT_EQ(InitKit(), 0);
    // If this frame were still logged, the count below would be 251.
    PresentFrame();
    NoteFrameEvent("ignored");
    int frames = 0, memory = 0;
    for (const std::string& line : linesOf("frames.log")) {
        frames += startsWith(line, "frame ");
        memory += startsWith(line, "memory ");
        if (startsWith(line, "memory ")) {
            EXPECT_NE(line.find(" rss="), std::string::npos);
            EXPECT_NE(line.find(" peak="), std::string::npos);
        }
    }
    EXPECT_EQ(frames, 250);
    EXPECT_EQ(memory, 3);  // frames 100 and 200, and the close
}

TEST_F(FrameLog, AFileThatCannotBeWrittenIsRefused) {
    EXPECT_EQ(OpenFrameLog("no/such/folder/frames.log"), -1);
    EXPECT_EQ(OpenFrameLog(""), -1);
    EXPECT_EQ(NoteFrameEvent("nothing open"), 0);
    EXPECT_EQ(PresentFrame(), 0);
}
}  // namespace
