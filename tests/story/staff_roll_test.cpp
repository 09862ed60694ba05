// The staff roll: phase lengths from "data/res/roll/roll.txt" (including
// zero and missing values), the scroll arithmetic, the credits' position on
// screen, the play music fading, and the wait for the closing track.
#include <gtest/gtest.h>

#include <string>

#include "kit/kit_headless.h"
#include "spine/audio.h"
#include "spine/frame_service.h"
#include "story/staff_roll.h"
#include "tests/support/screen_harness.h"

namespace {

const char* const kTiming = "data/res/roll/roll.txt";
constexpr uint32_t kFade = 66;
constexpr uint32_t kPictureColour = 0x406080;
constexpr uint32_t kFirstStrip = 0xE02020;
constexpr uint32_t kSecondStrip = 0x20E020;

class StaffRoll : public ::testing::Test {
  protected:
    void SetUp() override { startScreens(); }
    void TearDown() override {
        frameState.returnToTitle = false;
        stopScreens();
    }
};

struct RollCase {
    const char* name;
    const char* timing;  // null: no file
    uint32_t frames;
};

class RollLengths : public StaffRoll, public ::testing::WithParamInterface<RollCase> {};

TEST_P(RollLengths, PhasesRunTheirFrames) {
    const RollCase& c = GetParam();
    if (c.timing) writeTextFile(kTiming, c.timing);
    runStaffRoll();
    EXPECT_EQ(presentedFrames(), c.frames);
}

INSTANTIATE_TEST_SUITE_P(
    Timings, RollLengths,
    ::testing::Values(RollCase{"HoldAndScroll", "5 10 75", kFade + 5 + 10 + kFade},
                      RollCase{"ZeroHold", "0 10 75", kFade + 10 + kFade},
                      RollCase{"ZeroScrollMakesNoDivision", "7 0 75", kFade + 7 + kFade},
                      RollCase{"AllZero", "0 0 0", kFade + kFade},
                      RollCase{"NegativeValuesRunNothing", "-3 -9 -100", kFade + kFade},
                      RollCase{"MissingFileReadsAsZeros", nullptr, kFade + kFade},
                      RollCase{"ShortFile", "4", kFade + 4 + kFade}),
    [](const ::testing::TestParamInfo<RollCase>& info) { return info.param.name; });

TEST(StaffRollScroll, OffsetIsDividedFirstAndRoundedToFloat) {
    // 2000 pixels over 200 frames: 10 per frame, the last frame one step short.
    EXPECT_EQ(staffRollScrollOffset(75, 200, 0), 0.0f);
    EXPECT_EQ(staffRollScrollOffset(75, 200, 199), 1990.0f);
    // 2000 / 3 in double, times 2, rounded once to float.
    EXPECT_EQ(staffRollScrollOffset(75, 3, 2), static_cast<float>(2000.0 / 3 * 2));
    EXPECT_EQ(staffRollScrollOffset(75, 3, 2), 1333.3333740234375f);
    // Division first: 500 / 7 * 6 differs from 500 * 6 / 7 in the last bit of a double.
    EXPECT_EQ(staffRollScrollOffset(0, 7, 6), static_cast<float>(500.0 / 7 * 6));
    EXPECT_EQ(staffRollScrollOffset(-25, 10, 3), 0.0f);
    // Extents whose distance does not fit 32 bits stay defined.
    EXPECT_EQ(staffRollScrollOffset(2000000000, 1, 1), static_cast<float>(40000000500.0));
}

TEST_F(StaffRoll, CreditsRiseFromBelowTheScreen) {
    writeSolidPng("data/res/game/roll.jpg", 640, 480, kPictureColour);
    writePng("data/res/roll/roll.png", 512, 1000,
             [](int32_t x, int32_t) { return x < 256 ? kFirstStrip : kSecondStrip; });
    writeTextFile(kTiming, "0 200 75");
    // Scroll frame j is drawn in frame 67 + j and presented by frame 68 + j.
    struct Probe {
        uint32_t j;
        uint32_t centre, edge;
    };
    const Probe probes[] = {
        {0, kPictureColour, kPictureColour},   // strips still below the screen
        {100, kFirstStrip, kPictureColour},    // first strip fills the column
        {150, kSecondStrip, kPictureColour},   // second strip from y = -20
        {199, kSecondStrip, kPictureColour},   // second strip ends at y = 490
    };
    uint32_t seen[4][3] = {};
    setFrameScript([&](uint32_t frame) {
        for (int i = 0; i < 4; ++i) {
            if (frame == 68 + probes[i].j) {
                seen[i][0] = HeadlessPixel(320, 240) & 0xFFFFFF;
                seen[i][1] = HeadlessPixel(100, 240) & 0xFFFFFF;
                seen[i][2] = HeadlessPixel(320, 479) & 0xFFFFFF;
            }
        }
    });
    runStaffRoll();
    EXPECT_EQ(presentedFrames(), kFade + 200 + kFade);
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(probes[i].j);
        EXPECT_EQ(seen[i][0], probes[i].centre);
        EXPECT_EQ(seen[i][1], probes[i].edge);
    }
    EXPECT_EQ(seen[3][2], kSecondStrip) << "the second strip reaches past the bottom edge";
    EXPECT_EQ(seen[1][2], kFirstStrip);
}

TEST_F(StaffRoll, PlayMusicFadesDuringTheFadeIn) {
    writeToneOgg("data/res/game/bgm0.ogg", 1.0);
    playMusic("data/res/game/bgm0.ogg");
    int32_t stateAt[3] = {-1, -1, -1};
    setFrameScript([&](uint32_t frame) {
        if (frame == 1) stateAt[0] = music.musicState;
        if (frame == 66) stateAt[1] = music.musicState;
        if (frame == 68) stateAt[2] = music.musicState;
    });
    writeTextFile(kTiming, "0 0 0");
    runStaffRoll();
    EXPECT_EQ(stateAt[0], 2);
    EXPECT_EQ(stateAt[1], 2);
    EXPECT_EQ(stateAt[2], 0);
}

TEST_F(StaffRoll, ReturnToTitleDuringHoldEndsTheRoll) {
    writeToneOgg("data/res/roll/roll.ogg", 30.0);
    writeTextFile(kTiming, "100 100 75");
    setFrameScript([](uint32_t frame) {
        if (frame == 90) frameState.returnToTitle = true;
    });
    runStaffRoll();
    EXPECT_EQ(presentedFrames(), 90u);
}

TEST_F(StaffRoll, ClosingTrackLongerThanTheRollIsWaitedFor) {
    // The track starts after the 66 fade-in frames; its 6 s outlast the
    // 66 fade-out frames (about 2 s), and the black screen stays up until
    // it ends, about 194 frames of 31 ms after it started.
    writeToneOgg("data/res/roll/roll.ogg", 6.0);
    writeTextFile(kTiming, "0 0 0");
    runStaffRoll();
    EXPECT_NEAR(static_cast<double>(presentedFrames()), kFade + 6000.0 / 31, 3.0);
}

TEST_F(StaffRoll, ShortClosingTrackAddsNoFrames) {
    writeToneOgg("data/res/roll/roll.ogg", 0.5);
    writeTextFile(kTiming, "0 0 0");
    runStaffRoll();
    EXPECT_EQ(presentedFrames(), kFade + kFade);
}

TEST_F(StaffRoll, UnreadableClosingTrackDoesNotHang) {
    writeTextFile("data/res/roll/roll.ogg", "this is not an Ogg Vorbis stream");
    writeTextFile(kTiming, "0 0 0");
    runStaffRoll();
    EXPECT_EQ(presentedFrames(), kFade + kFade);
}

}  // namespace
