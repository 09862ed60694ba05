// The music player and the volume curve.
#include <gtest/gtest.h>

#include "kit/kit.h"
#include "kit/kit_headless.h"
#include "spine/audio.h"
#include "tests/support/test_media.h"

namespace {
class MusicTrack : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        ASSERT_TRUE(writeToneOgg("data/res/a.ogg", 1.0));
        ASSERT_TRUE(writeToneOgg("data/res/b.ogg", 1.0));
    }
    void SetUp() override {
        HeadlessReset();
        ASSERT_EQ(InitKit(), 0);
    }
    void TearDown() override {
        stopMusic();
        ShutdownKit();
    }
    static HeadlessSoundInfo info() {
        HeadlessSoundInfo i{};
        HeadlessGetSoundInfo(music.musicHandle, &i);
        return i;
    }
};
}  // namespace

TEST(VolumeCurve, Levels) {
    EXPECT_EQ(levelToVolume(1.0f), 10000);
    EXPECT_EQ(levelToVolume(0.5f), 9375);
    EXPECT_EQ(levelToVolume(0.0f), 0);
    EXPECT_EQ(levelToVolume(0.65f), 9849);
    EXPECT_EQ(levelToVolume(0.7f), 9918);
    EXPECT_EQ(levelToVolume(0.45f), 9084);
    EXPECT_EQ(levelToVolume(0.6f), 9744);
}

TEST_F(MusicTrack, FadeVolumesFrameByFrame) {
    playMusic("data/res/a.ogg");
    ASSERT_NE(music.musicHandle, -1);
    EXPECT_EQ(info().volume, 10000);
    EXPECT_EQ(info().looping, 1);
    fadeOutMusic();
    int volumes[67] = {};
    for (int f = 1; f <= 65; ++f) {
        updateMusic();
        volumes[f] = info().volume;
    }
    EXPECT_EQ(volumes[1], 9999);
    EXPECT_EQ(volumes[10], 9994);
    EXPECT_EQ(volumes[33], 9375);
    EXPECT_EQ(volumes[50], 6706);
    EXPECT_EQ(volumes[60], 3169);
    EXPECT_EQ(volumes[65], 592);
    int handle = music.musicHandle;
    updateMusic();  // frame 66: level 0, then stopped and released in the same step
    EXPECT_EQ(music.musicHandle, -1);
    EXPECT_EQ(music.musicState, 0);
    EXPECT_EQ(IsSoundPlaying(handle), -1);
}

TEST_F(MusicTrack, SameTrackIsNotRestartedButAFadingOneIs) {
    playMusic("data/res/a.ogg");
    int handle = music.musicHandle;
    int starts = info().startCount;
    playMusic("data/res/a.ogg");
    EXPECT_EQ(music.musicHandle, handle);
    EXPECT_EQ(info().startCount, starts);
    fadeOutMusic();
    updateMusic();
    fadeOutMusic();  // a second fade changes nothing
    EXPECT_EQ(music.musicFadeFrame, 1);
    playMusic("data/res/a.ogg");  // the name was emptied: the track starts anew
    EXPECT_EQ(music.musicState, 1);
    EXPECT_EQ(info().volume, 10000);
    playMusic("data/res/b.ogg");
    EXPECT_STREQ(music.musicName, "data/res/b.ogg");
}

TEST_F(MusicTrack, AMissingTrackKeepsItsNameAndFadesToStopped) {
    playMusic("data/res/missing.ogg");
    EXPECT_EQ(music.musicHandle, -1);
    EXPECT_EQ(music.musicState, 1);
    EXPECT_STREQ(music.musicName, "data/res/missing.ogg");
    fadeOutMusic();
    EXPECT_EQ(music.musicState, 0);
    EXPECT_STREQ(music.musicName, "");
}

// While starts are deferred (a replay running ahead unseen), a track is only
// named; the first look once they no longer are opens the last one named,
// and nothing is opened for the tracks passed on the way.
TEST_F(MusicTrack, DeferredTracksAreNamedAndTheLastOpenedAfter) {
    const struct {
        const char* what;
        const char* before;  // playing before the deferral (nullptr: silence)
        const char* named[3];
        const char* opened;  // after startMusicIfSilent (nullptr: none)
    } cases[] = {
        {"silence, then one track", nullptr, {"data/res/a.ogg", nullptr, nullptr}, "data/res/a.ogg"},
        {"a track, then another and back", "data/res/a.ogg", {"data/res/b.ogg", "data/res/a.ogg", nullptr}, "data/res/a.ogg"},
        {"a track, then two others", "data/res/a.ogg", {"data/res/b.ogg", "data/res/a.ogg", "data/res/b.ogg"}, "data/res/b.ogg"},
        {"a track, then stopped", "data/res/a.ogg", {"", nullptr, nullptr}, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        stopMusic();
        if (c.before) playMusic(c.before);
        deferMusicStarts(true);
        for (const char* name : c.named) {
            if (!name) break;
            if (!name[0]) stopMusic();
            else playMusic(name);
            EXPECT_STREQ(music.musicName, name);
            EXPECT_EQ(music.musicHandle, -1) << "nothing opened while deferred";
        }
        startMusicIfSilent();
        EXPECT_EQ(music.musicHandle, -1) << "still deferred";
        deferMusicStarts(false);
        startMusicIfSilent();
        if (!c.opened) {
            EXPECT_EQ(music.musicHandle, -1);
            EXPECT_EQ(music.musicState, 0);
            continue;
        }
        ASSERT_NE(music.musicHandle, -1);
        EXPECT_STREQ(music.musicName, c.opened);
        EXPECT_EQ(info().looping, 1);
        EXPECT_EQ(info().startCount, 1);
        const int32_t handle = music.musicHandle;
        playMusic(c.opened);  // the same track again: left as it plays
        EXPECT_EQ(music.musicHandle, handle);
    }
}

// A deferred track the game asks for again once starts are no longer
// deferred is opened then (the screen's music after an unseen run).
TEST_F(MusicTrack, ADeferredTrackAskedForAgainIsOpened) {
    deferMusicStarts(true);
    playMusic("data/res/a.ogg");
    deferMusicStarts(false);
    playMusic("data/res/a.ogg");
    ASSERT_NE(music.musicHandle, -1);
    EXPECT_EQ(info().startCount, 1);
}
