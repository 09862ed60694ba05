// The headless front end: virtual clock, frame hook, window close, the
// skip-drawing switch and a full reset.
#include <gtest/gtest.h>

#include <vector>

#include "kit/kit.h"
#include "kit/kit_headless.h"

namespace {
struct HookLog {
    std::vector<uint32_t> frames;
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
    SleepEx(31, 1);
    SleepEx(0, 1);
    EXPECT_EQ(timeGetTime(), 31u);
    HeadlessAdvanceClock(1000);
    EXPECT_EQ(timeGetTime(), 1031u);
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
}  // namespace
