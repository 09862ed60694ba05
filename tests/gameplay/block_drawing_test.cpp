// Drawing the visible blocks: picture kind by character, the three-picture
// animation, the camera transform and the repeated edge cells, on pixels.
#include <gtest/gtest.h>

#include "gameplay/block_field.h"
#include "gameplay/view.h"
#include "kit/kit_headless.h"
#include "play_fixture.h"
#include "spine/frame_service.h"

namespace {
// Block picture i is a solid 96 x 96 cell of colour 0x1020xx with xx = 4i + 3.
uint32_t pictureColour(int32_t i) { return 0x102000u | static_cast<uint32_t>(4 * i + 3); }
uint32_t blockSheetPixel(int x, int y) { return pictureColour((y / 96) * 9 + x / 96); }
uint32_t pixelAt(int x, int y) { return HeadlessBackBuffer()[y * 640 + x] & 0xFFFFFF; }
}  // namespace

class BlockDrawing : public PlayTest {
protected:
    void SetUp() override {
        writePicture("data/res/game/block.png", 864, 576, blockSheetPixel);
        PlayTest::SetUp();  // the fixture's table: a -> kind 0, b -> kind 1, C -> kind 2
    }
    void TearDown() override {
        PlayTest::TearDown();
        removeFile("data/res/game/block.png");
    }
};

TEST_F(BlockDrawing, KindsAnimationCameraAndEdges) {
    loadFixtureStage(0, mapText({"ab.", "..C", "..."}));
    view.scrollX = view.scrollY = 48;
    view.cameraX = view.cameraY = 48;  // cell (0, 0) on screen from (272, 192) to (368, 288)
    for (uint32_t frame : {0u, 4u, 8u, 12u}) {
        frameState.frameCounter = frame;
        int32_t phase = static_cast<int32_t>((frame / 4) % 3);
        drawColourBox(0, 0, 0, 0, 0, 640, 480, 255, 1);
        drawBlocks();
        EXPECT_EQ(pixelAt(300, 200), pictureColour(0 + phase)) << frame;      // 'a' at (0, 0)
        EXPECT_EQ(pixelAt(400, 200), pictureColour(3 + phase)) << frame;      // 'b' at (1, 0)
        EXPECT_EQ(pixelAt(500, 300), pictureColour(6 + phase)) << frame;      // 'C' at (2, 1)
        EXPECT_EQ(pixelAt(200, 100), pictureColour(0 + phase)) << frame;      // (-1, -1) repeats (0, 0)
        EXPECT_EQ(pixelAt(600, 300), pictureColour(6 + phase)) << frame;      // (3, 1) repeats (2, 1)
        EXPECT_EQ(pixelAt(300, 300), 0u) << frame;                            // '.' has no picture
    }
    EXPECT_EQ(view.cameraTargetX, 48.0f);
    EXPECT_EQ(view.cameraStep, 1000.0f);
    // The camera, not the scroll, places the blocks this frame.
    view.cameraX = 58;
    frameState.frameCounter = 0;
    drawColourBox(0, 0, 0, 0, 0, 640, 480, 255, 1);
    drawBlocks();
    EXPECT_EQ(pixelAt(262, 200), pictureColour(0));
    EXPECT_EQ(pixelAt(359, 200), pictureColour(3));
}
