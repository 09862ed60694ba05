// The novel scene over fixture scripts: cross-fade length and skipping, the
// 8-frame guard on messages, counted commands, scripts without commands,
// bad line indexes and paths that do not fit their field.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kit/kit.h"
#include "kit/kit_headless.h"
#include "spine/audio.h"
#include "spine/frame_service.h"
#include "story/novel.h"
#include "tests/support/screen_harness.h"

namespace {

const char* const kScript = "data/res/game/nv0.txt";
constexpr uint32_t kBlue = 0x2040C0;
constexpr uint32_t kOrange = 0xC08020;
constexpr uint32_t kLineColours[2] = {0xF00000, 0x00F000};

class NovelScene : public ::testing::Test {
  protected:
    void SetUp() override {
        startScreens();
        writeSolidPng("data/res/novel/a.png", 64, 48, kBlue);  // small: cheap to draw
        writeSolidPng("data/res/novel/b.png", 64, 48, kOrange);
        writePng("data/res/novel/novel.png", 512, 60,
                 [](int32_t, int32_t y) { return kLineColours[y / 30]; });
    }
    void TearDown() override {
        frameState.returnToTitle = false;
        stopScreens();
    }
};

struct NovelCase {
    const char* name;
    std::string script;
    std::vector<KeyHold> keys;
    uint32_t frames;
    int32_t okSounds;
};

class NovelCases : public NovelScene, public ::testing::WithParamInterface<NovelCase> {};

TEST_P(NovelCases, RunsForTheExpectedFrames) {
    const NovelCase& c = GetParam();
    writeTextFile(kScript, c.script);
    setFrameScript(holdKeys(c.keys));
    runNovelScene();
    EXPECT_EQ(presentedFrames(), c.frames);
    EXPECT_EQ(soundStarts(music.okSound), c.okSounds);
}

const std::string kLongName(300, 'n');

INSTANTIATE_TEST_SUITE_P(
    Scripts, NovelCases,
    ::testing::Values(
        // Pictures: 33 frames unskipped; a press on any frame, the first
        // included, ends the cross-fade without a sound.
        NovelCase{"FadeToBlackRunsThirtyThreeFrames", "1 0 b 0", {}, 33, 0},
        NovelCase{"PressOnFirstPictureFrameSkips", "1 0 b data/res/novel/a.png", {{KEY_Z, 1, 1}}, 1, 0},
        NovelCase{"CancelSkipsPictureToo", "1 0 b data/res/novel/a.png", {{KEY_X, 20, 20}}, 20, 0},
        NovelCase{
            "HeldConfirmSkipsOnlyOnce", "2 0 b data/res/novel/a.png b data/res/novel/b.png", {{KEY_Z, 1, 40}}, 34, 0},
        NovelCase{"TwoPicturesInARow", "2 0 b data/res/novel/a.png b data/res/novel/b.png", {}, 66, 0},
        NovelCase{
            "SkippedFirstThenFullSecond", "2 0 b data/res/novel/a.png b data/res/novel/b.png", {{KEY_Z, 1, 1}}, 34, 0},
        // Messages: presses on frames 0-7 of the message are ignored.
        NovelCase{"PressesInGuardIgnored",
                  "1 1 m 0",
                  {{KEY_Z, 1, 1}, {KEY_Z, 3, 3}, {KEY_Z, 5, 5}, {KEY_Z, 7, 7}, {KEY_Z, 9, 9}},
                  9,
                  1},
        NovelCase{"PressOnGuardsLastFrameIgnored", "1 1 m 0", {{KEY_Z, 8, 8}, {KEY_X, 10, 10}}, 10, 1},
        NovelCase{"PressHeldOverGuardDoesNotCount", "1 1 m 0", {{KEY_Z, 8, 9}, {KEY_Z, 11, 11}}, 11, 1},
        NovelCase{"ReleaseAndPressOnFrameEight", "1 1 m 0", {{KEY_Z, 1, 7}, {KEY_Z, 9, 9}}, 9, 1},
        NovelCase{"HeldThroughMessageNeedsNewPress", "1 1 m 0", {{KEY_Z, 1, 11}, {KEY_Z, 13, 13}}, 13, 1},
        NovelCase{
            "PictureMessageFade", "3 1 b data/res/novel/a.png m 0 b 0", {{KEY_Z, 1, 1}, {KEY_Z, 10, 10}}, 10 + 33, 1},
        // Counted commands: an unknown symbol uses up one of them.
        NovelCase{"UnknownSymbolCounts", "2 1 q m 0 m 0", {{KEY_Z, 9, 9}, {KEY_Z, 18, 18}}, 9, 1},
        NovelCase{"UnknownSymbolSkipped", "3 1 q m 0 m 0", {{KEY_Z, 9, 9}, {KEY_Z, 18, 18}}, 18, 2},
        // No command at all ends the scene at once.
        NovelCase{"NoKnownCommand", "2 0 x y", {}, 0, 0}, NovelCase{"ZeroCommands", "0 0 m 0", {}, 0, 0},
        NovelCase{"NegativeCommandCount", "-4 0 m 0", {}, 0, 0}, NovelCase{"EmptyScript", "", {}, 0, 0},
        // More commands announced than written: the script ends where the file does.
        NovelCase{"HugeCountsEndWithTheFile", "2000000000 2000000000 m 1", {{KEY_Z, 9, 9}}, 9, 1},
        // Line indexes outside the sheet draw no line and still wait.
        NovelCase{"LineIndexesOutsideSheet",
                  "3 2 m 2 m -1 m 99999999",
                  {{KEY_Z, 9, 9}, {KEY_Z, 18, 18}, {KEY_Z, 27, 27}},
                  27,
                  3},
        // A path too long for its field loads nothing, and all of it is
        // consumed: the message after it still runs.
        NovelCase{"OverlongPathIsOneCommand",
                  "2 1 b data/res/novel/" + kLongName + ".png m 0",
                  {{KEY_Z, 1, 1}, {KEY_Z, 10, 10}},
                  10,
                  1}),
    [](const ::testing::TestParamInfo<NovelCase>& info) { return info.param.name; });

TEST_F(NovelScene, MissingScriptEndsAtOnce) {
    runNovelScene();
    EXPECT_EQ(presentedFrames(), 0u);
}

TEST_F(NovelScene, ReturnToTitleEndsTheScene) {
    writeTextFile(kScript, "2 1 b data/res/novel/a.png m 0");
    setFrameScript([](uint32_t frame) {
        if (frame == 12) frameState.returnToTitle = true;
    });
    runNovelScene();
    EXPECT_EQ(presentedFrames(), 12u);
}

// Runs "b path" then a message, and returns the pixel (5, 5) of the frame
// presented while the message shows (message frame 2).
uint32_t pictureAfterCrossFade(const std::string& path) {
    writeTextFile(kScript, "2 1 b " + path + " m 0");
    uint32_t seen = 0xDEAD;
    setFrameScript([&seen](uint32_t frame) {
        HeadlessReleaseAllKeys();
        if (frame == 36) seen = HeadlessPixel(5, 5) & 0xFFFFFF;
        if (frame == 45) HeadlessSetKey(KEY_Z, true);
    });
    runNovelScene();
    EXPECT_EQ(presentedFrames(), 45u);
    return seen;
}

TEST_F(NovelScene, CrossFadeEndsWithThePictureAlone) {
    // The last cross-fade frame still blends (opacity 247); the message
    // frames after it show the picture at full opacity.
    EXPECT_EQ(pictureAfterCrossFade("data/res/novel/a.png"), kBlue);
}

TEST_F(NovelScene, CrossFadeBlendsByCommandFrame) {
    // On command frame 16 of the second picture the outgoing picture is
    // drawn over black with opacity 132, the incoming one over that with
    // trunc(16 * 255 / 33) = 123. Frame 33 + 18 presents that drawing.
    writeTextFile(kScript, "2 0 b data/res/novel/a.png b data/res/novel/b.png");
    uint32_t seen = 0;
    setFrameScript([&seen](uint32_t frame) {
        if (frame == 33 + 18) seen = HeadlessPixel(5, 5);
    });
    runNovelScene();
    auto channel = [](uint32_t c, int s) { return static_cast<int32_t>((c >> s) & 0xFF); };
    for (int s : {16, 8, 0}) {
        int32_t outgoing = channel(kBlue, s) * 132 / 255;
        int32_t expected = outgoing * 132 / 255 + channel(kOrange, s) * 123 / 255;
        EXPECT_NEAR(channel(seen, s), expected, 3) << s;
    }
}

TEST_F(NovelScene, MessageShowsItsLineOverThePicture) {
    writeSolidPng("data/res/novel/full.png", 640, 480, kBlue);
    writeTextFile(kScript, "3 2 b data/res/novel/full.png m 1 m 5");
    std::vector<uint32_t> lineAt(64), boxAt(64);
    setFrameScript([&](uint32_t frame) {
        HeadlessReleaseAllKeys();
        if (frame == 1 || frame == 15 || frame == 30) HeadlessSetKey(KEY_Z, true);
        if (frame < lineAt.size()) {
            lineAt[frame] = HeadlessPixel(100, 420) & 0xFFFFFF;
            boxAt[frame] = HeadlessPixel(45, 405) & 0xFFFFFF;
        }
    });
    runNovelScene();
    EXPECT_EQ(presentedFrames(), 30u);
    // Frame 6 presents what message frame 3 drew: line 1 (green) opaque;
    // around it the picture darkened by the black box of opacity 200.
    EXPECT_EQ(lineAt[6], kLineColours[1]);
    EXPECT_NEAR(static_cast<int32_t>(boxAt[6] & 0xFF), 0xC0 * 55 / 255, 3);
    EXPECT_NEAR(static_cast<int32_t>((boxAt[6] >> 16) & 0xFF), 0x20 * 55 / 255, 3);
    // Line 5 of a two-line sheet: the box only.
    EXPECT_EQ(lineAt[20], boxAt[20]);
}

TEST_F(NovelScene, PathOfThirtyOneCharactersLoads) {
    const std::string path = "data/res/novel/abcdefghijkl.png";
    ASSERT_EQ(path.size(), 31u);
    writeSolidPng(path, 64, 48, kOrange);
    EXPECT_EQ(pictureAfterCrossFade(path), kOrange);
}

TEST_F(NovelScene, PathOfThirtyTwoCharactersIsNotCutToAnother) {
    // Cut to 31 characters this path would name the picture written here;
    // rejected, the cross-fade goes to black and nothing is drawn after it.
    writeSolidPng("data/res/novel/abcdefghijkl.png", 64, 48, kOrange);
    EXPECT_EQ(pictureAfterCrossFade("data/res/novel/abcdefghijkl.pngQ"), 0u);
}

}  // namespace
