// Drawing on the headless framebuffer: brightness, the three blends, clip,
// position truncation, colour key, PNG alpha, JPEG, sub-images and handles.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "kit/kit.h"
#include "kit/kit_headless.h"
#include "kit/kit_internal.h"
#include "kit/render_internal.h"
#include "tests/support/test_media.h"

namespace {
// Leaves the top byte zero, which is how pixels read from the framebuffer compare in these tests.
uint32_t rgb(uint32_t r, uint32_t g, uint32_t b) { return (r << 16) | (g << 8) | b; }
// Reads the buffer being drawn to, not the presented one, and does no range check: x must be below
// 640 and y below 480.
uint32_t at(int x, int y) { return HeadlessBackBuffer()[y * 640 + x]; }
// An independent reference in floating point for the kit's integer div255, so expected values do
// not rely on the function they test.
uint32_t roundDiv255(uint32_t x) { return static_cast<uint32_t>(std::lround(x / 255.0)); }

// Each test starts from a reset headless state and a freshly initialised kit. The assertion in
// SetUp skips the test body when initialisation fails.
class Drawing : public ::testing::Test {
protected:
    void SetUp() override {
        HeadlessReset();
        ASSERT_EQ(InitKit(), 0);
    }
    void TearDown() override { ShutdownKit(); }
    // Besides filling the screen, this leaves brightness at full and the blend at plain copy, so
    // tests set their own state after calling it. It does not touch the clip area, which would
    // limit the fill too.
    void clearTo(uint32_t colour) {
        SetBrightness(255, 255, 255);
        SetBlend(0, 255);
        DrawRectangle(0, 0, 640, 480, colour, 1);
    }
};

TEST(DrawingMath, Div255RoundsExactly) {
    // 65025 is 255 * 255, so the loop covers every product of two byte values.
    for (uint32_t x = 0; x <= 65025; ++x) ASSERT_EQ(div255(x), roundDiv255(x)) << x;
}

TEST_F(Drawing, FilledRectangleIsBrightnessTimesColourWithExclusiveEdges) {
    clearTo(0);
    SetBrightness(128, 255, 0);
    SetBlend(0, 255);
    DrawRectangle(10, 20, 30, 25, MakeColor(200, 100, 50), 1);
    // Each channel is scaled by its own brightness: 200 * 128 / 255 = 100.4 gives 100, 100 at full
    // brightness stays 100, and 50 at zero becomes 0. The right and bottom edges, 30 and 25, are
    // not painted.
    const uint32_t expected = rgb(roundDiv255(200 * 128), 100, 0);
    EXPECT_EQ(at(10, 20), expected);
    EXPECT_EQ(at(29, 24), expected);
    EXPECT_EQ(at(30, 24), 0u);
    EXPECT_EQ(at(29, 25), 0u);
    EXPECT_EQ(at(9, 20), 0u);
    EXPECT_EQ(at(10, 19), 0u);
}

TEST_F(Drawing, OutlineIsOnePixelInsideTheRectangle) {
    clearTo(0);
    SetBrightness(255, 255, 255);
    SetBlend(1, 255);
    // With the last argument 0 only the border is drawn. Because the far edges are exclusive, its
    // last column is 109 and its last row 105.
    DrawRectangle(100, 100, 110, 106, MakeColor(255, 255, 255), 0);
    const uint32_t white = 0xFFFFFF;
    for (int x = 100; x < 110; ++x) {
        EXPECT_EQ(at(x, 100), white);
        EXPECT_EQ(at(x, 105), white);
    }
    for (int y = 100; y < 106; ++y) {
        EXPECT_EQ(at(100, y), white);
        EXPECT_EQ(at(109, y), white);
    }
    EXPECT_EQ(at(101, 101), 0u);
    EXPECT_EQ(at(108, 104), 0u);
    EXPECT_EQ(at(110, 100), 0u);
    EXPECT_EQ(at(100, 106), 0u);
}

TEST_F(Drawing, AlphaAndAdditiveBlendsOfRectangles) {
    struct Case {
        int mode, param;
        uint32_t under, colour, brightness;
        uint32_t expected;
    };
    // Source and destination are summed before the one rounding. For 50 over 100 at 128 that is
    // (6400 + 12700) / 255 = 74.9, so 75; rounding each part alone could differ by one.
    auto blend = [](uint32_t s, uint32_t d, uint32_t a) { return roundDiv255(s * a + d * (255 - a)); };
    // Mode 1 mixes, mode 2 adds and mode 0 copies. Adding 100 to 200 stops at 255. With parameter
    // 128 the source is first reduced to 50, giving 250. In the row with brightness 51, 255
    // becomes 51 before it is added to 10.
    const Case cases[] = {
        {1, 128, rgb(0, 0, 0), rgb(255, 255, 255), 255, rgb(128, 128, 128)},
        {1, 128, rgb(200, 100, 0), rgb(0, 50, 255), 255, rgb(blend(0, 200, 128), blend(50, 100, 128), blend(255, 0, 128))},
        {1, 0, rgb(9, 8, 7), rgb(255, 255, 255), 255, rgb(9, 8, 7)},
        {1, 300, rgb(9, 8, 7), rgb(1, 2, 3), 255, rgb(1, 2, 3)},  // parameter clamped to 255
        {2, 255, rgb(200, 100, 0), rgb(100, 100, 100), 255, rgb(255, 200, 100)},
        {2, 128, rgb(200, 100, 0), rgb(100, 100, 100), 255, rgb(250, 150, 50)},
        {2, 255, rgb(10, 10, 10), rgb(255, 255, 255), 51, rgb(61, 61, 61)},  // brightness then add
        {0, 17, rgb(10, 10, 10), rgb(40, 80, 120), 128, rgb(20, 40, 60)},   // copy ignores the parameter
    };
    for (const Case& c : cases) {
        clearTo(c.under);
        SetBrightness(c.brightness, c.brightness, c.brightness);
        SetBlend(c.mode, c.param);
        DrawRectangle(0, 0, 4, 4, c.colour, 1);
        EXPECT_EQ(at(2, 2), c.expected) << "mode " << c.mode << " param " << c.param;
        // (4, 4) lies just outside the exclusive corner, so it must keep the colour beneath.
        EXPECT_EQ(at(4, 4), c.under);
    }
}

TEST_F(Drawing, ClipAreaBoundsEveryDraw) {
    clearTo(0);
    // The clip's right and bottom edges are exclusive like those of a rectangle: 19 is painted, 20
    // is not. It is set after clearTo so that the clear reaches the whole screen.
    SetClipArea(10, 10, 20, 20);
    SetBrightness(255, 255, 255);
    SetBlend(0, 255);
    DrawRectangle(0, 0, 640, 480, 0xFFFFFF, 1);
    EXPECT_EQ(at(9, 10), 0u);
    EXPECT_EQ(at(10, 9), 0u);
    EXPECT_EQ(at(10, 10), 0xFFFFFFu);
    EXPECT_EQ(at(19, 19), 0xFFFFFFu);
    EXPECT_EQ(at(20, 19), 0u);
    EXPECT_EQ(at(19, 20), 0u);
    SetClipArea(-50, -50, 9999, 9999);  // clamped to the screen
    DrawRectangle(-10, -10, 700, 500, 0x123456, 1);
    EXPECT_EQ(at(0, 0), 0x123456u);
    EXPECT_EQ(at(639, 479), 0x123456u);
    // Extreme corners: the outline lies off screen, nothing overflows.
    DrawRectangle(INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX, 0xFFFFFF, 0);
    // The width here, INT32_MAX - INT32_MIN, does not fit an int, so corners have to be clamped to
    // the clip before any subtraction.
    DrawRectangle(INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX, 0xABCDEF, 1);
    EXPECT_EQ(at(320, 240), 0xABCDEFu);
}

// A 4x3 test sheet: row 0 red, green, magenta (the key), half-alpha blue;
// rows 1 and 2 hold distinct grey levels.
std::vector<uint32_t> sheetPixels() {
    std::vector<uint32_t> p(12);
    p[0] = 0xFFFF0000;
    p[1] = 0xFF00FF00;
    p[2] = 0xFFFF00FF;
    p[3] = 0x800000FF;
    // Pixel (x, y) has index y * 4 + x and a grey of ten times that index, so a colour tells which
    // pixel was drawn: (0, 1) is 40 and (3, 2) is 110.
    for (int i = 4; i < 12; ++i) p[i] = 0xFF000000u | rgb(i * 10, i * 10, i * 10);
    return p;
}

TEST_F(Drawing, ImageColourKeyAlphaAndTruncatedPosition) {
    ASSERT_TRUE(writeTestPng("sheet.png", 4, 3, sheetPixels()));
    // The key colour is set before loading, so it is in force when the sheet's pixels are read.
    SetTransparentColor(255, 0, 255);
    int32_t sheet = LoadImageFile("sheet.png");
    ASSERT_GE(sheet, 0);
    int32_t w = 0, h = 0;
    ASSERT_EQ(GetImageSize(sheet, &w, &h), 0);
    EXPECT_EQ(w, 4);
    EXPECT_EQ(h, 3);

    const uint32_t under = rgb(100, 100, 100);
    clearTo(under);
    SetBrightness(255, 255, 255);
    SetBlend(1, 255);
    ASSERT_EQ(DrawImageAt(10.9f, 20.7f, sheet, 1), 0);  // lands at (10, 20)
    EXPECT_EQ(at(10, 20), 0xFF0000u);
    EXPECT_EQ(at(11, 20), 0x00FF00u);
    EXPECT_EQ(at(12, 20), under);  // colour key: untouched
    // The pixel's alpha is 128, so 127 parts of the background remain: 12700 / 255 gives 50 for
    // red and green, and (32640 + 12700) / 255 gives 178 for blue.
    EXPECT_EQ(at(13, 20), rgb(roundDiv255(100 * 127), roundDiv255(100 * 127), roundDiv255(255 * 128 + 100 * 127)));
    EXPECT_EQ(at(10, 21), rgb(40, 40, 40));
    EXPECT_EQ(at(13, 22), rgb(110, 110, 110));
    EXPECT_EQ(at(9, 20), under);
    EXPECT_EQ(at(10, 19), under);

    // Toward zero: -0.9 becomes 0 and -1.5 becomes -1 (the first row is cut).
    clearTo(under);
    // Column 0 is still visible at x 0; rounding down instead would move the image to -1 and lose
    // it. Vertically the image starts at -1, so sheet row 1 lands on screen row 0.
    DrawImageAt(-0.9f, -1.5f, sheet, 1);
    EXPECT_EQ(at(0, 0), rgb(40, 40, 40));
    EXPECT_EQ(at(3, 1), rgb(110, 110, 110));
    EXPECT_EQ(at(0, 2), under);

    // Positions no int can hold draw nothing.
    clearTo(under);
    // Drawing nothing still returns 0, because an unusable position is not treated as a bad
    // handle.
    EXPECT_EQ(DrawImageAt(NAN, 5, sheet, 1), 0);
    EXPECT_EQ(DrawImageAt(-3e9f, 5, sheet, 1), 0);
    EXPECT_EQ(DrawImageAt(5, INFINITY, sheet, 1), 0);
    EXPECT_EQ(at(0, 5), under);
    EXPECT_EQ(at(5, 5), under);

    // Half opacity times the pixel's own alpha; brightness per channel.
    clearTo(0);
    SetBlend(1, 128);
    SetBrightness(255, 128, 0);
    DrawImageAt(0, 0, sheet, 1);
    EXPECT_EQ(at(0, 0), rgb(128, 0, 0));
    EXPECT_EQ(at(3, 0), 0u);  // blue with green/blue brightness 0 -> black
    // Brightness is applied and rounded before opacity. Green goes from 40 to 20 by brightness and
    // then to 10 by opacity, while red, at full brightness, is only halved to 20.
    EXPECT_EQ(at(0, 1), rgb(roundDiv255(40 * 128), roundDiv255(roundDiv255(40 * 128) * 128), 0));

    // Additive with the image's alpha.
    clearTo(rgb(200, 200, 200));
    SetBlend(2, 255);
    SetBrightness(255, 255, 255);
    DrawImageAt(0, 0, sheet, 1);
    // Red saturates at 255, the key pixel adds nothing, and the half-alpha blue adds 128 to 200,
    // which saturates as well.
    EXPECT_EQ(at(0, 0), rgb(255, 200, 200));
    EXPECT_EQ(at(2, 0), rgb(200, 200, 200));
    EXPECT_EQ(at(3, 0), rgb(200, 200, 255));
    EXPECT_EQ(DeleteImage(sheet), 0);
}

TEST_F(Drawing, SubImagesShareAndCutAtTheSheetEdges) {
    ASSERT_TRUE(writeTestPng("sheet.png", 4, 3, sheetPixels()));
    int32_t sheet = LoadImageFile("sheet.png");
    ASSERT_GE(sheet, 0);
    // The requested 10 x 10 is cut to what remains of the sheet from (2, 1), which is 4 - 2 by 3 -
    // 1. An oversized request is trimmed, whereas an origin outside the sheet or a zero size,
    // tried below, fails with -1.
    int32_t cell = DeriveSubImage(2, 1, 10, 10, sheet);
    ASSERT_GE(cell, 0);
    int32_t w = 0, h = 0;
    GetImageSize(cell, &w, &h);
    EXPECT_EQ(w, 2);
    EXPECT_EQ(h, 2);
    int32_t inner = DeriveSubImage(1, 1, 5, 5, cell);  // a cell of a cell: sheet pixel (3, 2)
    ASSERT_GE(inner, 0);
    GetImageSize(inner, &w, &h);
    EXPECT_EQ(w, 1);
    EXPECT_EQ(h, 1);
    EXPECT_EQ(DeriveSubImage(4, 0, 1, 1, sheet), -1);
    EXPECT_EQ(DeriveSubImage(0, 3, 1, 1, sheet), -1);
    EXPECT_EQ(DeriveSubImage(-1, 0, 1, 1, sheet), -1);
    EXPECT_EQ(DeriveSubImage(0, 0, 0, 1, sheet), -1);

    // Deleting the sheet leaves its cells drawable.
    EXPECT_EQ(DeleteImage(sheet), 0);
    EXPECT_EQ(DeleteImage(sheet), -1);
    clearTo(0);
    SetBrightness(255, 255, 255);
    SetBlend(1, 255);
    DrawImageAt(50, 60, cell, 1);
    // Sheet pixel (2, 1) has index 6 and so grey 60, which proves that the cell still reads the
    // right pixels after its sheet was deleted.
    EXPECT_EQ(at(50, 60), rgb(60, 60, 60));
    EXPECT_EQ(at(51, 61), rgb(110, 110, 110));
    EXPECT_EQ(at(52, 60), 0u);
    EXPECT_EQ(at(50, 62), 0u);
    DrawImageAt(0, 0, inner, 1);
    EXPECT_EQ(at(0, 0), rgb(110, 110, 110));
    EXPECT_EQ(at(1, 0), 0u);
    EXPECT_EQ(DeleteImage(cell), 0);
    EXPECT_EQ(DeleteImage(inner), 0);
    // The count returns to zero only once the sheet and both cells are deleted, so a handle left
    // behind shows up here.
    EXPECT_EQ(kitLiveImageCount(), 0);
}

TEST_F(Drawing, KeyedCellsKeepTheBackgroundUnderTheKey) {
    ASSERT_TRUE(writeTestPng("sheet.png", 4, 3, sheetPixels()));
    int32_t sheet = LoadImageFile("sheet.png");
    int32_t keyed = DeriveSubImage(0, 0, 3, 1, sheet);  // red, green, key
    ASSERT_GE(keyed, 0);
    const uint32_t under = rgb(7, 8, 9);
    // The key holds in plain copy mode as well as in alpha mode. It has to be matched before
    // brightness is applied: at 128 the key colour would turn into (128, 0, 128), no longer match,
    // and be painted.
    for (int mode : {0, 1}) {
        for (int bright : {255, 128}) {
            clearTo(under);
            SetBlend(mode, 255);
            SetBrightness(bright, bright, bright);
            DrawImageAt(3, 4, keyed, 1);
            EXPECT_EQ(at(3, 4), rgb(roundDiv255(255 * bright), 0, 0));
            EXPECT_EQ(at(4, 4), rgb(0, roundDiv255(255 * bright), 0));
            EXPECT_EQ(at(5, 4), under) << mode << " " << bright;
            EXPECT_EQ(at(6, 4), under);
        }
    }
    SetBlend(1, 255);
    SetBrightness(255, 255, 255);
    DrawImageAt(3, 4, keyed, 0);  // transparency off: the key colour shows
    EXPECT_EQ(at(5, 4), rgb(255, 0, 255));
}

TEST_F(Drawing, InvalidHandlesAndMissingFilesFailHarmlessly) {
    const int32_t bad[] = {-1, 0, 12345, -77};
    for (int32_t h : bad) {
        // The sizes start at 5, so the check on w shows that a failed call leaves the caller's
        // variable unchanged.
        int32_t w = 5, hh = 5;
        EXPECT_EQ(DrawImageAt(0, 0, h, 1), -1);
        EXPECT_EQ(DeleteImage(h), -1);
        EXPECT_EQ(DeriveSubImage(0, 0, 1, 1, h), -1);
        EXPECT_EQ(GetImageSize(h, &w, &hh), -1);
        EXPECT_EQ(w, 5);
    }
    EXPECT_EQ(LoadImageFile("no-such-file.png"), -1);
    EXPECT_EQ(LoadImageFile(nullptr), -1);
    FILE* junk = std::fopen("junk.png", "wb");
    // The text opens with a valid PNG signature, so recognising the format is not enough: the
    // decoder itself has to fail without leaving a handle. The JPEG below works the same way.
    std::fputs("\x89PNG\r\n\x1a\n truncated", junk);
    std::fclose(junk);
    EXPECT_EQ(LoadImageFile("junk.png"), -1);
    junk = std::fopen("junk.jpg", "wb");
    std::fputs("\xFF\xD8\xFF\xE0 not really", junk);
    std::fclose(junk);
    EXPECT_EQ(LoadImageFile("junk.jpg"), -1);
    EXPECT_EQ(SetBlend(3, 0), -1);
    // Handle 0 is refused as a render target while -2 is accepted, although negative handles are
    // invalid in the image calls above.
    EXPECT_EQ(SetRenderTarget(0), -1);
    EXPECT_EQ(SetRenderTarget(-2), 0);
}

TEST_F(Drawing, JpegLoadsOpaque) {
    // One flat colour keeps compression errors small, but JPEG is lossy, so the channels are
    // compared with a tolerance of 2. The format carries no alpha, so at full opacity the image
    // must replace the black beneath it.
    std::vector<uint32_t> pixels(16 * 16, rgb(40, 160, 220));
    ASSERT_TRUE(writeTestJpeg("flat.jpg", 16, 16, pixels, 100));
    int32_t image = LoadImageFile("flat.jpg");
    ASSERT_GE(image, 0);
    clearTo(0);
    SetBrightness(255, 255, 255);
    SetBlend(1, 255);
    DrawImageAt(0, 0, image, 1);
    uint32_t p = at(8, 8);
    EXPECT_NEAR(int((p >> 16) & 255), 40, 2);
    EXPECT_NEAR(int((p >> 8) & 255), 160, 2);
    EXPECT_NEAR(int(p & 255), 220, 2);
    EXPECT_EQ(at(16, 8), 0u);
}

TEST_F(Drawing, PresentCopiesTheBackBufferAndWritesPng) {
    clearTo(rgb(1, 2, 3));
    // HeadlessPixel reads the last presented frame, so the colour just drawn to the back buffer
    // does not show until PresentFrame.
    EXPECT_EQ(HeadlessPixel(0, 0), 0u);
    PresentFrame();
    EXPECT_EQ(HeadlessPresentedFrames(), 1u);
    EXPECT_EQ(HeadlessPixel(639, 479), rgb(1, 2, 3));
    DrawRectangle(5, 5, 6, 6, rgb(250, 0, 0), 1);
    EXPECT_EQ(HeadlessPixel(5, 5), rgb(1, 2, 3));  // not presented yet
    PresentFrame();
    // The second present put the red pixel into the frame that is saved. Loading the file and
    // drawing it over black checks writing and reading together.
    ASSERT_EQ(HeadlessWritePng("shot.png"), 0);
    int32_t shot = LoadImageFile("shot.png");
    ASSERT_GE(shot, 0);
    clearTo(0);
    SetBlend(1, 255);
    DrawImageAt(0, 0, shot, 1);
    EXPECT_EQ(at(5, 5), rgb(250, 0, 0));
    EXPECT_EQ(at(6, 5), rgb(1, 2, 3));
}

TEST_F(Drawing, SkipDrawingLeavesTheBufferAlone) {
    ASSERT_TRUE(writeTestPng("sheet.png", 4, 3, sheetPixels()));
    clearTo(0);
    // Set after clearTo, which draws and would otherwise be skipped too. Loading still returns a
    // usable handle in this mode, and the draws leave the black untouched.
    HeadlessSetSkipDrawing(true);
    int32_t sheet = LoadImageFile("sheet.png");
    EXPECT_GE(sheet, 0);
    SetBlend(0, 255);
    DrawRectangle(0, 0, 640, 480, 0xFFFFFF, 1);
    DrawImageAt(0, 0, sheet, 1);
    EXPECT_EQ(at(0, 0), 0u);
    // Switched back off so that the setting is not left on for whatever runs next.
    HeadlessSetSkipDrawing(false);
}
}  // namespace
