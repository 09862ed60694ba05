// Pictures and sounds prepared ahead on the kit's worker thread: a load that
// takes a preparation gets exactly what a load that decodes gets (the colour
// key is the one set when it loads), failures stay failures, forgotten
// preparations are gone, and a forked child that never saw the worker finish
// still loads.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "kit/kit.h"
#include "kit/kit_headless.h"
#include "kit/kit_internal.h"
#include "tests/support/test_media.h"

namespace {
constexpr int kW = 40, kH = 30;

// Magenta in the top-left quarter, a gradient elsewhere.
std::vector<uint32_t> testPixels() {
    std::vector<uint32_t> pixels(kW * kH);
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x)
            pixels[y * kW + x] = x < kW / 2 && y < kH / 2 ? 0xFFFF00FFu : 0xFF000000u | (x * 6) << 16 | (y * 8) << 8 | 0x40;
    return pixels;
}

// How each load since OpenFrameLog was served, read from the frame log:
// "prepared picture" or "picture" per path, in order.
std::vector<std::string> loadsLogged() {
    PresentFrame();
    CloseFrameLog();
    std::ifstream in("loads.log");
    std::vector<std::string> loads;
    for (std::string line; std::getline(in, line);) {
        std::istringstream events(line);
        for (std::string event; std::getline(events, event, '|');) {
            if (event.rfind(" load ", 0) != 0) continue;
            while (event.back() == ' ') event.pop_back();
            loads.push_back(event.substr(6, event.rfind(' ') - 6));  // without the time taken
        }
    }
    return loads;
}

class Preparation : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        ASSERT_TRUE(writeTestPng("sheet.png", kW, kH, testPixels()));
        ASSERT_TRUE(writeTestJpeg("back.jpg", kW, kH, testPixels(), 90));
        ASSERT_TRUE(writeTestOgg("tone.ogg", 22050, 44100, 2, 330.0, 0.5));
    }
    void SetUp() override {
        HeadlessReset();
        ASSERT_EQ(InitKit(), 0);
    }
    void TearDown() override { ShutdownKit(); }

    // The picture drawn keyed on a grey back buffer, as the screen shows it.
    static std::vector<uint32_t> drawn(int32_t handle) {
        DrawRectangle(0, 0, 640, 480, MakeColor(90, 90, 90), 1);
        SetBlend(0, 255);
        DrawImageAt(0, 0, handle, 1);
        return std::vector<uint32_t>(HeadlessBackBuffer(), HeadlessBackBuffer() + 640 * 480);
    }
};

TEST_F(Preparation, APreparedPictureIsTheDecodedPictureKeyedWhenItLoads) {
    for (const char* path : {"sheet.png", "back.jpg"}) {
        SCOPED_TRACE(path);
        SetTransparentColor(255, 0, 255);
        const int32_t direct = LoadImageFile(path);
        ASSERT_NE(direct, -1);
        const std::vector<uint32_t> expected = drawn(direct);

        SetTransparentColor(0, 0, 0);  // the key in force when preparing does not count
        ASSERT_EQ(PrepareImageFile(path), 0);
        SetTransparentColor(255, 0, 255);
        const int32_t prepared = LoadImageFile(path);
        ASSERT_NE(prepared, -1);
        int32_t w = 0, h = 0;
        GetImageSize(prepared, &w, &h);
        EXPECT_EQ(w, kW);
        EXPECT_EQ(h, kH);
        EXPECT_EQ(drawn(prepared), expected);
        EXPECT_EQ(kitPreparedBytes(), 0) << "a taken preparation holds nothing";
    }
}

TEST_F(Preparation, APreparationIsTakenOnceAndTheNextLoadDecodes) {
    ASSERT_EQ(OpenFrameLog("loads.log"), 0);
    ASSERT_EQ(PrepareImageFile("sheet.png"), 0);
    ASSERT_EQ(PrepareImageFile("sheet.png"), 0);  // the same path is prepared once
    const int32_t first = LoadImageFile("sheet.png");
    const int32_t second = LoadImageFile("sheet.png");
    ASSERT_NE(first, -1);
    ASSERT_NE(second, -1);
    EXPECT_EQ(loadsLogged(), (std::vector<std::string>{"prepared picture sheet.png", "picture sheet.png"}));
    EXPECT_EQ(drawn(first), drawn(second));
}

TEST_F(Preparation, APreparedSoundPlaysAsTheDecodedOne) {
    SetSoundLoadMode(SoundDecodedAtLoad);
    const int32_t direct = LoadSoundFile("tone.ogg", 2);
    ASSERT_EQ(PrepareSoundFile("tone.ogg"), 0);
    const int32_t prepared = LoadSoundFile("tone.ogg", 2);
    ASSERT_NE(direct, -1);
    ASSERT_NE(prepared, -1);
    // Both last half a second: half a second later neither plays.
    StartSound(direct, PlayOnce, 1);
    StartSound(prepared, PlayOnce, 1);
    HeadlessAdvanceAudio(490);
    EXPECT_EQ(IsSoundPlaying(direct), 1);
    EXPECT_EQ(IsSoundPlaying(prepared), 1);
    HeadlessAdvanceAudio(20);
    EXPECT_EQ(IsSoundPlaying(direct), 0);
    EXPECT_EQ(IsSoundPlaying(prepared), 0);
}

TEST_F(Preparation, WhatCannotBeDecodedStillFailsToLoad) {
    ASSERT_TRUE(writeFileBytes("broken.png", "\x89PNG\r\n\x1a\nnot really", 18));
    for (const char* path : {"missing.png", "broken.png"}) {
        SCOPED_TRACE(path);
        PrepareImageFile(path);
        EXPECT_EQ(LoadImageFile(path), -1);
    }
    PrepareSoundFile("missing.ogg");
    SetSoundLoadMode(SoundDecodedAtLoad);
    EXPECT_EQ(LoadSoundFile("missing.ogg", 1), -1);
}

TEST_F(Preparation, ForgottenPreparationsAreDroppedAndLoadsStillWork) {
    PrepareImageFile("sheet.png");
    PrepareImageFile("back.jpg");
    PrepareSoundFile("tone.ogg");
    EXPECT_EQ(ForgetPreparedMedia(), 0);
    EXPECT_EQ(kitPreparedBytes(), 0);
    EXPECT_NE(LoadImageFile("sheet.png"), -1);
    SetSoundLoadMode(SoundDecodedAtLoad);
    EXPECT_NE(LoadSoundFile("tone.ogg", 1), -1);
}

TEST_F(Preparation, AForkedChildLoadsWhatItsParentWasPreparing) {
    for (int round = 0; round < 20; ++round) {
        PrepareImageFile("sheet.png");
        PrepareImageFile("back.jpg");
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            alarm(20);  // a child stuck waiting on a worker it does not have fails the test
            const bool ok = LoadImageFile("sheet.png") != -1 && LoadImageFile("back.jpg") != -1 &&
                            PrepareImageFile("sheet.png") == 0 && LoadImageFile("sheet.png") != -1;
            _exit(ok ? 0 : 1);
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status)) << "round " << round;
        ASSERT_EQ(WEXITSTATUS(status), 0) << "round " << round;
        ForgetPreparedMedia();
    }
}

TEST_F(Preparation, MeasuringPreparesNothing) {
    HeadlessSetMeasureOnly(true);
    PrepareImageFile("sheet.png");
    HeadlessSetMeasureOnly(false);
    ASSERT_EQ(OpenFrameLog("loads.log"), 0);
    EXPECT_NE(LoadImageFile("sheet.png"), -1);
    EXPECT_EQ(loadsLogged(), std::vector<std::string>{"picture sheet.png"}) << "nothing was waiting to be taken";
}
}  // namespace
