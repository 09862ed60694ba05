// The music room over fixture lists: the rest time before a track starts,
// wrap-around, cancel, the five title rows for N = 1 and N = 3, and lists
// with no usable track or paths too long for the music player.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kit/kit.h"
#include "kit/kit_headless.h"
#include "spine/audio.h"
#include "spine/frame_service.h"
#include "story/music_room.h"
#include "tests/support/screen_harness.h"

namespace {

// Every test writes a track list, scripts key presses by frame number, runs the room to its end
// and then checks what was presented, played or drawn. Most go through run, which logs the music
// name at each presented frame, so a track that starts during frame n first appears in the log at
// n + 1. Frames count from 1: the fade-in takes 15, browsing begins at 16, and a normal exit adds
// 15 more for the fade-out. The parameterised fixtures build on the same set-up.
const char* const kList = "data/res/listen/listen.txt";
constexpr uint32_t kFade = 15;
constexpr uint32_t kFirstBrowse = kFade + 1;

std::string track(int i) { return "data/res/listen/t" + std::to_string(i) + ".ogg"; }

class MusicRoom : public ::testing::Test {
  protected:
    void SetUp() override {
        startScreens();
        for (int i = 0; i < 3; ++i) writeToneOgg(track(i), 0.3);
    }
    void TearDown() override {
        // The flag lives in global state and one test raises it, so it is lowered here or the next
        // test would leave its room early.
        frameState.returnToTitle = false;
        stopScreens();
    }

    // Runs the room with the keys, recording the current track name as seen
    // by each presented frame (the state left by the frame before it).
    void run(std::vector<KeyHold> keys) {
        FrameScript script = holdKeys(std::move(keys));
        setFrameScript([this, script](uint32_t frame) {
            // The log is indexed by frame number and grows on demand; a test that asks for a frame
            // never presented fails through at() instead of reading stray memory.
            if (names.size() <= frame) names.resize(frame + 1);
            // The name is read before the script sets this frame's keys, so it cannot reflect them
            // yet.
            names[frame] = music.musicName;
            script(frame);
        });
        runMusicRoom();
    }

    std::vector<std::string> names;
};

void writeThreeTracks() { writeTextFile(kList, "3\n" + track(0) + "\n" + track(1) + "\n" + track(2) + "\n"); }

TEST_F(MusicRoom, FirstTrackStartsAfterFadeIn) {
    writeThreeTracks();
    run({{KEY_X, 20, 20}});
    EXPECT_EQ(names.at(kFade), "");
    EXPECT_EQ(names.at(kFirstBrowse), track(0));
    // Cancel on frame 20 is followed by the 15 fade-out frames, 35 in all.
    EXPECT_EQ(presentedFrames(), 20 + kFade);
    EXPECT_EQ(soundStarts(music.cancelSound), 1);
    // Leaving does not stop the music.
    EXPECT_EQ(std::string(music.musicName), track(0));
    EXPECT_EQ(music.musicState, 1);
}

TEST_F(MusicRoom, SelectionStartsItsTrackAfterRestingFourteenFrames) {
    writeThreeTracks();
    run({{KEY_DOWN, 20, 20}, {KEY_X, 50, 50}});
    // Moved on frame 20: the track starts in frame 34, seen from frame 35.
    EXPECT_EQ(names.at(34), track(0));
    EXPECT_EQ(names.at(35), track(1));
    EXPECT_EQ(soundStarts(music.selectSound), 1);
}

TEST_F(MusicRoom, MovingEveryFewFramesKeepsThePreviousTrack) {
    writeThreeTracks();
    std::vector<KeyHold> keys;
    // Moves 13 frames apart fall one short of the 14 frames of rest, so each one restarts the wait
    // before a track can begin.
    for (uint32_t f = 20; f <= 60; f += 13) keys.push_back({KEY_DOWN, f, f});  // 20 33 46 59
    keys.push_back({KEY_X, 90, 90});
    run(keys);
    for (uint32_t f = kFirstBrowse; f <= 73; ++f) EXPECT_EQ(names.at(f), track(0)) << f;
    // Four moves from 0 land on 1; it starts 14 frames after the last move.
    EXPECT_EQ(names.at(74), track(1));
}

TEST_F(MusicRoom, UpFromFirstWrapsToLastAndDownFromLastToFirst) {
    writeThreeTracks();
    run({{KEY_UP, 20, 20}, {KEY_DOWN, 40, 40}, {KEY_X, 70, 70}});
    // Up on frame 20 goes from 0 to 2 and shows at 20 + 15; down on frame 40 goes from 2 back to 0
    // and shows at 55.
    EXPECT_EQ(names.at(35), track(2));
    EXPECT_EQ(names.at(55), track(0));
}

TEST_F(MusicRoom, CancelInTheFrameOfAMoveStartsNoTrack) {
    writeThreeTracks();
    // Both keys land on the same frame: the move still sounds, but the room leaves before the 14
    // frames of rest are over, so track 0 stays current.
    run({{KEY_DOWN, 20, 20}, {KEY_X, 20, 20}});
    EXPECT_EQ(presentedFrames(), 20 + kFade);
    EXPECT_EQ(std::string(music.musicName), track(0));
    EXPECT_EQ(soundStarts(music.selectSound), 1);
    EXPECT_EQ(soundStarts(music.cancelSound), 1);
}

TEST_F(MusicRoom, ReturnToTitleSkipsTheFadeOut) {
    writeThreeTracks();
    setFrameScript([](uint32_t frame) {
        if (frame == 25) frameState.returnToTitle = true;
    });
    runMusicRoom();
    // With the fade-out the count would be 25 + 15 = 40.
    EXPECT_EQ(presentedFrames(), 25u);
}

struct ListCase {
    const char* name;
    std::string list;  // empty: no file
    uint32_t frames;
};

class EmptyLists : public MusicRoom, public ::testing::WithParamInterface<ListCase> {};

TEST_P(EmptyLists, LeaveAtOnce) {
    if (!GetParam().list.empty()) writeTextFile(kList, GetParam().list);
    // Music is started beforehand so that the last check can tell a room that left it alone from
    // one that stopped or replaced it.
    playMusic("data/res/title/title.ogg");
    run({{KEY_X, 20, 20}});
    EXPECT_EQ(presentedFrames(), GetParam().frames);
    EXPECT_EQ(std::string(music.musicName), "data/res/title/title.ogg") << "the music is left alone";
}

INSTANTIATE_TEST_SUITE_P(Lists, EmptyLists,
                         ::testing::Values(ListCase{"MissingFile", "", 0}, ListCase{"ZeroTracks", "0\n", 0},
                                           ListCase{"NegativeCount", "-3 a.ogg", 0},
                                           ListCase{"CountWithoutPaths", "4\n\n", 0},
                                           ListCase{"OnlyOverlongPaths",
                                                    "2 data/res/listen/a_very_long_track_name.ogg "
                                                    "data/res/listen/another_long_track_name.ogg",
                                                    0}),
                         [](const ::testing::TestParamInfo<ListCase>& info) { return info.param.name; });

TEST_F(MusicRoom, CountLargerThanTheListUsesThePathsThere) {
    writeTextFile(kList, "2000000000 " + track(0) + " " + track(1));
    // With two usable paths, up from 0 gives 1; trusting the announced count would select an entry
    // that does not exist.
    run({{KEY_UP, 20, 20}, {KEY_X, 40, 40}});
    EXPECT_EQ(names.at(35), track(1)) << "up from the first wraps to the last of two";
}

TEST_F(MusicRoom, OverlongPathIsNotCutIntoAnotherPath) {
    // Cut to 31 characters the first entry would name the track written here.
    const std::string real = "data/res/listen/track_31_ch.ogg";
    ASSERT_EQ(real.size(), 31u);
    writeToneOgg(real, 0.3);
    writeTextFile(kList, "2 " + real + "zz " + track(1));
    // A track is already playing, so the empty name seen on frame 16 shows that the room ended it
    // and put nothing in its place.
    playMusic(track(2).c_str());
    run({{KEY_DOWN, 20, 20}, {KEY_X, 40, 40}});
    EXPECT_EQ(names.at(kFirstBrowse), "") << "the unusable first entry plays nothing";
    EXPECT_EQ(names.at(35), track(1)) << "and the entry after it is still the second track";
}

TEST_F(MusicRoom, PathOfThirtyOneCharactersIsKept) {
    const std::string path = "data/res/listen/track_31_ch.ogg";
    ASSERT_EQ(path.size(), 31u);
    writeToneOgg(path, 0.3);
    // This is the accepting side of the length limit; the test above uses 33 characters for the
    // refused side.
    writeTextFile(kList, "1 " + path);
    run({{KEY_X, 20, 20}});
    EXPECT_EQ(names.at(kFirstBrowse), path);
}

// The titles: five rows from y = 168 on a 30-pixel pitch at x = 192, with
// opacities 85, 170, 255, 170, 85 over the black screen.
struct RowCase {
    const char* name;
    int32_t tracks;
    int32_t downPresses;  // before the probe
    // Expected track for each row from top to bottom, with the selection in the middle: row r
    // shows (selection + r - 2) modulo N. For selection 1 of 3 that gives 2, 0, 1, 2, 0.
    int32_t rowTracks[5];
};

class TitleRows : public MusicRoom, public ::testing::WithParamInterface<RowCase> {};

TEST_P(TitleRows, ShowNeighboursModuloN) {
    const RowCase& c = GetParam();
    // Each track's 30-pixel band of the sheet lights a single channel, so a dimmed pixel still
    // tells which track it came from.
    const uint32_t colours[3] = {0xF00000, 0x00F000, 0x0000F0};
    writePng("data/res/listen/listen.png", 256, 90, [&](int32_t, int32_t y) { return colours[y / 30]; });
    std::string list = std::to_string(c.tracks);
    for (int i = 0; i < c.tracks; ++i) list += " " + track(i);
    writeTextFile(kList, list);
    std::vector<KeyHold> keys;
    // Presses fall on every second frame, 20, 22 and 24, leaving a released frame between them so
    // that each counts as a new press.
    for (int i = 0; i < c.downPresses; ++i) keys.push_back({KEY_DOWN, 20u + 2 * i, 20u + 2 * i});
    keys.push_back({KEY_X, 40, 40});
    uint32_t rows[5] = {};
    FrameScript script = holdKeys(keys);
    setFrameScript([&](uint32_t frame) {
        // Frame 30 comes after the last possible move on 24 and before the cancel on 40, so the
        // rows are settled and not yet fading.
        if (frame == 30) {
            for (int r = 0; r < 5; ++r) rows[r] = HeadlessPixel(300, 168 + 30 * r + 10) & 0xFFFFFF;
        }
        script(frame);
    });
    runMusicRoom();
    const int32_t alphas[5] = {85, 170, 255, 170, 85};
    for (int r = 0; r < 5; ++r) {
        SCOPED_TRACE(r);
        uint32_t full = colours[c.rowTracks[r]];
        for (int shift : {16, 8, 0}) {
            // Over black, blending only scales the channel: 0xF0 is 240, giving 80, 160 and 240
            // for opacities 85, 170 and 255. The tolerance of 2 absorbs rounding in the blend.
            int32_t expected = static_cast<int32_t>((full >> shift) & 0xFF) * alphas[r] / 255;
            EXPECT_NEAR(static_cast<int32_t>((rows[r] >> shift) & 0xFF), expected, 2);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Rows, TitleRows,
                         ::testing::Values(RowCase{"OneTrackFillsAllRows", 1, 0, {0, 0, 0, 0, 0}},
                                           RowCase{"ThreeTracksRepeatNeighbours", 3, 0, {1, 2, 0, 1, 2}},
                                           RowCase{"ThreeTracksAfterOneDown", 3, 1, {2, 0, 1, 2, 0}},
                                           RowCase{"OneTrackDownStaysPut", 1, 3, {0, 0, 0, 0, 0}}),
                         [](const ::testing::TestParamInfo<RowCase>& info) { return info.param.name; });

}  // namespace
