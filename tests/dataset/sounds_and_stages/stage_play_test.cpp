// Plays the generated stages headless with two scripted players: a careful
// one that plans a path through the free cells toward where the view is going
// (and rams the bosses), and a clumsy one that only chases the middle of the
// view with slow reactions. The careful one must get through every stage
// (each with the settings that suit it); the clumsy one must survive the
// opening minute of the first stage.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <string>
#include <vector>

#include "actors/motion.h"
#include "gameplay/play_loop.h"
#include "gameplay/play_resources.h"
#include "gameplay/play_state.h"
#include "gameplay/stage_loader.h"
#include "gameplay/view.h"
#include "kit/kit_headless.h"
#include "records/scores.h"
#include "spine/frame_service.h"
#include "spine/guarded_int.h"
#include "spine/input.h"
#include "tests/support/careful_player.h"
#include "tools/datagen/datagen.h"

namespace {

// Settings of the careful player that get it through each stage (found with
// STAGE_PLAY_TUNE): the stages ask for different ways of steering.
void useStageSettings(int32_t stage) {
    struct Setting {
        int32_t lookahead;
        float gain, top;
    };
    static const Setting settings[5] = {{58, 0.08f, 3.5f}, {40, 0.08f, 3.5f}, {82, 0.08f, 3.5f},
                                        {40, 0.08f, 3.5f}, {40, 0.08f, 3.5f}};
    const Setting& s = settings[stage >= 0 && stage < 5 ? stage : 0];
    carefulLookahead = s.lookahead;
    carefulGain = s.gain;
    carefulTop = s.top;
    carefulLag = 1000.0f;
}

// The clumsy player: heads for the middle of the view, deciding only every
// twelfth frame and holding that decision meanwhile.
void clumsyPlayer(uint32_t frame) {
    static bool left, right, lift;
    if (frame % 12 == 0) {
        right = play.playerX < view.scrollX - 60;
        left = play.playerX > view.scrollX + 60;
        lift = play.playerY > view.scrollY + 40 || (play.playerVelY > 2.5f);
        // Stuck against a wall to the right: try to get over it.
        if (right && std::fabs(play.playerVelX) < 0.5f) lift = true;
    }
    press(left, right, lift);
}

struct Outcome {
    int frames;      // frames played
    bool lost;       // the player left the view
    bool finished;   // the stage changed or the game was cleared
    int32_t score;
};

Outcome playStage(int n, bool careful, int frameLimit) {
    resetFrameService();
    HeadlessReleaseAllKeys();
    for (auto& b : input.buttonState) b = 0;
    play.hitCooldown = 0;
    loadPlayResources();
    loadStage(n);
    Outcome o{0, false, false, 0};
    useStageSettings(n);
    for (int f = 0; f < frameLimit; ++f) {
        if (careful) carefulPlayer();
        else clumsyPlayer(static_cast<uint32_t>(f));
        float beforeX = play.playerX, beforeY = play.playerY;
        bool going = runPlayFrame();
        o.frames = f + 1;
        if (play.playerDown) {
            o.lost = true;
            // Where and why, for whoever tunes the stage.
            std::printf("  lost at (%.0f, %.0f) moving (%.1f, %.1f), view (%.0f, %.0f), from (%.0f, %.0f)\n",
                        play.playerX, play.playerY, play.playerVelX, play.playerVelY, view.scrollX, view.scrollY,
                        beforeX, beforeY);
            for (const Thing& e : enemiesInPlay())
                if (std::hypot(e.x - play.playerX, e.y - play.playerY) < 200)
                    std::printf("  enemy%s near at (%.0f, %.0f)\n", e.boss ? " (boss)" : "", e.x, e.y);
            break;
        }
        if (!going || play.gameCleared || guardedGet(play.stageNumber) != n) {
            o.finished = true;
            break;
        }
    }
    o.score = guardedGet(score);
    releasePlayResources();
    HeadlessReleaseAllKeys();
    return o;
}

class StagePlay : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        const char* s = std::getenv("TORVANE_SOURCE_DIR");
        DatagenPaths paths{std::string(s ? s : ".") + "/data-src", "data/res"};
        generateStageFiles(paths);
        buildSineTable();  // flyers sway and aim by it: without it they stand still
        HeadlessSetSkipDrawing(true);
    }
    static void TearDownTestSuite() { HeadlessSetSkipDrawing(false); }
};

}  // namespace

TEST_F(StagePlay, ACarefulPlayerGetsThroughEveryStage) {
    const int limits[5] = {6000, 5000, 5000, 6000, 8000};
    for (int n = 0; n < 5; ++n) {
        Outcome o = playStage(n, true, limits[n]);
        std::printf("stage %d, careful player: %s after %d frames (%.0f s), score %d\n", n,
                    o.finished ? "through" : (o.lost ? "lost" : "still playing"), o.frames, o.frames * 0.031,
                    o.score);
        EXPECT_TRUE(o.finished) << "stage " << n;
    }
}

// The whole game along the stage flow, from the opening scene to the clear,
// is played by the whole-game replay (tests/whole_game), recorded through
// the real program.

// With STAGE_PLAY_SHOTS=DIR (and the full data set under data/res), the
// careful player plays every stage with drawing on and leaves a picture every
// ten seconds in DIR: a way to look at the stages while tuning them.
TEST_F(StagePlay, PicturesForTuning) {
    const char* dir = std::getenv("STAGE_PLAY_SHOTS");
    if (!dir) GTEST_SKIP() << "set STAGE_PLAY_SHOTS to a folder to get pictures";
    HeadlessSetSkipDrawing(false);
    for (int n = 0; n < 5; ++n) {
        resetFrameService();
        HeadlessReleaseAllKeys();
        loadPlayResources();
        loadStage(n);
        for (int f = 0; f < 5000; ++f) {
            carefulPlayer();
            if (!runPlayFrame() || play.playerDown || play.gameCleared || guardedGet(play.stageNumber) != n) break;
            if (f % 320 == 160) {
                char path[512];
                std::snprintf(path, sizeof path, "%s/stage%d_%04d.png", dir, n, f);
                runPlayFrame();  // present the frame just drawn
                HeadlessWritePng(path);
            }
        }
        releasePlayResources();
    }
    HeadlessReleaseAllKeys();
    HeadlessSetSkipDrawing(true);
}

// With STAGE_PLAY_TUNE set: the careful player's settings that get it
// through each stage.
TEST_F(StagePlay, TuneTheCarefulPlayer) {
    if (!std::getenv("STAGE_PLAY_TUNE")) GTEST_SKIP() << "set STAGE_PLAY_TUNE to search";
    const int limits[5] = {6000, 5000, 5000, 6000, 8000};
    for (int n = 0; n < 5; ++n) {
        for (float lag : {1000.0f, 140.0f, 100.0f}) {
            for (float top : {3.5f, 4.0f}) {
                for (float gain : {0.08f, 0.11f}) {
                    for (int look = 16; look <= 100; look += 6) {
                        carefulLookahead = look;
                        carefulGain = gain;
                        carefulTop = top;
                        carefulLag = lag;
                        Outcome o = playStage(n, true, limits[n]);
                        if (o.finished)
                            std::printf("stage %d through: lookahead %d gain %.2f top %.1f lag %.0f (%d frames)\n", n,
                                        look, gain, top, lag, o.frames);
                        std::fflush(stdout);
                    }
                }
            }
        }
    }
}

TEST_F(StagePlay, AClumsyPlayerSurvivesTheFirstMinute) {
    Outcome o = playStage(0, false, 6000);
    EXPECT_GE(o.frames, 1935) << "lost within the first minute";
    // How far it gets elsewhere, for the record: the later stages should be harder.
    for (int n = 0; n < 5; ++n) {
        if (n) o = playStage(n, false, 6000);
        std::printf("stage %d, clumsy player: %s after %d frames (%.0f s)\n", n,
                    o.finished ? "through" : (o.lost ? "lost" : "still playing"), o.frames, o.frames * 0.031);
    }
}
