// Start-up and the logo splash, run on the headless kit.
#include <gtest/gtest.h>

#include <vector>

#include "kit/kit.h"
#include "kit/kit_headless.h"
#include "records/protected_file.h"
#include "shell/startup.h"
#include "spine/frame_service.h"
#include "tests/support/test_media.h"

namespace {
struct PresentLog {
    std::vector<uint32_t> corner;  // pixel (0, 0) of each presented frame
    std::vector<uint32_t> strip;   // pixel (100, 200): inside strip 3, inside strips 0-2
};

void logPresent(uint32_t, void* user) {
    auto* log = static_cast<PresentLog*>(user);
    // The mask keeps the 24 colour bits, so values compare directly with 0xRRGGBB constants.
    log->corner.push_back(HeadlessPixel(0, 0) & 0xFFFFFF);
    log->strip.push_back(HeadlessPixel(100, 220) & 0xFFFFFF);
}

int32_t markerValue() {
    saveFormatVersion = 3;
    return dataMarkerValue();
}
}  // namespace

TEST(StartUp, SplashRunsItsPhasesFor115Frames) {
    std::remove("data/res/circle/circle.png");
    HeadlessReset();
    resetFrameService();
    saveFormatVersion = 3;
    ASSERT_TRUE(writeMarker(markerValue()));
    // One flat colour makes the fade readable: over black, green 200 at alpha a shows as 200 * a /
    // 255.
    ASSERT_TRUE(writeSolidPng("data/res/circle/circle.png", 512, 320, 0x00C800));
    initGame(1.0f);
    PresentLog log;
    // Installed only after initGame, so the log holds the splash's frames and nothing presented
    // earlier.
    HeadlessSetFrameHook(logPresent, &log);
    showLogoSplash();
    HeadlessSetFrameHook(nullptr, nullptr);
    EXPECT_EQ(frameState.frameCounter, 115u);
    ASSERT_EQ(log.corner.size(), 115u);
    // Service k presents what was drawn after service k - 1: presented frame
    // k (0-based) shows splash frame k - 1.
    auto splashCorner = [&](int frame) { return log.corner[frame + 1]; };
    // With 115 logged frames the highest index is 114, so frame may be at most 113.
    auto splashStrip = [&](int frame) { return log.strip[frame + 1]; };
    EXPECT_EQ(splashCorner(0), 0x000000u);
    EXPECT_EQ(splashCorner(7), 0xFFFFFFu);   // phase 3: white
    EXPECT_EQ(splashStrip(7), 0x000000u);    // strip 0 drawn dark
    EXPECT_EQ(splashStrip(2), 0x00C800u);    // phase 2: strip 0 plain on black
    // Phases 6-8: the pink box, (255, 100, 100) drawn with that brightness.
    for (int f = 24; f <= 40; ++f) EXPECT_EQ(splashCorner(f), 0xFF2727u) << f;
    // The frames on either side of the box are white, which pins its first and last frame. Its
    // 0x27 is 100 * 100 / 255 = 39.
    EXPECT_EQ(splashCorner(23), 0xFFFFFFu);
    EXPECT_EQ(splashCorner(41), 0xFFFFFFu);
    // Phase 13 (frames 74-106) fades strip 3 out over black.
    EXPECT_EQ(splashStrip(73), 0x00C800u);
    // Starts at the full green of 200. Equal neighbours are allowed, because rounding can give two
    // alphas the same value.
    uint32_t previous = 0xC8;
    for (int f = 75; f <= 106; ++f) {
        uint32_t g = (splashStrip(f) >> 8) & 0xFF;
        EXPECT_LE(g, previous) << f;
        previous = g;
    }
    // 200 * 8 / 255 is 6 in whole numbers, and the tolerance of 1 leaves room for rounding in the
    // blend.
    EXPECT_NEAR(previous, 200 * 8 / 255, 1);  // last fading frame: alpha 255 - 247
    EXPECT_EQ(splashStrip(108), 0x000000u);  // phase 14: black
    ShutdownKit();
}

TEST(StartUp, ALeaveRequestCutsTheSplashShort) {
    HeadlessReset();
    resetFrameService();
    ASSERT_EQ(InitKit(), 0);
    // Set before the splash begins, so the counter staying at 0 shows that the request is looked
    // at before the first frame is serviced.
    frameState.returnToTitle = true;
    showLogoSplash();
    EXPECT_EQ(frameState.frameCounter, 0u);
    frameState.returnToTitle = false;
    ShutdownKit();
}

TEST(StartUp, MissingOrWrongMarkerRefusesTheStartWithAMessage) {
    HeadlessReset();
    std::remove("data/res/velto.vlt");
    EXPECT_EXIT(initGame(1.0f), ::testing::ExitedWithCode(3), "data/res/velto.vlt");
    HeadlessReset();
    saveFormatVersion = 3;
    ASSERT_TRUE(writeMarker(markerValue() + 1));
    EXPECT_EXIT(initGame(1.0f), ::testing::ExitedWithCode(4), "another version");
    // Three bytes are one short of the int32_t marker value. Such a file counts as a wrong marker
    // with status 4, not as a missing one with status 3.
    uint8_t shortMarker[3] = {1, 2, 3};
    ASSERT_TRUE(writeFileBytes("data/res/velto.vlt", shortMarker, 3));
    EXPECT_EXIT(initGame(1.0f), ::testing::ExitedWithCode(4), "another version");
}

TEST(StartUp, ShutdownBeforeAnythingWasLoadedEndsCleanly) {
    HeadlessReset();
    // Neither initGame nor InitKit has run, so shutting down has to cope with nothing loaded,
    // print nothing and still end with status 0.
    EXPECT_EXIT(shutdownGame(), ::testing::ExitedWithCode(0), "^$");
}

TEST(StartUp, ClosingTheWindowDuringTheSplashEndsTheProgram) {
    HeadlessReset();
    resetFrameService();
    saveFormatVersion = 3;
    ASSERT_TRUE(writeMarker(markerValue()));
    // The hook is set inside the statement and so exists only in the child. Frame 40 falls within
    // the splash's 115 frames. runMainLoop has to end the process itself, since a statement that
    // returns fails the test.
    EXPECT_EXIT(
        {
            HeadlessSetFrameHook([](uint32_t n, void*) { if (n == 40) HeadlessCloseWindow(); }, nullptr);
            runMainLoop();
        },
        ::testing::ExitedWithCode(0), "^$");
}
