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


// ---- Ogg files with a header changed after encoding ----------------------
// The CRC of an Ogg page (polynomial 0x04c11db7, no reflection), computed
// with the page's own CRC field as zeros.
uint32_t oggCrc(const std::string& page) {
    uint32_t crc = 0;
    for (size_t i = 0; i < page.size(); ++i) {
        const uint8_t byte = i >= 22 && i < 26 ? 0 : static_cast<uint8_t>(page[i]);
        crc ^= uint32_t{byte} << 24;
        for (int bit = 0; bit < 8; ++bit) crc = crc & 0x80000000u ? (crc << 1) ^ 0x04c11db7u : crc << 1;
    }
    return crc;
}

struct OggPage {
    size_t at, size;  // where the page starts in the file, and its length
};

std::vector<OggPage> oggPages(const std::string& file) {
    std::vector<OggPage> pages;
    for (size_t at = 0; at + 27 <= file.size() && file.compare(at, 4, "OggS") == 0;) {
        const size_t segments = static_cast<uint8_t>(file[at + 26]);
        size_t size = 27 + segments;
        for (size_t i = 0; i < segments; ++i) size += static_cast<uint8_t>(file[at + 27 + i]);
        pages.push_back({at, size});
        at += size;
    }
    return pages;
}

void putLe(std::string& bytes, size_t at, uint64_t value, int count) {
    for (int i = 0; i < count; ++i) bytes[at + static_cast<size_t>(i)] = static_cast<char>(value >> (8 * i));
}

void resealPage(std::string& file, const OggPage& page) {
    putLe(file, page.at + 22, oggCrc(file.substr(page.at, page.size)), 4);
}

// A tone whose identification header states another sample rate.
std::string oggClaimingRate(uint32_t rate) {
    EXPECT_TRUE(writeTestOgg("data/res/limits/base.ogg", 160000, 8000, 1, 440, 0.3));
    std::string file = readBytes("data/res/limits/base.ogg");
    const OggPage first = oggPages(file).at(0);
    const size_t packet = first.at + 27 + static_cast<uint8_t>(file[first.at + 26]);
    EXPECT_EQ(file.compare(packet, 7, "\x01vorbis"), 0);
    putLe(file, packet + 12, rate, 4);
    resealPage(file, first);
    return file;
}

// A tone of 20 seconds (a few pages) whose last page states that the sound is `seconds` long (the
// length a reader learns before decoding).
std::string oggClaimingLength(int64_t seconds) {
    EXPECT_TRUE(writeTestOgg("data/res/limits/base.ogg", 160000, 8000, 1, 440, 0.3));
    std::string file = readBytes("data/res/limits/base.ogg");
    const std::vector<OggPage> pages = oggPages(file);
    // The first page of sound must be another than the last: the start's
    // offset is read from the first.
    EXPECT_GE(pages.size(), 4u);
    const OggPage last = pages.back();
    putLe(file, last.at + 6, static_cast<uint64_t>(seconds * 8000), 8);
    resealPage(file, last);
    return file;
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
        EXPECT_EQ(LoadImageFile("data/res/limits/claim.png"), -1) << c.name;
    }
    // At the limit, and honestly flat: 4096 x 4 of one colour.
    ASSERT_TRUE(writeSolidPng("data/res/limits/wide.png", 4096, 4, 0x336699));
    int32_t wide = LoadImageFile("data/res/limits/wide.png");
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
        EXPECT_EQ(LoadImageFile(path.c_str()), -1) << c.name;
    }
    ASSERT_TRUE(writeSolidPng("data/res/limits/wide.png", 4096, 4, 0x336699));
    writeBytes("data/res/limits/sof.jpg", claimingJpeg(4096, 16));
    for (const char* path : {"data/res/limits/wide.png", "data/res/limits/sof.jpg"}) {
        const int32_t image = LoadImageFile(path);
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
    EXPECT_GE(LoadImageFile("data/res/limits/whole.jpg"), 0);
    const std::string whole = readBytes("data/res/limits/whole.jpg");
    writeBytes("data/res/limits/cut.jpg", whole.substr(0, whole.size() / 2));
    EXPECT_EQ(LoadImageFile("data/res/limits/cut.jpg"), -1);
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
            const int32_t sound = LoadSoundFile("data/res/limits/s.ogg", 1);
            EXPECT_EQ(sound >= 0, c.loads) << c.name << " mode " << mode;
            ReleaseSound(sound);
        }
    }
}

// Sample rates from 4 to 192 kHz load; a rate outside is refused, streamed
// or decoded whole.
TEST_F(ReaderLimits, SoundsStatingARateOutsideTheLimitsAreRefused) {
    struct Case {
        uint32_t rate;
        bool loads;
    };
    const Case cases[] = {{3999, false}, {4000, true}, {192000, true}, {192001, false}, {0xFFFFFFFFu, false}};
    for (const Case& c : cases) {
        writeBytes("data/res/limits/rate.ogg", oggClaimingRate(c.rate));
        for (int32_t mode : {0, 3}) {
            SetSoundLoadMode(mode);
            const int32_t sound = LoadSoundFile("data/res/limits/rate.ogg", 1);
            EXPECT_EQ(sound >= 0, c.loads) << c.rate << " Hz, mode " << mode;
            ReleaseSound(sound);
        }
    }
}

// A sound streamed may last up to 20 minutes, one decoded whole at load up
// to 5; the length the file states is enough to refuse it.
TEST_F(ReaderLimits, SoundsStatingALengthOverTheLimitsAreRefused) {
    struct Case {
        int64_t seconds;
        bool loadsWhole, loadsStreamed;
    };
    const Case cases[] = {
        {5 * 60 - 1, true, true},
        {5 * 60 + 1, false, true},
        {20 * 60 - 1, false, true},
        {20 * 60 + 1, false, false},
    };
    for (const Case& c : cases) {
        writeBytes("data/res/limits/long.ogg", oggClaimingLength(c.seconds));
        for (int32_t mode : {0, 3}) {
            SetSoundLoadMode(mode);
            const int32_t sound = LoadSoundFile("data/res/limits/long.ogg", 1);
            EXPECT_EQ(sound >= 0, mode == 0 ? c.loadsWhole : c.loadsStreamed) << c.seconds << " s, mode " << mode;
            ReleaseSound(sound);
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
