// The headless front end: virtual clock, frame hook, window close, the
// skip-drawing switch and a full reset.
#include <gtest/gtest.h>

#include <vector>

#include "kit/kit.h"
#include "kit/kit_headless.h"
#include "tests/support/test_media.h"

namespace {
// Exercises the scripted side of the kit: tests move the clock, the sound and the window state
// themselves and read back the results. That state outlives a test, so each one calls
// HeadlessReset before using the kit, and sets its switches after that call because a reset clears
// them. The hook test hands a HookLog through the hook's void pointer, which lets recordFrame
// collect frame numbers and close the window during a present.
struct HookLog {
    std::vector<uint32_t> frames;
    // Frame numbers start at 1, so the default of 0 never closes the window.
    uint32_t closeAt = 0;
};

void recordFrame(uint32_t presented, void* user) {
    auto* log = static_cast<HookLog*>(user);
    log->frames.push_back(presented);
    if (presented == log->closeAt) HeadlessCloseWindow();
}

TEST(Headless, SleepAdvancesTheVirtualClockAtOnce) {
    HeadlessReset();
    EXPECT_EQ(timeGetTime(), 0u);
    SleepEx(31);
    SleepEx(0);
    EXPECT_EQ(timeGetTime(), 31u);
    HeadlessAdvanceClock(1000);
    EXPECT_EQ(timeGetTime(), 1031u);
    // Adding 2^32 - 1 in 32 bits is the same as taking one away, so 1031 becomes 1030.
    HeadlessAdvanceClock(0xFFFFFFFFu);  // wraps like the 32-bit timer it stands for
    EXPECT_EQ(timeGetTime(), 1030u);
}

TEST(Headless, FrameHookSeesEveryPresentAndCanCloseTheWindow) {
    HeadlessReset();
    ASSERT_EQ(InitKit(), 0);
    HookLog log;
    log.closeAt = 3;
    HeadlessSetFrameHook(recordFrame, &log);
    int pumped = 0;
    // The close made during the third present shows at the fourth PumpMessages, which ends the
    // loop at 3. The cap of 10 keeps a lost close from looping forever.
    while (PumpMessages() == 0 && pumped < 10) {
        PresentFrame();
        ++pumped;
    }
    EXPECT_EQ(pumped, 3);
    EXPECT_EQ(log.frames, (std::vector<uint32_t>{1, 2, 3}));
    EXPECT_EQ(HeadlessPresentedFrames(), 3u);
    ShutdownKit();
    HeadlessReset();
    EXPECT_EQ(HeadlessPresentedFrames(), 0u);
    PresentFrame();
    EXPECT_EQ(log.frames.size(), 3u);  // the reset removed the hook
}

TEST(Headless, ResetClearsDrawingStateAndPictures) {
    HeadlessReset();
    InitKit();
    SetBlend(2, 10);
    // Left in force, zero brightness, the one-pixel clip or skipped drawing would each spoil the
    // pixel checked at (100, 100).
    SetBrightness(0, 0, 0);
    SetClipArea(0, 0, 1, 1);
    HeadlessSetSkipDrawing(true);
    HeadlessSetKey(KEY_ESCAPE, true);
    HeadlessReset();
    EXPECT_EQ(IsKeyDown(KEY_ESCAPE), 0);
    InitKit();
    DrawRectangle(100, 100, 101, 101, MakeColor(9, 9, 9), 1);  // copy, full brightness, full clip
    EXPECT_EQ(HeadlessBackBuffer()[100 * 640 + 100], 0x090909u);
    ShutdownKit();
}

// Measuring only: pictures keep their sizes (and their cells theirs) from
// the header alone, sounds load and play for no time, missing files still
// fail, and a reset turns measuring off.
TEST(Headless, MeasureOnlyKeepsSizesWithoutDecoding) {
    ASSERT_TRUE(writeSolidPng("m/a.png", 300, 17, 0x123456));
    ASSERT_TRUE(writeTestJpeg("m/b.jpg", 333, 81, std::vector<uint32_t>(333 * 81, 0x808080), 90));
    ASSERT_TRUE(writeToneOgg("m/c.ogg", 2.0));
    HeadlessReset();
    InitKit();
    HeadlessSetSkipDrawing(true);
    HeadlessSetMeasureOnly(true);
    struct Case {
        const char* path;
        int32_t width, height;
    };
    for (const Case& c : {Case{"m/a.png", 300, 17}, Case{"m/b.jpg", 333, 81}}) {
        SCOPED_TRACE(c.path);
        const int32_t image = LoadImageFile(c.path);
        ASSERT_NE(image, -1);
        int32_t w = 0, h = 0;
        EXPECT_EQ(GetImageSize(image, &w, &h), 0);
        EXPECT_EQ(w, c.width);
        EXPECT_EQ(h, c.height);
        // The cell asks for 100x100 but is cut at the picture's edge: 300 - 250 by 17 - 10 gives
        // 50x7 for the PNG, and the JPEG gives 83x71.
        const int32_t cell = DeriveSubImage(250, 10, 100, 100, image);
        EXPECT_EQ(GetImageSize(cell, &w, &h), 0);
        EXPECT_EQ(w, c.width - 250);
        EXPECT_EQ(h, c.height - 10);
        EXPECT_EQ(DrawImageAt(0, 0, cell, 1), 0);
    }
    EXPECT_EQ(LoadImageFile("m/missing.png"), -1);
    for (int32_t mode : {0, 3}) {
        SetSoundLoadMode(mode);
        const int32_t sound = LoadSoundFile("m/c.ogg", 1);
        ASSERT_NE(sound, -1);
        EXPECT_EQ(StartSound(sound, 1, 1), 0);
        // The tone was written two seconds long, so its having ended after this small step shows
        // that measuring gives it no playing time.
        HeadlessAdvanceAudio(1);
        EXPECT_EQ(IsSoundPlaying(sound), 0);
    }
    EXPECT_EQ(LoadSoundFile("m/missing.ogg", 1), -1);

    HeadlessReset();
    InitKit();
    const int32_t image = LoadImageFile("m/a.png");
    ASSERT_NE(image, -1);
    DrawImageAt(0, 0, image, 1);
    EXPECT_EQ(HeadlessBackBuffer()[5 * 640 + 5], 0x123456u) << "decoded and drawn again after a reset";
    ShutdownKit();
}
}  // namespace
