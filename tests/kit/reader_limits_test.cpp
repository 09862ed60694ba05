// Readers stay in proportion to their input: files that claim more than
// they hold, or more than any picture or sound of the game could need, are
// refused like damaged files, while files at the limits still load.
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "gameplay/block_field.h"
#include "gameplay/stage_files.h"
#include "kit/kit.h"
#include "kit/kit_headless.h"
#include "tests/support/test_media.h"

namespace {
namespace fs = std::filesystem;

std::string be32(uint32_t v) {
    return {static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8), static_cast<char>(v)};
}

std::string chunk(const std::string& type, const std::string& data) {
    std::string body = type + data;
    uint32_t crc = static_cast<uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(body.data()), body.size()));
    return be32(static_cast<uint32_t>(data.size())) + body + be32(crc);
}

// A PNG whose header claims width x height (8-bit RGB) but whose image data
// is a few compressed bytes: rows of zeros that end long before the claim.
std::string claimingPng(uint32_t width, uint32_t height) {
    std::string header = be32(width) + be32(height) + std::string("\x08\x02\x00\x00\x00", 5);
    std::vector<Bytef> raw(1 + 3 * 16, 0), packed(256);
    uLongf packedSize = packed.size();
    compress(packed.data(), &packedSize, raw.data(), raw.size());
    return std::string("\x89PNG\r\n\x1a\n", 8) + chunk("IHDR", header) +
           chunk("IDAT", std::string(reinterpret_cast<char*>(packed.data()), packedSize)) + chunk("IEND", "");
}

void writeBytes(const std::string& path, const std::string& bytes) {
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
}

std::string readBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

class ReaderLimits : public ::testing::Test {
  protected:
    void SetUp() override {
        HeadlessReset();
        InitKit();
    }
    void TearDown() override { ShutdownKit(); }
};
}  // namespace

TEST_F(ReaderLimits, PicturesThatClaimTooMuchAreRefused) {
    struct Case {
        const char* name;
        std::string bytes;
    };
    const Case cases[] = {
        {"wider than 4096", claimingPng(4097, 1)},
        {"taller than 4096", claimingPng(1, 4097)},
        {"4000 x 4000 in a hundred bytes", claimingPng(4000, 4000)},
    };
    for (const Case& c : cases) {
        writeBytes("data/res/limits/claim.png", c.bytes);
        EXPECT_EQ(LoadImageFile("data/res/limits/claim.png", 0), -1) << c.name;
    }
    // At the limit, and honestly flat: 4096 x 4 of one colour.
    ASSERT_TRUE(writeSolidPng("data/res/limits/wide.png", 4096, 4, 0x336699));
    int32_t wide = LoadImageFile("data/res/limits/wide.png", 0);
    ASSERT_GE(wide, 0);
    int32_t w = 0, h = 0;
    GetImageSize(wide, &w, &h);
    EXPECT_EQ(w, 4096);
    EXPECT_EQ(h, 4);
}

// A JPEG that is only its start-of-frame segment, claiming width x height.
std::string claimingJpeg(uint32_t width, uint32_t height) {
    std::string sof = {'\xFF', '\xC0', 0, 17, 8, char(height >> 8), char(height), char(width >> 8), char(width), 3};
    for (char c = 1; c <= 3; ++c) sof += std::string{c, '\x11', 0};
    return std::string("\xFF\xD8", 2) + sof + std::string("\xFF\xD9", 2);
}

// The reader that only measures (the replay checker's) refuses what the
// decoding reader refuses, from the header alone, and measures what it
// accepts at the limit.
TEST_F(ReaderLimits, MeasuringRefusesWhatDecodingRefuses) {
    HeadlessSetSkipDrawing(true);
    HeadlessSetMeasureOnly(true);
    struct Case {
        const char* name;
        const char* path;
        std::string bytes;
    };
    const Case cases[] = {
        {"wider than 4096", "claim.png", claimingPng(4097, 1)},
        {"taller than 4096", "claim.png", claimingPng(1, 4097)},
        {"4000 x 4000 in a hundred bytes", "claim.png", claimingPng(4000, 4000)},
        {"a colour type PNG does not have", "claim.png",
         std::string("\x89PNG\r\n\x1a\n", 8) + chunk("IHDR", be32(4) + be32(4) + std::string("\x08\x05\x00\x00\x00", 5))},
        {"a JPEG wider than 4096", "claim.jpg", claimingJpeg(5000, 16)},
        {"a JPEG taller than 4096", "claim.jpg", claimingJpeg(16, 4097)},
    };
    for (const Case& c : cases) {
        const std::string path = std::string("data/res/limits/") + c.path;
        writeBytes(path, c.bytes);
        EXPECT_EQ(LoadImageFile(path.c_str(), 0), -1) << c.name;
    }
    ASSERT_TRUE(writeSolidPng("data/res/limits/wide.png", 4096, 4, 0x336699));
    writeBytes("data/res/limits/sof.jpg", claimingJpeg(4096, 16));
    for (const char* path : {"data/res/limits/wide.png", "data/res/limits/sof.jpg"}) {
        const int32_t image = LoadImageFile(path, 0);
        ASSERT_GE(image, 0) << path;
        int32_t w = 0, h = 0;
        GetImageSize(image, &w, &h);
        EXPECT_EQ(w, 4096) << path;
    }
}

TEST_F(ReaderLimits, ATruncatedJpegIsRefusedNotMadeUp) {
    std::vector<uint32_t> pixels(64 * 64);
    for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<uint32_t>(i * 2654435761u) & 0xFFFFFF;
    ASSERT_TRUE(writeTestJpeg("data/res/limits/whole.jpg", 64, 64, pixels, 90));
    EXPECT_GE(LoadImageFile("data/res/limits/whole.jpg", 0), 0);
    const std::string whole = readBytes("data/res/limits/whole.jpg");
    writeBytes("data/res/limits/cut.jpg", whole.substr(0, whole.size() / 2));
    EXPECT_EQ(LoadImageFile("data/res/limits/cut.jpg", 0), -1);
}

TEST_F(ReaderLimits, SoundsOutsideTheFormatLimitsAreRefused) {
    struct Case {
        const char* name;
        int rate, channels;
        bool loads;
    };
    const Case cases[] = {
        {"8 channels", 22050, 8, true},
        {"9 channels", 22050, 9, false},
        {"8 kHz", 8000, 1, true},
        {"192 kHz", 192000, 1, true},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(writeTestOgg("data/res/limits/s.ogg", 2000, c.rate, c.channels, 440, 0.3)) << c.name;
        for (int32_t mode : {0, 3}) {
            SetSoundLoadMode(mode);
            const int32_t sound = LoadSoundFile("data/res/limits/s.ogg", 1, -1);
            EXPECT_EQ(sound >= 0, c.loads) << c.name << " mode " << mode;
            ReleaseSound(sound, 0);
        }
    }
}

TEST_F(ReaderLimits, ABlockMapMayNotPromiseMoreCellsThanItsFileHolds) {
    struct Case {
        const char* text;
        bool loads;
    };
    const Case cases[] = {
        {"0 3 2 ab", true},                   // short, padded as before
        {"0 40 40 ab", false},                // 1600 cells in 10 bytes
        {"0 4000 4000 abcdefgh", false},      // 16 million cells in 20 bytes
    };
    for (const Case& c : cases) {
        writeBytes("data/res/game/stage9.txt", c.text);
        BlockField field{};
        loadBlockField("data/res/game/stage9.txt", field);
        EXPECT_EQ(field.cells != nullptr, c.loads) << c.text;
        if (field.cells) KitFree(field.cells);
    }
}
