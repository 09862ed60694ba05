// The frame service: pacing against the millisecond clock, the FPS
// percentage, the transitions' band timing and the pause freeze, the
// playback label the replay code hands it, and the program-end hook.
#include <gtest/gtest.h>

#include <cstdlib>

#include "kit/kit.h"
#include "kit/kit_headless.h"
#include "spine/frame_service.h"
#include "spine/input.h"
#include "spine/program_end.h"
#include "tests/support/test_media.h"

namespace {
class FrameService : public ::testing::Test {
protected:
    void SetUp() override {
        HeadlessReset();
        ASSERT_EQ(InitKit(), 0);
        resetFrameService();
    }
    void TearDown() override { ShutdownKit(); }
};

uint32_t clockAfterPacing() {
    paceFrame();
    return timeGetTime();
}
}  // namespace

TEST_F(FrameService, ALateFrameKeepsTheScheduleUpTo32Milliseconds) {
    uint32_t t0 = clockAfterPacing();  // first call: sleeps one whole frame
    EXPECT_EQ(frameState.frameMark, t0);
    HeadlessAdvanceClock(40);          // 40 ms after the mark
    uint32_t late = timeGetTime();
    EXPECT_EQ(clockAfterPacing(), late);  // no sleep
    EXPECT_EQ(frameState.frameMark, t0 + 31);
    EXPECT_EQ(clockAfterPacing(), late + 22);  // the next frame keeps the 31 ms schedule
}

TEST_F(FrameService, AFrameFarBehindGivesUpTheDebt) {
    clockAfterPacing();
    HeadlessAdvanceClock(200);
    uint32_t late = timeGetTime();
    EXPECT_EQ(clockAfterPacing(), late);
    EXPECT_EQ(frameState.frameMark, late - 32);
    EXPECT_EQ(clockAfterPacing(), late);       // the next frame is not delayed
    EXPECT_EQ(clockAfterPacing(), late + 30);  // the one after is due 30 ms after the late call
}

TEST_F(FrameService, MeasuresThirtyThreeFramesPerWindowAtTheNominalRate) {
    EXPECT_EQ(frameState.measuredFps, 33);
    for (int i = 0; i < 33; ++i) paceFrame();
    EXPECT_EQ(frameState.measuredFps, 33);
    EXPECT_EQ(frameState.fpsFrameCount, 0);
}

TEST(FpsDisplay, Percentages) {
    EXPECT_EQ(fpsDisplayValue(33), 100);
    EXPECT_EQ(fpsDisplayValue(40), 121);
    EXPECT_EQ(fpsDisplayValue(2000), 999);
    EXPECT_EQ(fpsDisplayValue(0), 0);
}

namespace {
// Fraction of the back buffer covered in the transition colour after one
// drawTransition on a black screen.
double coveredAfterDraw() {
    SetBrightness(0, 0, 0);
    SetBlend(0, 255);
    DrawRectangle(0, 0, 640, 480, MakeColor(0, 0, 0), 1);
    drawTransition();
    const uint32_t* pixels = HeadlessBackBuffer();
    int covered = 0;
    for (int i = 0; i < 640 * 480; ++i) covered += (pixels[i] & 0xFFFFFF) == 0xFF0000;
    return covered / double(640 * 480);
}
}  // namespace

TEST_F(FrameService, WipeToColourBandsFor32Frames) {
    startTransition(TransitionWipeTo, 32, 255, 0, 0);
    for (int f = 0; f <= 32; ++f) {
        EXPECT_EQ(isTransitionRunning(), f < 32) << f;
        double covered = coveredAfterDraw();
        if (f == 0) {
            EXPECT_EQ(covered, 0.0);
        } else if (f < 31) {
            EXPECT_GT(covered, 0.0) << f;
            EXPECT_LT(covered, 1.0) << f;
        } else {
            EXPECT_EQ(covered, 1.0) << f;
        }
    }
    EXPECT_EQ(frameState.transitionKind, 0);
    // Band 15 (the left-most) starts at frame trunc(0.75 * 15) = 11: at frame 12
    // it is 2 pixels wide, growing leftwards from x = 40.
    startTransition(TransitionWipeTo, 32, 255, 0, 0);
    for (int f = 0; f < 12; ++f) coveredAfterDraw();
    drawTransition();
    const uint32_t* pixels = HeadlessBackBuffer();
    EXPECT_EQ(pixels[240 * 640 + 39] & 0xFFFFFF, 0xFF0000u);
    EXPECT_EQ(pixels[240 * 640 + 38] & 0xFFFFFF, 0xFF0000u);
}

TEST_F(FrameService, WipeFromColourUncoversFromTheRight) {
    startTransition(TransitionWipeFrom, 32, 255, 0, 0);
    EXPECT_EQ(coveredAfterDraw(), 1.0);
    for (int f = 1; f < 32; ++f) coveredAfterDraw();
    EXPECT_EQ(coveredAfterDraw(), 0.0);  // frame 32
    EXPECT_EQ(frameState.transitionKind, 0);
}

TEST_F(FrameService, FadeInAndPauseFreeze) {
    startTransition(TransitionFadeIn, 32, 255, 0, 0);
    frameState.paused = true;
    EXPECT_EQ(coveredAfterDraw(), 0.0);
    EXPECT_EQ(frameState.transitionFrame, 0);
    frameState.paused = false;
    coveredAfterDraw();
    EXPECT_EQ(frameState.transitionFrame, 1);
    EXPECT_EQ(startWhiteFadeIn(33), 255);
    EXPECT_EQ(frameState.transitionKind, 2);
    EXPECT_EQ(frameState.transitionLength, 33);
    EXPECT_EQ(frameState.transitionFrame, 0);
}

TEST_F(FrameService, LeaveRequestsReturnAtOnceWithoutCounting) {
    frameState.returnToTitle = true;
    uint32_t presented = HeadlessPresentedFrames();
    EXPECT_TRUE(serviceFrame());
    EXPECT_EQ(frameState.frameCounter, 0u);
    EXPECT_EQ(HeadlessPresentedFrames(), presented);
    frameState.returnToTitle = false;
    EXPECT_FALSE(serviceFrame());
    EXPECT_EQ(frameState.frameCounter, 1u);
    EXPECT_EQ(HeadlessPresentedFrames(), presented + 1);
}

TEST_F(FrameService, AClosedWindowEndsTheProgram) {
    HeadlessCloseWindow();
    EXPECT_EXIT(serviceFrame(), ::testing::ExitedWithCode(0), "");
}

TEST_F(FrameService, TheRegisteredEndRunsWhenTheWindowCloses) {
    EXPECT_EXIT(
        {
            setProgramEnd([] { std::_Exit(7); });
            HeadlessCloseWindow();
            serviceFrame();
        },
        ::testing::ExitedWithCode(7), "");
}

// The label the replay code sets is drawn (at 67.5, 153.5) while a replay
// plays back, and neither without playback nor while paused.
TEST_F(FrameService, ThePlaybackLabelShowsOnlyWhilePlayingBack) {
    ASSERT_TRUE(writeSolidPng("data/res/replay/label.png", 40, 20, 0x00FF00));
    const int32_t label = LoadImageFile("data/res/replay/label.png");
    ASSERT_NE(label, -1);
    setPlaybackLabel(label);
    struct Case {
        bool playing, paused, drawn;
    };
    const Case cases[] = {{true, false, true}, {false, false, false}, {true, true, false}};
    for (const Case& c : cases) {
        frameState.frameCounter = 30;  // the label's blink is fully opaque
        SetBrightness(255, 255, 255);
        SetBlend(1, 255);
        DrawRectangle(0, 0, 640, 480, MakeColor(0, 0, 0), 1);
        input.playbackActive = c.playing;
        frameState.paused = c.paused;
        drawPlaybackLabel();
        PresentFrame();
        EXPECT_EQ(HeadlessPixel(80, 160) & 0xFFFFFF, c.drawn ? 0x00FF00u : 0u) << c.playing << c.paused;
    }
    input.playbackActive = frameState.paused = false;
    setPlaybackLabel(-1);
    DeleteImage(label);
}
