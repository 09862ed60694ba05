// The protected container: its layout against the kit's random byte stream,
// file sizes, fresh seeds per write, and rejection of every damaged byte.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>
#include <vector>

#include "kit/kit.h"
#include "records/protected_file.h"
#include "shell/start_failure.h"

namespace {
namespace fs = std::filesystem;

// Byte i is i * 37 + 11 + salt modulo 256, so n = 3 gives 11, 48, 85. As 37 is odd, values repeat
// only after 256 bytes, and a reversed or shifted payload cannot pass for the right one.
std::vector<uint8_t> payloadOf(int32_t n, uint8_t salt = 0) {
    std::vector<uint8_t> p(static_cast<size_t>(n));
    for (int32_t i = 0; i < n; ++i) p[static_cast<size_t>(i)] = static_cast<uint8_t>(i * 37 + 11 + salt);
    return p;
}

// A file that cannot be opened gives an empty vector, not an error.
std::vector<uint8_t> fileBytes(const char* path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// Replaces the file's whole content. The folder must already exist, since a stream does not create
// one.
void writeBytes(const char* path, const std::vector<uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// Each byte is widened before the shift; otherwise a top byte of 0x80 or more would be shifted
// into the sign of an int.
uint32_t le32(const uint8_t* at) {
    return uint32_t(at[0]) | uint32_t(at[1]) << 8 | uint32_t(at[2]) << 16 | uint32_t(at[3]) << 24;
}

// Builds the container in memory, with the seed chosen by the caller, so results do not depend on
// the clock.
std::vector<uint8_t> encoded(const std::vector<uint8_t>& payload, int32_t seed) {
    const auto n = static_cast<int32_t>(payload.size());
    std::vector<uint8_t> file(payload.size() + kProtectedOverhead);
    encodeProtectedPayload(payload.data(), n, seed, file.data());
    return file;
}

// The decoder gets no file size, so the vector must hold the whole container for n. The spare
// output byte keeps the buffer non-empty when n is 0.
bool decodes(const std::vector<uint8_t>& file, int32_t n) {
    std::vector<uint8_t> out(static_cast<size_t>(n) + 1);
    return decodeProtectedPayload(file.data(), n, out.data());
}

class ProtectedFile : public ::testing::Test {
protected:
    // The version is set again for each test because one of them changes it.
    void SetUp() override {
        saveFormatVersion = 3;
        fs::remove_all("data");
    }
};

TEST_F(ProtectedFile, LayoutFollowsTheKitsByteStream) {
    const auto payload = payloadOf(21);
    const int32_t n = 21, seed = 123456789;
    // The seed sits unmasked in the last four bytes; the stream that masks all the rest starts
    // from it.
    auto file = encoded(payload, seed);
    ASSERT_EQ(le32(&file[n + 72]), uint32_t(seed));
    SeedRandom(seed);
    // One draw per byte, in file order, takes the mask off. The checks below need the plain bytes,
    // so this must come first.
    for (int32_t k = 0; k < n + 72; ++k) file[k] ^= static_cast<uint8_t>(RandomUpTo(255));
    // The payload is stored back to front: file[0] is payload[20].
    for (int32_t i = 0; i < n; ++i) EXPECT_EQ(file[i], payload[n - 1 - i]) << i;
    // Seeding again restarts the stream, because the 64 bytes after the payload are its first 64
    // draws, not a continuation.
    SeedRandom(seed);
    for (int32_t i = 0; i < 64; ++i) EXPECT_EQ(file[n + i], static_cast<uint8_t>(RandomUpTo(255))) << i;
    EXPECT_EQ(le32(&file[n + 64]), 3u);
    uint32_t sum = 0;
    // The sum covers payload, stream bytes and version, and stops just before its own four bytes.
    for (int32_t k = 0; k < n + 68; ++k) sum += file[k];
    EXPECT_EQ(le32(&file[n + 68]), sum);
}

TEST_F(ProtectedFile, FileSizesAndRoundTrip) {
    struct Case { int32_t n; uintmax_t size; };
    // Each size is the payload plus 76 bytes: 64 stream bytes and four each for version, sum and
    // seed.
    const Case cases[] = {{8, 84}, {140, 216}, {4 + 8 * 10, 160}, {0, 76}};
    for (const Case& c : cases) {
        const auto payload = payloadOf(c.n);
        ASSERT_TRUE(saveProtectedFile("data/sd/case.am", payload.data(), c.n));  // the folder is created
        EXPECT_EQ(fs::file_size("data/sd/case.am"), c.size) << c.n;
        // The filler shows up bytes the read did not write; the spare one is cut off before the
        // comparison.
        std::vector<uint8_t> back(static_cast<size_t>(c.n) + 1, 0xEE);
        ASSERT_TRUE(tryReadProtectedFile("data/sd/case.am", back.data(), c.n)) << c.n;
        back.resize(static_cast<size_t>(c.n));
        EXPECT_EQ(back, payload) << c.n;
    }
    EXPECT_FALSE(fs::exists("data/sd/case.am.tmp"));
}

TEST_F(ProtectedFile, SamePayloadTwiceGivesDifferentFilesThatBothRead) {
    const auto payload = payloadOf(140);
    ASSERT_TRUE(saveProtectedFile("data/sd/a.am", payload.data(), 140));
    // The seed comes from the calendar time: let it move on.
    const std::time_t first = std::time(nullptr);
    while (std::time(nullptr) == first) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_TRUE(saveProtectedFile("data/sd/b.am", payload.data(), 140));
    const auto a = fileBytes("data/sd/a.am"), b = fileBytes("data/sd/b.am");
    EXPECT_NE(a, b);
    std::vector<uint8_t> outA(140), outB(140);
    ASSERT_TRUE(tryReadProtectedFile("data/sd/a.am", outA.data(), 140));
    ASSERT_TRUE(tryReadProtectedFile("data/sd/b.am", outB.data(), 140));
    EXPECT_EQ(outA, payload);
    EXPECT_EQ(outB, payload);
}

TEST_F(ProtectedFile, EveryValueOfEveryCheckedByteIsRejected) {
    const int32_t n = 8;
    const auto good = encoded(payloadOf(n), 4242);
    // Without this control the rejections below would prove nothing.
    ASSERT_TRUE(decodes(good, n));
    for (int32_t k = 0; k < n + 72; ++k) {
        // Starts at 1, as xor with 0 changes nothing. The seed bytes after n + 72 have their own
        // test.
        for (int delta = 1; delta < 256; ++delta) {
            auto bad = good;
            bad[k] = static_cast<uint8_t>(bad[k] ^ delta);
            ASSERT_FALSE(decodes(bad, n)) << "byte " << k << " xor " << delta;
        }
    }
}

TEST_F(ProtectedFile, ScoreTableSizedFileRejectsEachChangedByte) {
    const int32_t n = 140;
    const auto good = encoded(payloadOf(n), 999999999);
    for (int32_t k = 0; k < n + 72; ++k) {
        // Lowest bit, highest bit and all bits: a sample that keeps the larger container quick to
        // check.
        for (int delta : {0x01, 0x80, 0xFF}) {
            auto bad = good;
            bad[k] = static_cast<uint8_t>(bad[k] ^ delta);
            ASSERT_FALSE(decodes(bad, n)) << "byte " << k << " xor " << delta;
        }
    }
}

// The sum does not cover the seed. A changed one is noticed because it unmasks the rest with
// another stream.
TEST_F(ProtectedFile, ChangedSeedIsRejected) {
    const int32_t n = 140;
    const auto good = encoded(payloadOf(n), 5000);
    for (int32_t k = n + 72; k < n + 76; ++k) {
        for (int delta : {0x01, 0x10, 0xFF}) {
            auto bad = good;
            bad[k] = static_cast<uint8_t>(bad[k] ^ delta);
            EXPECT_FALSE(decodes(bad, n)) << "seed byte " << k << " xor " << delta;
        }
    }
}

TEST_F(ProtectedFile, WrongLengthVersionOrShortFileIsRejected) {
    const auto payload = payloadOf(12);
    ASSERT_TRUE(saveProtectedFile("data/sd/x.am", payload.data(), 12));
    std::vector<uint8_t> out(64);
    // The fields are found from n. The file has 88 bytes: asking for 11 looks one byte too early,
    // asking for 13 needs 89.
    EXPECT_FALSE(tryReadProtectedFile("data/sd/x.am", out.data(), 11));
    EXPECT_FALSE(tryReadProtectedFile("data/sd/x.am", out.data(), 13));
    EXPECT_FALSE(tryReadProtectedFile("data/sd/missing.am", out.data(), 12));
    auto bytes = fileBytes("data/sd/x.am");
    bytes.pop_back();
    writeBytes("data/sd/short.am", bytes);
    EXPECT_FALSE(tryReadProtectedFile("data/sd/short.am", out.data(), 12));
    // Bytes beyond the container are ignored.
    bytes = fileBytes("data/sd/x.am");
    bytes.push_back(7);
    writeBytes("data/sd/long.am", bytes);
    EXPECT_TRUE(tryReadProtectedFile("data/sd/long.am", out.data(), 12));
    // The same container was just accepted under version 3, so only the version can cause this
    // refusal.
    saveFormatVersion = 4;
    EXPECT_FALSE(tryReadProtectedFile("data/sd/x.am", out.data(), 12));
}

TEST_F(ProtectedFile, UnwritableFolderLeavesTheOldFileAndReportsFailure) {
    const auto payload = payloadOf(8);
    // Also creates "data", which the plain write below needs.
    ASSERT_TRUE(saveProtectedFile("data/sd/cfg.am", payload.data(), 8));
    // A folder standing where the file's folder should be cannot take a file.
    writeBytes("data/notafolder", {1, 2, 3});
    EXPECT_FALSE(saveProtectedFile("data/notafolder/cfg.am", payload.data(), 8));
    EXPECT_EQ(fileBytes("data/notafolder"), (std::vector<uint8_t>{1, 2, 3}));
}

// Runs without the fixture, so it sets the version itself.
TEST(ProtectedFileDeath, DamagedFileRefusesTheStartAndStaysAsItWas) {
    saveFormatVersion = 3;
    const auto payload = payloadOf(8);
    ASSERT_TRUE(saveProtectedFile("data/sd/damaged.am", payload.data(), 8));
    auto bytes = fileBytes("data/sd/damaged.am");
    // One flipped bit inside the payload; the file keeps its length.
    bytes[3] ^= 0x40;
    writeBytes("data/sd/damaged.am", bytes);
    std::vector<uint8_t> out(8);
    setDamagedSaveRefusal(refuseDamagedSave);  // as start-up registers it
    // The statement runs in a child process, so this test outlives the exit and can then compare
    // the file on disk.
    EXPECT_EXIT(readProtectedFile("data/sd/damaged.am", out.data(), 8), ::testing::ExitedWithCode(5),
                "data/sd/damaged.am cannot be used \\(it fails its check\\)");
    EXPECT_EQ(fileBytes("data/sd/damaged.am"), bytes);
    EXPECT_EXIT(readProtectedFile("data/sd/none.am", out.data(), 8), ::testing::ExitedWithCode(5),
                "data/sd/none.am cannot be used \\(No such file");
    // With no refusal registered the read still ends the process, but with code 0; the empty
    // pattern accepts whatever is printed.
    setDamagedSaveRefusal(nullptr);
    EXPECT_EXIT(readProtectedFile("data/sd/none.am", out.data(), 8), ::testing::ExitedWithCode(0), "");
}
}  // namespace
