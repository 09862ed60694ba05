// The board's verification sandbox (board/sandbox.h) on the whole-game
// data set: the whole game verifies in it with its known line; tampered
// files get verify's reasons, another data set "not served", garbage the
// reader's reason; a child that opens a file or a socket, execs, forks,
// crashes, loops or allocates without bound is stopped, the worker is told
// why and lives on (no child, no descriptor left behind). Also the data
// sets' own refusals.
#include "board/sandbox.h"

#include <dirent.h>
#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "board/data_sets.h"
#include "gameplay/state_checks.h"
#include "kit/kit.h"
#include "records/protected_file.h"
#include "records/replay.h"
#include "records/share_file.h"
#include "shell/shared_replays.h"
#include "spine/input.h"
#include "tests/support/whole_game_expected.h"

namespace {
namespace fs = std::filesystem;

// The game directory the whole_game_data fixture fills.
std::string wholeGameDir() {
    // An unset variable gives an empty string, which the suite's set-up takes as a reason to stop
    // early and SetUp then reports.
    const char* dir = std::getenv("WHOLE_GAME_DIR");
    return dir ? dir : "";
}

// A small second data set: stage files of its own, so another digest.
const char kOtherDir[] = "other_game";

// The table replay's seed and records (its size gives the count).
bool readTableReplay(const std::string& path, int32_t& seed, std::vector<ReplayRecord>& records) {
    // Takes the payload length from the file size, reads the payload in one go and unpacks it.
    // False means the file is missing, has an impossible length or could not be read.
    struct stat info;
    if (stat(path.c_str(), &info) != 0) return false;
    const long long payload = static_cast<long long>(info.st_size) - kProtectedOverhead;
    // The payload is a 4 byte seed followed by 8 byte records. 20 bytes are the seed and two
    // records, and 21 bytes are refused.
    if (payload < 4 || (payload - 4) % 8 != 0) return false;
    std::vector<uint8_t> bytes(static_cast<size_t>(payload));
    if (!tryReadProtectedFile(path.c_str(), bytes.data(), static_cast<int32_t>(payload))) return false;
    // Puts four bytes together with the lowest first, so the result does not depend on the byte
    // order of the machine.
    auto le = [&](size_t at) {
        return uint32_t(bytes[at]) | uint32_t(bytes[at + 1]) << 8 | uint32_t(bytes[at + 2]) << 16 |
               uint32_t(bytes[at + 3]) << 24;
    };
    seed = static_cast<int32_t>(le(0));
    // Record k starts at byte 4 + 8 * k, its second half four bytes on: record 1 is read at 12 and
    // 16.
    records.resize(static_cast<size_t>((payload - 4) / 8));
    for (size_t k = 0; k < records.size(); ++k)
        records[k] = ReplayRecord{le(4 + 8 * k), static_cast<int32_t>(le(8 + 8 * k))};
    return true;
}

// Uses EXPECT because a function that returns a value cannot use ASSERT. After a failure the
// caller carries on with whatever bytes are there.
std::vector<uint8_t> encoded(const SharedReplay& replay) {
    std::vector<uint8_t> bytes;
    std::string reason;
    EXPECT_TRUE(encodeSharedReplay(replay, bytes, reason)) << reason;
    return bytes;
}

// Shorthand for a verification from a byte vector, with the default limits unless a test passes
// its own.
SandboxResult verify(const std::vector<uint8_t>& bytes, const SandboxLimits& limits = {}) {
    return verifyInSandbox(bytes.data(), bytes.size(), limits);
}

// Counts the entries in /proc/self/fd. The descriptor that opendir itself holds is counted as
// well, but equally each time, so two results can still be compared.
int openDescriptors() {
    int count = 0;
    DIR* dir = opendir("/proc/self/fd");
    if (!dir) return -1;
    while (dirent* d = readdir(dir))
        if (d->d_name[0] != '.') ++count;
    closedir(dir);
    return count;
}

// Keeps one shared replay of the whole game for the suite. It is static because the data sets can
// be loaded once per process and making the replay plays the whole game. Tests copy the shared
// replay before they change it. Each test also checks that it left no child and no descriptor
// behind.
class Sandbox : public ::testing::Test {
protected:
    static WholeGameExpected expected;
    static SharedReplay shared;
    static std::vector<uint8_t> file;
    static int32_t seed;
    static std::vector<ReplayRecord> records;

    // The order matters: the data sets must be loaded before the recorded game is played on them,
    // and the game must be played before its results can be encoded.
    static void SetUpTestSuite() {
        expected = wholeGameExpected();
        // Returns without a failure when something is missing. The file then stays empty, and
        // SetUp names the cause in each test.
        if (!expected.ok || wholeGameDir().empty() || !fs::exists(wholeGameDir() + "/data/res.am")) return;
        // A second data set: a plain directory with a stage file of its own.
        fs::create_directories(std::string(kOtherDir) + "/data/res/game");
        // The temporary stream closes at the end of this statement, so the text is on disk before
        // loadDataSets reads it.
        std::ofstream(std::string(kOtherDir) + "/data/res/game/stage0.txt") << "not the game's stage\n";
        std::string error;
        // The order of the directories is kept: the whole game is entry 0 and the small set is the
        // last, which the tests below rely on.
        ASSERT_TRUE(loadDataSets({wholeGameDir(), kOtherDir}, error)) << error;
        // The whole game made shareable here, on the data set just kept.
        ASSERT_TRUE(readTableReplay(expected.replay, seed, records)) << expected.replay;
        shared.name = "Careful Player";
        // 19 characters and the terminating zero.
        std::memcpy(shared.date, "2026_12_18_01_00_00", 20);
        std::string reason;
        // Fills the replay with what the game gave, such as frames, score, state checks and the
        // data set's digest, which the tests below compare with or alter.
        ASSERT_TRUE(shareRecordedGame(seed, records.data(), static_cast<int32_t>(records.size()), shared, reason))
            << reason;
        file = encoded(shared);
    }
    // Repeats the conditions of the suite's set-up one at a time, so a failing run says which one
    // was not met.
    void SetUp() override {
        ASSERT_TRUE(expected.ok) << expected.file;
        ASSERT_FALSE(wholeGameDir().empty()) << "WHOLE_GAME_DIR is set by ctest";
        ASSERT_TRUE(fs::exists(wholeGameDir() + "/data/res.am")) << "no packed data set in " << wholeGameDir();
        ASSERT_FALSE(file.empty());
        // Taken after the data sets are loaded, so descriptors they may hold belong to the
        // baseline.
        descriptors = openDescriptors();
    }
    void TearDown() override {
        // The worker lives on with nothing left behind: no child, no pipe.
        EXPECT_EQ(waitpid(-1, nullptr, WNOHANG), -1);
        // waitpid gives -1 with ECHILD when there is no child at all. A child still running would
        // give 0, and one that ended without being collected would give its pid. errno has to be
        // read before another call can change it.
        EXPECT_EQ(errno, ECHILD);
        EXPECT_EQ(openDescriptors(), descriptors);
    }
    int descriptors = 0;
};
// Static members declared in a class still need one definition each outside it.
WholeGameExpected Sandbox::expected;
SharedReplay Sandbox::shared;
std::vector<uint8_t> Sandbox::file;
int32_t Sandbox::seed = 0;
std::vector<ReplayRecord> Sandbox::records;

TEST_F(Sandbox, TheWholeGameVerifiesWithItsKnownLine) {
    // Twice, with the other data set current in between: each child picks
    // the replay's own.
    for (int round = 0; round < 2; ++round) {
        const SandboxResult r = verify(file);
        EXPECT_EQ(r.verdict, SandboxVerified) << r.line;
        EXPECT_EQ(r.line, "verified " + expected.line);
        EXPECT_EQ(r.frames, expected.frames);
        EXPECT_EQ(r.score, expected.score);
        EXPECT_EQ(r.stage, expected.stage);
        EXPECT_EQ(shareOutcomeName(r.outcome), expected.outcome);
        // -1 marks a game played from the start and not from a chosen stage, and 100 is the normal
        // speed in percent.
        EXPECT_EQ(r.startStage, -1);
        EXPECT_EQ(r.gameSpeed, 100);
        EXPECT_GT(r.millis, 0);
        // Makes the small data set current in the worker, so the second round passes only if the
        // child switches to the set named in the replay.
        useDataSet(servedDataSets().back());
    }
}

TEST_F(Sandbox, APracticeGameAndASlowerOneVerifyWithTheirMarks) {
    // The whole game's buttons played from the third stage on, and the whole
    // game marked as played at 80%.
    SharedReplay practice = shared;
    // Stages count from 0, so 2 is the third stage.
    practice.startStage = 2;
    std::string reason;
    // Plays the same buttons again from that stage, which gives the practice copy frames, score
    // and checks of its own. The slower copy below changes nothing but the speed mark and keeps
    // the results of the whole game.
    ASSERT_TRUE(shareRecordedGame(seed, records.data(), static_cast<int32_t>(records.size()), practice, reason))
        << reason;
    SharedReplay slower = shared;
    slower.gameSpeed = 80;
    for (const SharedReplay* game : {&practice, &slower}) {
        const SandboxResult r = verify(encoded(*game));
        EXPECT_EQ(r.verdict, SandboxVerified) << r.line;
        // The expected line is put together from what the replay itself claims, with its marks at
        // the end.
        EXPECT_EQ(r.line, "verified frames=" + std::to_string(game->frames) + " score=" + std::to_string(game->score) +
                              " stage=" + std::to_string(game->stage) + " outcome=" + shareOutcomeName(game->outcome) +
                              shareMarks(*game));
        EXPECT_EQ(r.startStage, game->startStage);
        EXPECT_EQ(r.gameSpeed, game->gameSpeed);
        EXPECT_EQ(r.frames, game->frames);
    }
    // Without this the test would also pass if the start stage were ignored, because the practice
    // game would then simply be the whole game again.
    EXPECT_NE(practice.frames, shared.frames);
}

TEST_F(Sandbox, TheDataSetsServedAreKeptWithTheirDigests) {
    const auto& sets = servedDataSets();
    ASSERT_EQ(sets.size(), 2u);
    // Directories are kept as absolute, normalised paths, so the expected path is brought to the
    // same form.
    EXPECT_EQ(sets[0].dir, fs::absolute(wholeGameDir()).lexically_normal().string());
    EXPECT_EQ(sets[1].dir, fs::absolute(kOtherDir).string());
    EXPECT_EQ(std::memcmp(sets[0].digest, shared.dataDigest, 32), 0);
    EXPECT_NE(sets[0].digestHex, sets[1].digestHex);
    // 32 bytes written as two hex digits each.
    EXPECT_EQ(sets[0].digestHex.size(), 64u);
    // Compares addresses: the search returns a pointer to the kept entry itself and not to a copy.
    EXPECT_EQ(findDataSet(shared.dataDigest), &sets[0]);
    EXPECT_EQ(findDataSet(sets[1].digest), &sets[1]);
    uint8_t none[32] = {};
    EXPECT_EQ(findDataSet(none), nullptr);
    std::string error;
    // A second load is refused even for a directory that is already served.
    EXPECT_FALSE(loadDataSets({wholeGameDir()}, error)) << "loaded once";
}

TEST_F(Sandbox, TamperedFilesGetVerifysReasons) {
    // Builds the line a raised score would claim, by replacing the digits after "score=". With a
    // score of 990, three characters are replaced by "1000", so the number may grow longer.
    std::string claimed = expected.line;
    claimed.replace(claimed.find("score=") + 6, std::to_string(shared.score).size(), std::to_string(shared.score + 10));
    std::string otherDigest;
    // "5a" 32 times is the hex form of the digest that the last case fills in with memset.
    for (int i = 0; i < 32; ++i) otherDigest += "5a";
    // A change to make in the replay and the verdict and line it must lead to. The lambdas capture
    // nothing, so they convert to plain function pointers.
    struct Case {
        const char* name;
        void (*change)(SharedReplay&);
        SandboxVerdict verdict;
        std::string line;  // the whole line, or its start when it ends in "..."
    };
    // A desync is reported at the first state check that does not match. A different seed already
    // shows at check 0, while one altered bit in check 3 leaves the three before it matching, so
    // its frame and stage are the ones reported.
    const Case cases[] = {
        {"the claimed score raised", [](SharedReplay& r) { r.score += 10; }, SandboxNotVerified,
         "not verified: claimed " + claimed + ", played " + expected.line},
        {"the seed changed", [](SharedReplay& r) { r.seed = (r.seed + 1) % 1000000000; }, SandboxNotVerified,
         "not verified: desync at frame " + std::to_string(shared.checks[0].frame) + ", stage " +
             std::to_string(shared.checks[0].stage)},
        {"a state check changed", [](SharedReplay& r) { r.checks[3].digest[0] ^= 1; }, SandboxNotVerified,
         "not verified: desync at frame " + std::to_string(shared.checks[3].frame) + ", stage " +
             std::to_string(shared.checks[3].stage)},
        {"buttons flipped halfway",
         [](SharedReplay& r) {
             // The lift flipped at a record from the middle on where the held
             // set still changes at it and at the next (a file never holds a
             // record that changes nothing).
             for (size_t k = r.records.size() / 2; k + 1 < r.records.size(); ++k) {
                 const int32_t flipped = r.records[k].bits ^ 0x10;
                 // The flipped value must differ from both neighbours. With 0x01 before it, a
                 // record of 0x11 would flip to 0x01 and change nothing, so the search moves on to
                 // the next record.
                 if (flipped != r.records[k - 1].bits && flipped != r.records[k + 1].bits) {
                     r.records[k].bits = flipped;
                     return;
                 }
             }
         },
         SandboxNotVerified, "not verified: desync at frame ..."},
        {"the rules version changed", [](SharedReplay& r) { r.rulesVersion = kRulesVersion + 1; }, SandboxOtherRules,
         "not verified: made for rules version " + std::to_string(kRulesVersion + 1) +
             ", this build plays rules version " + std::to_string(kRulesVersion)},
        {"made on a data set not served", [](SharedReplay& r) { std::memset(r.dataDigest, 0x5a, 32); },
         SandboxNotServed, "not verified: data set not served (" + otherDigest + ")"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case changes a fresh copy and encodes it again. The file therefore reads without
        // error, and the refusal comes from playing or comparing it and not from the reader.
        SharedReplay changed = shared;
        c.change(changed);
        const SandboxResult r = verify(encoded(changed));
        EXPECT_EQ(r.verdict, c.verdict);
        // A line ending in "..." is compared by its start alone, because the frame at which
        // flipped buttons show is not known beforehand. The length is tested first so that the
        // subtraction cannot wrap.
        if (c.line.size() > 3 && c.line.compare(c.line.size() - 3, 3, "...") == 0) {
            EXPECT_EQ(r.line.rfind(c.line.substr(0, c.line.size() - 3), 0), 0u) << r.line;
        } else {
            EXPECT_EQ(r.line, c.line);
        }
        // A replay that was not verified must report no frames and no score, so its claims cannot
        // be taken for results.
        EXPECT_EQ(r.frames, 0u);
        EXPECT_EQ(r.score, 0);
    }
}

TEST_F(Sandbox, WhatIsNotAReplayGetsTheReadersReason) {
    // Three kinds of damage: one bit changed in the middle, a file cut to its first third, and
    // text that was never a replay.
    std::vector<uint8_t> flipped = file;
    flipped[flipped.size() / 2] ^= 0x20;
    std::vector<uint8_t> cut(file.begin(), file.begin() + static_cast<long>(file.size() / 3));
    const std::vector<uint8_t> garbage = {'G', 'E', 'T', ' ', '/', '\n'};
    for (const std::vector<uint8_t>* bytes : std::vector<const std::vector<uint8_t>*>{&flipped, &cut, &garbage}) {
        SharedReplay ignored;
        std::string reason;
        // Decoding here in the worker supplies the reason, and the child must arrive at the same
        // one.
        ASSERT_FALSE(decodeSharedReplay(bytes->data(), bytes->size(), ignored, reason));
        const SandboxResult r = verify(*bytes);
        EXPECT_EQ(r.verdict, SandboxNotAReplay);
        EXPECT_EQ(r.line, "not a replay: " + reason);
    }
}

// Tasks run in the child instead of a verification.
void openAFile(const uint8_t*, size_t, SandboxResult& out) {
    // The child should be stopped in this call. If it got past it, the verdict Verified set next
    // would fail the test's check plainly.
    const int fd = open("/etc/hostname", O_RDONLY);
    out.verdict = SandboxVerified;
    out.line = "opened " + std::to_string(fd);
}
void openAFileWithStdio(const uint8_t*, size_t, SandboxResult& out) {
    // Goes through the C library instead of calling open directly. The test looks afterwards for
    // this file, which must not exist.
    FILE* f = std::fopen("escaped.txt", "w");
    out.line = f ? "written" : "not written";
}
void openASocket(const uint8_t*, size_t, SandboxResult& out) {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    out.line = "socket " + std::to_string(fd);
}
void runAProgram(const uint8_t*, size_t, SandboxResult& out) {
    char* argv[] = {const_cast<char*>("/bin/true"), nullptr};
    // execv returns only when it fails, so this line's text would mean that the child was refused
    // but allowed to carry on.
    execv("/bin/true", argv);
    out.line = "exec failed";
}
void forkAChild(const uint8_t*, size_t, SandboxResult& out) {
    const pid_t pid = fork();
    // If the fork did succeed, the new process leaves at once and does not run on as a second copy
    // of the test.
    if (pid == 0) _exit(0);
    out.line = "forked " + std::to_string(pid);
}
void writeToAnotherDescriptor(const uint8_t*, size_t, SandboxResult& out) {
    // Descriptor 1 is standard output and not the pipe on which the child reports its result.
    const ssize_t n = write(1, "out\n", 4);
    out.line = "wrote " + std::to_string(n);
}
#if defined(__x86_64__)
// open("/etc/hostname") through the 32-bit entry, which a filter for this
// architecture alone would let through.
void openThroughTheOldEntry(const uint8_t*, size_t, SandboxResult& out) {
    static const char path[] = "/etc/hostname";
    // The two entries number their calls differently: 5 is open in the 32-bit table but fstat in
    // the 64-bit one, so a filter has to look at the architecture as well as the number.
    long result = 5;  // the 32-bit number of open
    // The 32-bit convention takes the call number in eax and the arguments in ebx, ecx and edx,
    // here the path, flags 0 and mode 0. The result comes back in eax.
    asm volatile("int $0x80" : "+a"(result) : "b"(path), "c"(0), "d"(0) : "memory");
    out.line = "opened " + std::to_string(result);
}
#endif
// Ends by signal 11, and the next task by signal 6. Both numbers must appear in the worker's line.
void crash(const uint8_t*, size_t, SandboxResult&) { raise(SIGSEGV); }
void abortPlay(const uint8_t*, size_t, SandboxResult&) { std::abort(); }
void loopForever(const uint8_t*, size_t, SandboxResult&) {
    // Volatile writes count as observable, so the compiler may not assume that the loop ends or
    // drop it.
    volatile uint64_t turns = 0;
    for (;;) turns = turns + 1;
}
void allocateWithoutBound(const uint8_t*, size_t, SandboxResult& out) {
    std::vector<char*> blocks;
    for (;;) {
        // Takes 8 MiB at a time. Under the 256 MiB limit this test sets, fewer than 32 blocks can
        // fit beside the rest of the process.
        char* block = new char[8 << 20];
        // Writes to the block so that its pages are really used and not just reserved.
        std::memset(block, 1, 8 << 20);
        blocks.push_back(block);
        out.frames = static_cast<uint32_t>(blocks.size());
    }
}
// Leaves without sending a result. The status 7 must be named in the worker's line.
void exitWithoutResult(const uint8_t*, size_t, SandboxResult&) { _exit(7); }
// What a well-behaved task sees: the bytes it was given, the data set's
// files from memory, nothing else of the file system.
void lookAround(const uint8_t* data, size_t size, SandboxResult& out) {
    // OpenStream gives 0 when a file cannot be opened. One name is in the data set and the other
    // is not, so both answers are seen.
    const int32_t kept = OpenStream("data/res/game/stage0.txt");
    const int32_t missing = OpenStream("data/res/game/no_such_file.txt");
    uint8_t digest[32];
    out.verdict = SandboxNotVerified;
    // The 600 dots make the line longer than a result can carry, so the caller can check where it
    // is cut.
    out.line = std::string(reinterpret_cast<const char*>(data), size) + (kept ? " kept opens" : " kept fails") +
               (missing ? ", missing opens" : ", missing fails") +
               (playDataDigest(digest) ? ", digest read" : ", no digest") + std::string(600, '.');
    // Distinct values in each field, one of them negative, show that each arrives in its own place
    // and keeps its sign.
    out.frames = 7;
    out.score = -3;
    out.startStage = 2;
    out.gameSpeed = 80;
    if (kept) CloseStream(kept);
}

TEST_F(Sandbox, AWellBehavedTaskIsHeardInFull) {
    const std::string words = "hello";
    const SandboxResult r = runInSandbox(lookAround, reinterpret_cast<const uint8_t*>(words.data()), words.size(), {});
    EXPECT_EQ(r.verdict, SandboxNotVerified);
    // The line is cut at the record's size.
    const std::string said = "hello kept opens, missing fails, digest read";
    // The line holds 480 characters: the 44 of the words and then 436 dots.
    EXPECT_EQ(r.line, said + std::string(480 - said.size(), '.'));
    EXPECT_EQ(r.frames, 7u);
    EXPECT_EQ(r.score, -3);
    EXPECT_EQ(r.startStage, 2);
    EXPECT_EQ(r.gameSpeed, 80);
}

TEST_F(Sandbox, AWorkerWithoutStandardInputAndOutputIsHeardToo) {
    // The pipe then takes descriptors 0 and 1, which the child must not
    // close as the worker's.
    const pid_t worker = fork();
    if (worker == 0) {
        // Closed in a forked copy, so the test program keeps its own input and output. New
        // descriptors take the lowest free numbers, which are now 0 and 1.
        close(0);
        close(1);
        const SandboxResult r = runInSandbox(lookAround, reinterpret_cast<const uint8_t*>("hi"), 2, {});
        // Reports on standard error, since standard output is closed in this process.
        std::fprintf(stderr, "%s\n", r.line.substr(0, 40).c_str());
        // _exit ends the copy without running the test framework's remaining work a second time.
        // Status 0 means that both the start of the line and the frame count arrived.
        _exit(r.line.rfind("hi kept opens", 0) == 0 && r.frames == 7 ? 0 : 1);
    }
    int status = -1;
    // Collects the worker, which TearDown would otherwise find as a child left behind.
    ASSERT_EQ(waitpid(worker, &status, 0), worker);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

TEST_F(Sandbox, AChildThatMisbehavesIsStoppedAndTheWorkerToldWhy) {
    // Three sets of limits, each made to run into one bound: 400 ms on the wall clock, one second
    // of processor time, or 256 MiB of address space.
    SandboxLimits quick;
    quick.wallMillis = 400;
    SandboxLimits oneSecond;
    oneSecond.cpuSeconds = 1;
    // The wall clock is set far beyond the one second of processor time, so that the processor
    // limit is the one that ends the loop.
    oneSecond.wallMillis = 60000;
    SandboxLimits small;
    small.addressSpaceBytes = 256u << 20;
    const std::string forbidden = "could not be verified: the check made a forbidden system call";
    // A task for the child, the limits it runs under and the exact line the worker must get.
    struct Case {
        const char* name;
        SandboxTask task;
        SandboxLimits limits;
        std::string line;
    };
    // The endless loop appears twice with different limits, so the two time limits are seen to be
    // told apart in the message.
    const Case cases[] = {
        {"opens a file", openAFile, {}, forbidden},
        {"opens a file for writing through stdio", openAFileWithStdio, {}, forbidden},
        {"opens a socket", openASocket, {}, forbidden},
        {"runs a program", runAProgram, {}, forbidden},
        {"forks", forkAChild, {}, forbidden},
#if defined(__x86_64__)
        {"opens a file through the 32-bit entry", openThroughTheOldEntry, {}, forbidden},
#endif
        {"writes to a descriptor not its own", writeToAnotherDescriptor, {}, forbidden},
        {"crashes", crash, {}, "could not be verified: the check crashed (signal 11)"},
        {"aborts", abortPlay, {}, "could not be verified: the check crashed (signal 6)"},
        {"ends without a result",
         exitWithoutResult,
         {},
         "could not be verified: the check ended without a result (status 7)"},
        {"loops past the wall clock", loopForever, quick, "could not be verified: the check was killed after 400 ms"},
        {"loops past its processor time", loopForever, oneSecond,
         "could not be verified: the check used more than 1 s of processor time"},
        {"allocates without bound", allocateWithoutBound, small,
         "could not be verified: the check used more than 256 MiB"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const SandboxResult r = runInSandbox(c.task, nullptr, 0, c.limits);
        // SandboxFailed says that the check itself broke down. It is kept apart from
        // SandboxNotVerified, which is a judgement on the replay.
        EXPECT_EQ(r.verdict, SandboxFailed);
        EXPECT_EQ(r.line, c.line);
    }
    // Shows that the attempt through stdio was stopped before a file was created, and not just
    // reported afterwards.
    EXPECT_FALSE(fs::exists("escaped.txt"));
    // And the worker verifies on.
    EXPECT_EQ(verify(file).verdict, SandboxVerified);
}

TEST(DataSets, ADirectoryWithoutADataSetIsRefusedByName) {
    // Each case in a process of its own (data sets are loaded once): the
    // test program run again for this test alone.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Three directories: one with neither form of a data set, one with resources but no stages,
    // and one that can be served. This part runs again in each child process, which does no harm,
    // as existing directories are accepted and the files are rewritten.
    fs::create_directories("empty_game/data");
    fs::create_directories("no_stages/data/res");
    std::ofstream("no_stages/data/res/readme.txt") << "no stages here\n";
    fs::create_directories("small_game/data/res/game");
    std::ofstream("small_game/data/res/game/stage0.txt") << "a stage\n";
    // The refusal names the earlier directory by its absolute path and the later one as it was
    // given.
    const std::string small = fs::absolute("small_game").string();
    struct Case {
        std::vector<std::string> dirs;
        std::string error;
    };
    // In the last two rows the first directory is good and the second is refused, so one bad entry
    // fails the whole list. "./small_game/" is recognised as the same set although it is spelled
    // differently.
    const Case cases[] = {
        {{}, "no data set given"},
        {{"empty_game"}, "empty_game: no data set in it (neither data/res.am nor data/res/)"},
        {{"no_such_game"}, "no_such_game: no data set in it (neither data/res.am nor data/res/)"},
        {{"small_game", "no_stages"}, "no_stages: the data set's stages cannot be read"},
        {{"small_game", "./small_game/"}, "./small_game/: the same data set as " + small},
    };
    for (const Case& c : cases) {
        // The child prints its error in brackets and ends with 1 when loading was refused. The
        // brackets tie down both ends of the message, so extra text before or after it would not
        // match.
        EXPECT_EXIT(
            {
                std::string error;
                const bool loaded = loadDataSets(c.dirs, error);
                std::fprintf(stderr, "[%s]\n", error.c_str());
                std::exit(loaded ? 0 : 1);
            },
            ::testing::ExitedWithCode(1), ::testing::HasSubstr(std::string("[") + c.error + "]"));
    }
}
}  // namespace
