// Effects on pixels: a score popup's digits centred on its point, and
// debris drawn additively over what lies beneath.
#include <gtest/gtest.h>

#include "actors/actor_system.h"
#include "actors/effects.h"
#include "gameplay/view.h"
#include "kit/kit_headless.h"
#include "spine/frame_service.h"
#include "tests/gameplay/play_fixture.h"

namespace {
uint32_t whitePixel(int, int) { return 0xFFFFFFu; }
uint32_t pixelAt(int x, int y) { return HeadlessBackBuffer()[y * 640 + x] & 0xFFFFFF; }
}  // namespace

class EffectsDrawing : public PlayTest {
protected:
    void SetUp() override {
        writePicture("data/res/game/effect.png", 500, 110, whitePixel);
        PlayTest::SetUp();
        view.cameraX = 320;  // screen = world
        view.cameraY = 240;
        view.zoom = 1;
    }
    void TearDown() override {
        PlayTest::TearDown();
        removeFile("data/res/game/effect.png");
    }
};

TEST_F(EffectsDrawing, PopupDigitsAreCentred) {
    frameState.frameCounter = 500;
    spawnScorePopup(100, 400, 200.4f);  // rises to y = 200 in its first frame
    drawColourBox(0, 0, 0, 0, 0, 640, 480, 255, 1);
    updateActors(*world.actorList);
    // Three digits 15 apart, the first at 400 - 22.5: pixels 377 to 421.
    EXPECT_EQ(pixelAt(376, 205), 0u);
    EXPECT_EQ(pixelAt(377, 205), 0xFF9696u);  // tinted (255, 150, 150) when new
    EXPECT_EQ(pixelAt(421, 205), 0xFF9696u);
    EXPECT_EQ(pixelAt(422, 205), 0u);
    EXPECT_EQ(pixelAt(400, 219), 0xFF9696u);
    EXPECT_EQ(pixelAt(400, 220), 0u);
}

TEST_F(EffectsDrawing, DebrisAddsToTheBackground) {
    frameState.frameCounter = 500;
    spawnDebrisBurst(320, 240, 0, 0.0f);  // speed 0: all sixteen stay on the point
    drawColourBox(255, 255, 255, 0, 0, 640, 480, 255, 1);
    drawColourBox(40, 40, 40, 0, 0, 640, 480, 255, 1);
    uint32_t background = pixelAt(100, 100);
    updateActors(*world.actorList);
    uint32_t centre = pixelAt(320, 240);
    EXPECT_GT(centre >> 16, background >> 16);  // brighter than the background in every channel
    EXPECT_GT((centre >> 8) & 0xFF, (background >> 8) & 0xFF);
    EXPECT_GT(centre & 0xFF, background & 0xFF);
    EXPECT_EQ(centre, 0xFFFFFFu);  // sixteen additive layers saturate; alpha blending never would
    EXPECT_NE(pixelAt(300, 240), background);  // half-size 20: x from 300 to 339
    EXPECT_EQ(pixelAt(299, 240), background);
    EXPECT_EQ(pixelAt(340, 240), background);
    EXPECT_EQ(frameState.blendMode, 1);
}
