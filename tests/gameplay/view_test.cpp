// The view: background placement by number, the crossfade, the camera, the
// boss bar, the score counting up, banners and the white screen.
#include <gtest/gtest.h>

#include <vector>

#include "gameplay/backgrounds.h"
#include "gameplay/hud.h"
#include "gameplay/play_state.h"
#include "gameplay/view.h"
#include "kit/kit_headless.h"
#include "play_fixture.h"
#include "records/scores.h"
#include "spine/frame_service.h"
#include "spine/presentation.h"
#include "spine/guarded_int.h"

namespace {
// Mirrors LayerSpot with an exact comparison, so expected positions must be computed with the same
// precision as the code under test.
struct Spot {
    int32_t layer;
    float x, y;
    bool operator==(const Spot& o) const { return layer == o.layer && x == o.x && y == o.y; }
};
// Lets the test library print readable positions when two lists differ.
std::ostream& operator<<(std::ostream& out, const Spot& s) {
    return out << "{" << s.layer << ", " << s.x << ", " << s.y << "}";
}
// The buffer has room for four placements, and only the first n are filled. A number with no
// background gives n = 0 and so an empty list.
std::vector<Spot> spotsOf(int32_t number, int32_t frame) {
    LayerSpot spots[4];
    int32_t n = backgroundSpots(number, frame, spots);
    std::vector<Spot> out;
    for (int32_t i = 0; i < n; ++i) out.push_back({spots[i].layer, spots[i].x, spots[i].y});
    return out;
}
// Rounds a double result to the single precision in which positions are stored, which the exact
// comparison in Spot depends on.
float f(double v) { return static_cast<float>(v); }
}  // namespace

class ViewTest : public PlayTest {};

TEST_F(ViewTest, BackgroundPlacements) {
    view.scrollX = 336;
    view.scrollY = 840;
    using S = std::vector<Spot>;
    // At frame 7 the back layer has moved 7 * 2/7 = 2 pixels and the front one 70. The second copy
    // of the front layer sits 1024 to the right, at 954, to fill the gap the first leaves.
    EXPECT_EQ(spotsOf(0, 7), (S{{0, -2, 0}, {1, -70, 0}, {1, 954, 0}}));
    // The front offset wraps at the picture width: 1100 % 1024 = 76. The back layer's rate is
    // rounded to a float before the product is taken in double, and the expected value repeats
    // both steps.
    EXPECT_EQ(spotsOf(0, 110), (S{{0, -f(110 * double(f(2.0 / 7))), 0}, {1, -76, 0}, {1, 948, 0}}));
    // Here the layers move vertically, so the second front copy lies 1024 above the first instead
    // of beside it.
    EXPECT_EQ(spotsOf(1, 57), (S{{0, 0, 34 - 544}, {1, 0, 285}, {1, 0, 285 - 1024}}));
    EXPECT_EQ(spotsOf(2, 719),
              (S{{0, -f(719 * double(f(8.0 / 23))), 0}, {1, -(7190 % 1024), 0}, {1, 1024 - 7190 % 1024, 0}}));
    // The front layer is at 7440 % 1024 = 272. Both layers are also shifted up by 2 here, which
    // they were not at frame 719, so the vertical offset depends on the frame as well.
    EXPECT_EQ(spotsOf(2, 744), (S{{0, -f(744 * double(f(8.0 / 23))), -2}, {1, -272, -2}, {1, 752, -2}}));
    EXPECT_EQ(spotsOf(3, 24), (S{{0, 0, -17}, {1, -240, 0}, {1, 784, 0}}));
    // Both layers wrap and are drawn twice, which fills all four slots: 1500 % 1024 = 476 for the
    // front one, with its copy at 548.
    EXPECT_EQ(spotsOf(4, 100), (S{{0, -1000, 0}, {0, 24, 0}, {1, -476, 0}, {1, 548, 0}}));
    EXPECT_EQ(spotsOf(5, 75), (S{{0, -110, 85 - 544}, {0, 530, 85 - 544}, {1, -485, 85 - 544}, {1, 155, 85 - 544}}));
    EXPECT_EQ(spotsOf(6, 15), (S{{0, -4, 0}, {1, -60, 0}, {1, 964, 0}}));
    EXPECT_EQ(spotsOf(7, 300), (S{{0, -f(300 * double(f(4.0 / 15))), 0}, {1, -176, -100}, {1, 848, -100}}));
    EXPECT_EQ(spotsOf(8, 120), (S{{0, -20, 0}, {1, -176, 0}, {1, 848, 0}}));
    EXPECT_EQ(spotsOf(9, 5), (S{{0, 80, 0}, {1, 160, 0}}));
    EXPECT_EQ(spotsOf(10, 100), (S{{0, -476, 0}, {0, 548, 0}, {1, -976, 0}, {1, 48, 0}}));
    // Numbers outside the known range, above or below, give no placements and no error.
    EXPECT_TRUE(spotsOf(11, 5).empty());
    EXPECT_TRUE(spotsOf(-2, 5).empty());
}

TEST_F(ViewTest, CrossfadeOpacitiesAndSwap) {
    std::vector<int32_t> expected;
    // The values checked agree with step * 255 / 33 cut to a whole number: 7.7 gives 7, 15.5 gives
    // 15 and 247.3 gives 247. The fade therefore stops short of full opacity, and the swap
    // completes it.
    for (int32_t step = 0; step <= 32; ++step) expected.push_back(crossfadeOpacity(step));
    EXPECT_EQ(expected.front(), 0);
    EXPECT_EQ(expected[1], 7);
    EXPECT_EQ(expected[2], 15);
    EXPECT_EQ(expected.back(), 247);

    setBackground(4);
    for (int frame = 0; frame < 20; ++frame) drawBackgrounds();
    EXPECT_EQ(view.fadeFrame, 20);
    setBackground(2);  // replaces the incoming one and restarts the fade
    EXPECT_EQ(view.fadeFrame, 0);
    EXPECT_EQ(view.incomingBackground.number, 2);
    // After 32 draws the fade is at its last step and the current background is still none. The
    // draw after that moves the incoming one into its place and clears the incoming slot.
    for (int frame = 0; frame < 32; ++frame) drawBackgrounds();
    EXPECT_EQ(view.currentBackground.number, -1);
    drawBackgrounds();
    EXPECT_EQ(view.fadeFrame, -1);
    EXPECT_EQ(view.currentBackground.number, 2);
    EXPECT_EQ(view.currentBackground.frame, 33);  // keeps its own count from setBackground on
    EXPECT_EQ(view.incomingBackground.number, -1);
    drawBackgrounds();
    EXPECT_EQ(view.currentBackground.frame, 34);
}

TEST_F(ViewTest, NoBackgroundIsAWhiteScreen) {
    // Painting the screen black first means that any white found afterwards was drawn by
    // drawBackgrounds.
    drawColourBox(0, 0, 0, 0, 0, 640, 480, 255, 1);
    drawBackgrounds();
    EXPECT_EQ(HeadlessBackBuffer()[240 * 640 + 320] & 0xFFFFFF, 0xFFFFFFu);
    EXPECT_EQ(HeadlessBackBuffer()[0] & 0xFFFFFF, 0xFFFFFFu);
}

TEST_F(ViewTest, CameraSteps) {
    view.cameraX = 0;
    view.cameraTargetX = 2500;
    view.cameraY = 100;
    view.cameraTargetY = 99.5f;
    // The step limits how far each axis moves per call. X needs three calls, 1000, 2000 and 2500,
    // and the last is shortened so as not to overshoot. Y is only 0.5 away and arrives in the
    // first.
    view.cameraStep = 1000;
    stepCamera();
    EXPECT_EQ(view.cameraX, 1000);
    EXPECT_EQ(view.cameraY, 99.5f);
    stepCamera();
    stepCamera();
    EXPECT_EQ(view.cameraX, 2500);
    view.cameraX = 10;
    view.zoom = 1;
    // The camera's position maps to the screen centre: 25 - 10 + 320 = 335, and for y, 109.5 -
    // 99.5 + 240 = 250.
    EXPECT_EQ(worldToScreenX(25), 335);
    EXPECT_EQ(worldToScreenY(99.5f + 10), 250);
}

TEST_F(ViewTest, BossBarGrowsWhiteAndTurnsRedAt500) {
    // The width is cut to a whole pixel after scaling, so 1000 gives 615 and not twice 307.
    EXPECT_EQ(bossBarWidth(500), 307);
    EXPECT_EQ(bossBarWidth(1000), 615);
    guardedSet(play.bossLife, 500);
    play.bossLifeShown = -1;
    int frames = 0;
    // The shown value rises by 10 a frame, so 50 frames lead from -1 to 499 and one shorter step
    // reaches 500. The limit of 100 ends the loop if the value never settles.
    while (play.bossLifeShown != 500.0f && frames < 100) {
        drawHud();
        ++frames;
        uint32_t bar = HeadlessBackBuffer()[12 * 640 + 14] & 0xFFFFFF;
        if (play.bossLifeShown != 500.0f) {
            EXPECT_EQ(bar, 0xFFFFFFu) << frames;  // moving: white
        } else {
            EXPECT_EQ(bar >> 16, 0xFFu);  // at rest: red
            EXPECT_LT((bar >> 8) & 0xFF, 0x80u);
        }
    }
    EXPECT_EQ(frames, 51);  // -1, 9, ..., 499, then 500
}

TEST_F(ViewTest, ScoreCountsUpOnePerFrame) {
    guardedSet(score, 100);
    play.scoreShown = 0;
    for (int frame = 1; frame <= 100; ++frame) {
        drawHud();
        EXPECT_EQ(play.scoreShown, frame);
    }
    drawHud();
    EXPECT_EQ(play.scoreShown, 100);
    guardedSet(score, 50);
    drawHud();
    EXPECT_EQ(play.scoreShown, 100);  // never counts down
}

TEST_F(ViewTest, BannerRunsSixtyFiveFramesAndRestarts) {
    showBanner(3);
    int frames = 0;
    while (play.bannerIndex != -1 && frames < 200) {
        drawBanner();
        ++frames;
        if (frames == 30) showBanner(4);
    }
    // The restart comes after the 30th draw, so the second banner gets its full 65 frames and
    // nothing is carried over from the first.
    EXPECT_EQ(frames, 30 + 65);
}

TEST_F(ViewTest, FlashCoversTheScreen) {
    drawColourBox(0, 0, 0, 0, 0, 640, 480, 255, 1);
    play.flashLevel = 255;
    drawFlash();
    EXPECT_EQ(HeadlessBackBuffer()[100 * 640 + 100] & 0xFFFFFF, 0xFFFFFFu);
}

// Reduced flashing: every white flash (the flash of a stage change or a
// guardian's defeat, the white of the clear, the white transitions after
// them) at no more than a quarter of its brightness, with nothing else
// changed; a black transition stays as it is.
TEST_F(ViewTest, ReducedFlashingDrawsWhiteAtAQuarter) {
    struct Case {
        const char* name;
        bool reduced;
        uint32_t expected;  // the pixel over black
    };
    // One channel is enough because everything drawn in this test is a shade of grey. The reduced
    // value 0x3F is 63, which is 255 / 4 cut to a whole number.
    const auto channel = [](uint32_t pixel) { return pixel & 0xFFu; };
    for (const Case& c : {Case{"normal", false, 0xFFu}, Case{"reduced", true, 0x3Fu}}) {
        SCOPED_TRACE(c.name);
        presentation.reduceFlashing = c.reduced;
        drawColourBox(0, 0, 0, 0, 0, 640, 480, 255, 1);
        play.flashLevel = 255;
        drawFlash();
        EXPECT_EQ(channel(HeadlessBackBuffer()[100 * 640 + 100]), c.expected) << "flash";
        play.flashLevel = 0;
        for (int32_t kind : {TransitionFadeIn, TransitionWipeFrom}) {
            drawColourBox(0, 0, 0, 0, 0, 640, 480, 255, 1);
            // Both kinds must cover the sampled pixel, near the right edge, at full strength on
            // their first draw, which is why a single drawTransition is enough.
            startTransition(static_cast<TransitionKind>(kind), 33, 255, 255, 255);
            drawTransition();
            EXPECT_EQ(channel(HeadlessBackBuffer()[240 * 640 + 620]), c.expected) << "white transition " << kind;
        }
        // Black over white stays black either way.
        drawColourBox(255, 255, 255, 0, 0, 640, 480, 255, 1);
        startTransition(TransitionFadeIn, 32, 0, 0, 0);
        drawTransition();
        EXPECT_EQ(channel(HeadlessBackBuffer()[240 * 640 + 620]), 0u) << "black transition";
        // Ends the transition so that none is still running when the next case starts.
        startTransition(TransitionNone, 0, 0, 0, 0);
    }
    // The options are global, so they are put back to their defaults; otherwise later tests in the
    // same process would draw dimmed flashes.
    presentation = PresentationOptions();
}

namespace {
uint32_t whitePixel(int, int) { return 0xFFFFFFu; }
uint32_t hudPixel(int x, int y) { return HeadlessBackBuffer()[y * 640 + x] & 0xFFFFFF; }
}  // namespace

// The pictures are written before the base fixture starts and removed after it ends, so they exist
// for its whole lifetime and other tests do not find them.
class HudPictures : public PlayTest {
protected:
    void SetUp() override {
        writePicture("data/res/game/effect.png", 500, 110, whitePixel);
        writePicture("data/res/game/chara.png", 512, 256, whitePixel);
        PlayTest::SetUp();
    }
    void TearDown() override {
        PlayTest::TearDown();
        removeFile("data/res/game/effect.png");
        removeFile("data/res/game/chara.png");
    }
};

TEST_F(HudPictures, DigitsTintedWhileCountingAndLivesIcon) {
    guardedSet(score, 12);
    play.scoreShown = 9;
    guardedSet(play.lives, 1);
    drawColourBox(0, 0, 0, 0, 0, 640, 480, 255, 1);
    // The digits are 44 pixels apart, so (63, 69) is still in the first and (64, 20) begins the
    // second. Black at x 108 shows there is no third.
    drawHud();  // shows 10, still counting: two tinted digits at x 20 and 64
    EXPECT_EQ(hudPixel(20, 20), 0xFF9696u);
    EXPECT_EQ(hudPixel(63, 69), 0xFF9696u);
    EXPECT_EQ(hudPixel(64, 20), 0xFF9696u);
    EXPECT_EQ(hudPixel(108, 20), 0u);
    EXPECT_EQ(hudPixel(9, 70), 0xFFFFFFu);  // the lives icon, 64 x 64 at (9, 70)
    EXPECT_EQ(hudPixel(72, 133), 0xFFFFFFu);
    drawHud();
    drawHud();  // reaches 12, tinted on that frame too
    // The HUD does not erase what it drew before, so without this the old icon would still be
    // there when its absence is checked.
    drawColourBox(0, 0, 0, 0, 0, 640, 480, 255, 1);
    guardedSet(play.lives, 0);
    drawHud();  // no longer counting: plain white
    EXPECT_EQ(play.scoreShown, 12);
    EXPECT_EQ(hudPixel(20, 20), 0xFFFFFFu);
    EXPECT_EQ(hudPixel(10, 110), 0u);  // no spare life, no icon
}
