// Refused starts: each failure prints one line naming the problem, the path
// and what to do, ends with its own status, and leaves the files it found
// exactly as they were. A second copy still ends quietly with status 0.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "kit/kit.h"
#include "kit/kit_headless.h"
#include "records/protected_file.h"
#include "spine/frame_service.h"
#include "shell/start_failure.h"
#include "shell/startup.h"
#include "tests/support/test_media.h"

namespace fs = std::filesystem;

namespace {
// A file that cannot be opened reads as an empty text, so a caller who needs to know that it
// exists has to ask separately.
std::string readAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void writeAll(const std::string& path, const std::string& bytes) {
    fs::create_directories(fs::path(path).parent_path());
    // The unnamed stream is closed at the end of this statement, so the bytes are in the file
    // before the next step reads it.
    std::ofstream(path, std::ios::binary) << bytes;
}

// The format version is a global, set here each time so that the marker value does not hang on
// which test ran before.
int32_t goodMarker() {
    saveFormatVersion = 3;
    return dataMarkerValue();
}

// A protected file with one payload byte flipped.
void writeDamagedSave(const char* path, int32_t n) {
    saveFormatVersion = 3;
    std::vector<uint8_t> payload(static_cast<size_t>(n), 7);
    // A failed ASSERT here leaves only this helper; the case that called it goes on.
    ASSERT_TRUE(saveProtectedFile(path, payload.data(), n));
    std::string bytes = readAll(path);
    // The exclusive or changes one bit whatever the byte was and keeps the file's length, so the
    // save is wrong in its content and not in its size.
    bytes[2] ^= 0x10;
    writeAll(path, bytes);
}

// Runs a case in a directory of its own, so no case sees another's files.
class InCaseDirectory {
  public:
    explicit InCaseDirectory(const std::string& name) {
        char cwd[4096];
        // Stored as an absolute path, because a relative one would mean another place after the
        // chdir below.
        if (getcwd(cwd, sizeof cwd)) home_ = cwd;
        // Clears what an earlier run left, so the case starts in an empty directory.
        fs::remove_all("cases/" + name);
        fs::create_directories("cases/" + name);
        // The ASSERT macros return from the function and cannot be used in a constructor;
        // ADD_FAILURE records the failure and carries on.
        if (chdir(("cases/" + name).c_str()) != 0) ADD_FAILURE() << name;
    }
    // Going back matters for the next case as well: its "cases/" path is relative and would
    // otherwise be made inside this one.
    ~InCaseDirectory() {
        if (chdir(home_.c_str()) != 0) ADD_FAILURE() << home_;
    }

  private:
    std::string home_;
};

struct FailureCase {
    const char* name;
    std::function<void()> setUp;
    int status;
    const char* message;  // a regular expression over the whole of stderr
    const char* keptFile;  // a file the game must leave as it was, or null
};

// One line, beginning with the common opening.
std::string oneLine(const std::string& inner) {
    // The anchors and the [^\n] classes allow exactly one line that ends in a newline. A second
    // line on stderr, or the expected words spread over two lines, fails the match.
    return "^Torvane cannot start: [^\n]*" + inner + "[^\n]*\n$";
}
}  // namespace

TEST(StartFailure, EveryRefusedStartSaysWhatAndWhereAndEndsWithItsStatus) {
    // The status tells the kind of failure: 2 no window, 3 data missing, 4 data damaged or of
    // another version, 5 a save file that cannot be used, 6 no save folder. With nothing there the
    // message names data/res.am, but once a data/res folder exists it names the marker inside it.
    const FailureCase cases[] = {
        {"no data set", [] {}, 3, "data set is missing: /[^\n]*/data/res.am", nullptr},
        {"res folder without marker", [] { fs::create_directories("data/res/game"); }, 3,
         "data set is missing: /[^\n]*/data/res/velto.vlt", nullptr},
        {"wrong marker", [] { ASSERT_TRUE(writeMarker(goodMarker() + 1)); }, 4,
         "data/res/velto.vlt is damaged or belongs to another version[^\n]*Reinstall", "data/res/velto.vlt"},
        {"short marker", [] { writeAll("data/res/velto.vlt", "ab"); }, 4, "another version of the game",
         "data/res/velto.vlt"},
        {"damaged archive", [] { writeAll("data/res.am", std::string(300, '\x5a')); }, 4,
         "data/res.am is damaged or belongs to another version", "data/res.am"},
        {"damaged score table",
         [] {
             // The good marker gets the start past the check of the data set, so that it reaches
             // the score table. Without it the case would end with status 3.
             ASSERT_TRUE(writeMarker(goodMarker()));
             writeDamagedSave("data/sd/sd.am", 140);
         },
         5, "score table /[^\n]*/data/sd/sd.am cannot be used[^\n]*Move it away[^\n]*empty score table",
         "data/sd/sd.am"},
        {"short score table",
         [] {
             ASSERT_TRUE(writeMarker(goodMarker()));
             writeAll("data/sd/sd.am", "not a save");
         },
         5, "data/sd/sd.am cannot be used \\(it fails its check\\)", "data/sd/sd.am"},
        {"damaged configuration",
         [] {
             ASSERT_TRUE(writeMarker(goodMarker()));
             writeDamagedSave("data/sd/cfg.am", 8);
         },
         5, "configuration /[^\n]*/data/sd/cfg.am cannot be used[^\n]*default joypad buttons", "data/sd/cfg.am"},
        {"file where the save folder goes",
         [] {
             ASSERT_TRUE(writeMarker(goodMarker()));
             // A plain file takes the name that the folder needs. It is also the kept file, so the
             // start may not delete it to make room.
             writeAll("data/sd", "in the way");
         },
         6, "save folder /[^\n]*/data/sd cannot be created \\(a file of that name is in the way\\)", "data/sd"},
        {"no display",
         [] {
             ASSERT_TRUE(writeMarker(goodMarker()));
             // Set in the test's own process; the child process in which initGame runs gets this
             // state too.
             HeadlessFailNextInit(KitInitNoDisplay);
         },
         2, "no window could be opened \\(no display \\(headless test\\)\\)[^\n]*desktop session", nullptr},
    };
    for (const FailureCase& c : cases) {
        SCOPED_TRACE(c.name);
        InCaseDirectory in(c.name);
        HeadlessReset();
        resetFrameService();
        c.setUp();
        // Read before the start, to be compared with what is there afterwards.
        std::string before = c.keptFile ? readAll(c.keptFile) : "";
        // initGame ends the process, so it runs in a child. The child works in the same directory,
        // and whatever it does to the files can be seen by the checks below.
        EXPECT_EXIT(initGame(1.0f), ::testing::ExitedWithCode(c.status), oneLine(c.message));
        if (c.keptFile) {
            EXPECT_EQ(readAll(c.keptFile), before);
            EXPECT_TRUE(fs::is_regular_file(c.keptFile));
        }
        // A refused start may not leave a score table under its temporary name either.
        EXPECT_FALSE(fs::exists("data/sd/sd.am.tmp"));
        // initGame ran in the child, so a failure that setUp asked for has not been used up in
        // this process. The reset stands between it and the next case.
        HeadlessReset();
    }
}

TEST(StartFailure, ASecondCopyEndsQuietlyWithStatusZero) {
    InCaseDirectory in("second copy");
    HeadlessReset();
    ASSERT_TRUE(writeMarker(goodMarker()));
    HeadlessFailNextInit(KitInitAnotherCopy);
    // The pattern matches only an empty stderr: unlike the refused starts, this one says nothing.
    EXPECT_EXIT(initGame(1.0f), ::testing::ExitedWithCode(0), "^$");
    HeadlessReset();
}

TEST(StartFailure, AMissingSaveFolderIsCreatedAndTheGameStarts) {
    InCaseDirectory in("fresh");
    HeadlessReset();
    resetFrameService();
    ASSERT_TRUE(writeMarker(goodMarker()));
    // Makes sure that the folder found after the start was made by initGame.
    ASSERT_FALSE(fs::exists("data/sd"));
    // Called without EXPECT_EXIT because it has to return here; the kit then runs in this process
    // and has to be shut down below.
    initGame(1.0f);
    EXPECT_TRUE(fs::is_directory("data/sd"));
    ShutdownKit();
    HeadlessReset();
}
