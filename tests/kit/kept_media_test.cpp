// Decoded media kept by path (SetDecodedMediaKept): while kept, a second
// load of a picture or a sound takes what the first decoded (so it loads
// even once the file is gone) and draws or sounds the same; the colour key
// of a load still counts; dropping them makes loads read the files again.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "kit/kit.h"
#include "kit/kit_headless.h"
#include "tests/support/test_media.h"

namespace {
class KeptMedia : public ::testing::Test {
protected:
    void SetUp() override {
        HeadlessReset();
        ASSERT_EQ(InitKit(), 0);
        std::vector<uint32_t> pixels(16 * 8);
        for (int i = 0; i < 16 * 8; ++i) pixels[i] = i % 3 == 0 ? 0xFFFF00FFu : 0xFF000000u | uint32_t(i * 2000);
        ASSERT_TRUE(writeTestPng("kept.png", 16, 8, pixels));
        ASSERT_TRUE(writeToneOgg("kept.ogg", 0.1));
    }
    void TearDown() override {
        SetDecodedMediaKept(0);
        ShutdownKit();
        std::remove("kept.png");
        std::remove("kept.ogg");
    }
};

std::vector<uint32_t> drawn(int32_t image) {
    SetBlend(0, 255);
    DrawRectangle(0, 0, 640, 480, MakeColor(1, 2, 3), 1);
    SetBlend(1, 255);
    DrawImageAt(0, 0, image, 1);
    PresentFrame();
    std::vector<uint32_t> out;
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 16; ++x) out.push_back(HeadlessPixel(x, y));
    return out;
}

TEST_F(KeptMedia, ASecondLoadTakesTheKeptPictureAndSound) {
    SetDecodedMediaKept(1);
    SetTransparentColor(255, 0, 255);
    const int32_t first = LoadImageFile("kept.png");
    SetSoundLoadMode(SoundDecodedAtLoad);
    const int32_t firstSound = LoadSoundFile("kept.ogg", 2);
    ASSERT_NE(first, -1);
    ASSERT_NE(firstSound, -1);
    const std::vector<uint32_t> picture = drawn(first);
    HeadlessSoundInfo info{};
    HeadlessGetSoundInfo(firstSound, &info);
    const int64_t frames = info.frames;
    DeleteImage(first);
    ReleaseSound(firstSound);
    std::remove("kept.png");
    std::remove("kept.ogg");

    const int32_t second = LoadImageFile("kept.png");
    ASSERT_NE(second, -1) << "taken from the kept ones";
    EXPECT_EQ(drawn(second), picture);
    const int32_t secondSound = LoadSoundFile("kept.ogg", 2);
    ASSERT_NE(secondSound, -1);
    HeadlessGetSoundInfo(secondSound, &info);
    EXPECT_EQ(info.frames, frames);
    EXPECT_GT(frames, 0);
    // Another colour key is another picture: not kept.
    SetTransparentColor(0, 0, 0);
    EXPECT_EQ(LoadImageFile("kept.png"), -1);
    SetTransparentColor(255, 0, 255);

    SetDecodedMediaKept(0);
    EXPECT_EQ(drawn(second), picture) << "a loaded picture stays loaded";
    EXPECT_EQ(LoadImageFile("kept.png"), -1) << "dropped: read from the file again";
    EXPECT_EQ(LoadSoundFile("kept.ogg", 2), -1);
    DeleteImage(second);
    ReleaseSound(secondSound);
}
}  // namespace

// A streamed track is probed (its rate and length) once while kept: a second
// streamed load takes the probe (here the file changed in between, and the
// kept length shows); a whole decoding of the same path is kept apart.
TEST_F(KeptMedia, AStreamedTrackIsProbedOnceAndKeptApart) {
    SetDecodedMediaKept(1);
    SetSoundLoadMode(SoundStreamed);
    const int32_t first = LoadSoundFile("kept.ogg", 3);
    ASSERT_NE(first, -1);
    HeadlessSoundInfo info{};
    HeadlessGetSoundInfo(first, &info);
    const int64_t probed = info.frames;
    ASSERT_GT(probed, 0);
    ReleaseSound(first);
    ASSERT_TRUE(writeToneOgg("kept.ogg", 0.3));

    SetSoundLoadMode(SoundStreamed);
    const int32_t second = LoadSoundFile("kept.ogg", 3);
    ASSERT_NE(second, -1);
    HeadlessGetSoundInfo(second, &info);
    EXPECT_EQ(info.frames, probed) << "the kept probe, not the file again";
    SetSoundLoadMode(SoundDecodedAtLoad);
    const int32_t decoded = LoadSoundFile("kept.ogg", 2);
    ASSERT_NE(decoded, -1);
    HeadlessGetSoundInfo(decoded, &info);
    EXPECT_GT(info.frames, probed * 2) << "decoded whole from the file as it is now";

    SetDecodedMediaKept(0);
    SetSoundLoadMode(SoundStreamed);
    const int32_t third = LoadSoundFile("kept.ogg", 3);
    ASSERT_NE(third, -1);
    HeadlessGetSoundInfo(third, &info);
    EXPECT_GT(info.frames, probed * 2) << "dropped: probed from the file again";
    for (int32_t h : {second, decoded, third}) ReleaseSound(h);
}
