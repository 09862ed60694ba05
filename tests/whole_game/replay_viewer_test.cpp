// Watching the whole-game replay with the viewer's controls: whatever mix of
// speeds, holds, steps and seeks the viewer uses, the game played is the
// one a plain playback plays - the same state on the first frame of every
// stage, in every run a seek starts, and the same end. And the position bar
// drawn over it, pixel by pixel.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "actors/motion.h"
#include "build_config.h"
#include "gameplay/play_loop.h"
#include "gameplay/play_state.h"
#include "gameplay/view.h"
#include "kit/kit.h"
#include "kit/kit_headless.h"
#include "records/protected_file.h"
#include "records/replay.h"
#include "records/scores.h"
#include "shell/replay_viewer.h"
#include "spine/frame_service.h"
#include "spine/guarded_int.h"
#include "spine/input.h"
#include "spine/playback_control.h"
#include "tests/support/packed_game.h"
#include "tests/support/whole_game_expected.h"

namespace {
namespace fs = std::filesystem;

// The play state on a frame, as text (floats to the bit).
std::string stateOf(uint32_t frame) {
    char text[400];
    std::snprintf(text, sizeof text,
                  "frame %u stage %d lives %d score %d player %a %a vel %a %a drift %a %a view %a %a rng %u "
                  "flash %d down %d",
                  frame, guardedGet(play.stageNumber), guardedGet(play.lives), guardedGet(score), play.playerX,
                  play.playerY, play.playerVelX, play.playerVelY, play.scrollDriftX, play.scrollDriftY,
                  view.scrollX, view.scrollY, play.gameRandomState, play.flashLevel, play.playerDown ? 1 : 0);
    return text;
}

// The state on the first frame of each stage (and on frame 0) of a run.
struct StageStarts {
    std::vector<std::string> states;
    int32_t lastStage = -1;
    void see(uint32_t frame) {
        const int32_t stage = guardedGet(play.stageNumber);
        if (frame == 0) {
            states.clear();
            lastStage = -1;
        }
        if (stage != lastStage) states.push_back(stateOf(frame));
        lastStage = stage;
    }
};

// A plain playback: every frame is presented once, just before its input
// is captured.
StageStarts plainStarts;
uint32_t plainPresents;
// And the state on the frames around 6000 (for the steps back; the steps
// from the last frame of play set it there).
uint32_t stepBackFrom = 6000;
std::vector<std::string> plainAround;  // after frames stepBackFrom - 8 .. stepBackFrom
void plainHook(uint32_t, void*) {
    if (!input.playbackActive) return;
    const uint32_t frame = plainPresents++;
    plainStarts.see(frame);
    // Presented before replay frame `read` is played: the state frame read - 1 left.
    const uint32_t read = input.replayFrame;
    if (read + 7 >= stepBackFrom && read <= stepBackFrom + 1 && read - (stepBackFrom - 7) == plainAround.size())
        plainAround.push_back(stateOf(read));
}

// A watched playback, in runs of frames played one after the other: a run
// begins at frame 0, and wherever a seek or a step back put a snapshot of
// play back. Each run notes the state on the stage starts of the plain
// playback it plays (and on its own first frame, when it begins at 0).
std::vector<StageStarts> watchedRuns;
uint32_t lastWatchedFrame = UINT32_MAX;
bool plainStageStart(uint32_t frame) {
    const std::string head = "frame " + std::to_string(frame) + " ";
    for (const std::string& s : plainStarts.states)
        if (s.compare(0, head.size(), head) == 0) return true;
    return false;
}
void watchedFrame() {
    const uint32_t frame = playbackControl.frame - 1;
    if (frame == 0 || frame != lastWatchedFrame + 1) watchedRuns.emplace_back();
    lastWatchedFrame = frame;
    StageStarts& run = watchedRuns.back();
    if (frame == 0 || run.lastStage != -1) {
        run.see(frame);
    } else if (plainStageStart(frame)) {  // a run put back by a snapshot
        run.states.push_back(stateOf(frame));
    }
}

// The plain playback's stage starts from the one at `frame` on.
std::vector<std::string> plainStartsFrom(const std::string& first) {
    std::vector<std::string> out;
    bool on = false;
    for (const std::string& s : plainStarts.states) {
        on = on || s == first;
        if (on) out.push_back(s);
    }
    return out;
}

// The viewer's key presses, each some presented frames after the one
// before, held for one presented frame.
struct Press {
    uint32_t after;
    int32_t key;
};
struct Script {
    std::vector<Press> presses;
    size_t next = 0;
    uint32_t presents = 0;
    uint32_t lastPress = 0;
    int32_t down = 0;
    uint32_t heldPresents = 0;
};

void scriptHook(uint32_t, void* user) {
    auto& s = *static_cast<Script*>(user);
    if (!playbackControl.watching) return;
    s.presents += 1;
    if (playbackControl.held) s.heldPresents += 1;
    if (s.down) {
        HeadlessSetKey(s.down, false);
        s.down = 0;
    }
    if (s.next < s.presses.size() && s.presents - s.lastPress >= s.presses[s.next].after) {
        s.down = s.presses[s.next].key;
        HeadlessSetKey(s.down, true);
        s.lastPress = s.presents;
        s.next += 1;
    }
}

class ReplayViewer : public ::testing::Test {
protected:
    void SetUp() override {
        if (!fs::exists("data/res.am")) GTEST_SKIP() << "no packed data set in " << fs::current_path();
        ASSERT_TRUE(std::getenv("TORVANE_SOURCE_DIR")) << "run by ctest, which names the source folder";
        ASSERT_TRUE(startPackedGame());
    }
    void TearDown() override {
        watchedFrameCallback = nullptr;
        endWatching();
        stopPackedGame();
    }
};

// The plain playback, played once for all tests.
GameOutcome plainPlayback(const WholeGameExpected& e) {
    static bool played = false;
    static GameOutcome plain{};
    if (played) return plain;
    plainStarts = {};
    plainPresents = 0;
    EXPECT_TRUE(startPlayback(e.replay.c_str(), e.records, false));
    HeadlessSetFrameHook(plainHook, nullptr);
    plain = runGame();
    HeadlessSetFrameHook(nullptr, nullptr);
    endPlayback();
    played = true;
    return plain;
}

// Nothing is drawn and no picture or sound decoded: only the game counts.
void onlyPlay() {
    HeadlessSetSkipDrawing(true);
    HeadlessSetMeasureOnly(true);
}

TEST_F(ReplayViewer, EveryControlLeavesTheGameAsAPlainPlaybackPlaysIt) {
    const WholeGameExpected e = wholeGameExpected();
    ASSERT_TRUE(e.ok) << e.file;
    onlyPlay();
    const GameOutcome plain = plainPlayback(e);
    ASSERT_TRUE(plain.cleared);
    ASSERT_EQ(plain.frames, e.frames);
    ASSERT_GE(plainStarts.states.size(), 5u);

    Script script;
    const int32_t R = KEY_RIGHT, L = KEY_LEFT, S = KEY_SPACE, D = KEY_DOWN;
    script.presses = {
        {30, R}, {30, R}, {30, R}, {30, R}, {30, R},            // 2x, 4x, 8x, 16x, max
        {60, L}, {3, L}, {3, L}, {3, L}, {3, L}, {3, L},        // back down to 1/2x
        {40, S}, {5, D}, {5, D}, {5, D}, {20, S}, {10, R},      // held, three steps, on at 1x
        {20, KEY_PAGE_DOWN}, {20, KEY_PAGE_DOWN}, {20, KEY_END}, {30, KEY_PAGE_UP},
        {20, KEY_END}, {20, KEY_END}, {20, KEY_HOME}, {20, KEY_END},
        {20, S}, {10, KEY_END}, {10, D}, {10, KEY_PAGE_UP}, {10, S},  // seeks while held
        {20, R}, {10, KEY_END}, {20, KEY_PAGE_UP}, {20, KEY_END}, {20, R}, {20, R}, {20, L},
    };
    watchedRuns.clear();
    lastWatchedFrame = UINT32_MAX;
    watchedFrameCallback = watchedFrame;
    HeadlessSetFrameHook(scriptHook, &script);
    ASSERT_TRUE(watchReplay(e.replay.c_str(), e.records));
    HeadlessSetFrameHook(nullptr, nullptr);

    EXPECT_EQ(script.next, script.presses.size()) << "the replay ended before the script";
    EXPECT_GT(script.heldPresents, 20u);
    // The unseen first run, a run for each seek back (Page Up four times,
    // Home) and for each seek ahead a snapshot brought nearer, and the game
    // was over before Page Up and End ran to its end.
    EXPECT_GE(watchedRuns.size(), 6u);
    EXPECT_LT(script.presents, e.frames / 2) << "fast speeds and seeks skip most frames";
    size_t startsSeen = 0;
    for (size_t r = 0; r < watchedRuns.size(); ++r) {
        SCOPED_TRACE("run " + std::to_string(r));
        const auto& run = watchedRuns[r].states;
        if (run.empty()) continue;
        const std::vector<std::string> plainFrom = plainStartsFrom(run.front());
        ASSERT_LE(run.size(), plainFrom.size()) << run.front();
        for (size_t i = 0; i < run.size(); ++i) EXPECT_EQ(run[i], plainFrom[i]);
        if (r > 0) startsSeen += run.size();
    }
    EXPECT_GE(startsSeen, plainStarts.states.size()) << "the watched runs pass stage starts";
    EXPECT_EQ(watchedRuns.front().states.size(), plainStarts.states.size()) << "the first run plays to the clear";
    EXPECT_TRUE(lastWatchedOutcome.cleared);
    EXPECT_EQ(lastWatchedOutcome.frames, plain.frames);
    EXPECT_EQ(lastWatchedOutcome.score, plain.score);
    EXPECT_EQ(lastWatchedOutcome.stage, plain.stage);
    EXPECT_FALSE(playbackControl.watching);
    EXPECT_EQ(IsDrawingSkipped(), 1) << "drawing is left as it was";
}

// Held still at frame 6000, Left goes back a frame at each press, and the
// frame shown is the plain playback's, state and all.
struct StepBack {
    int32_t step = 0;
    int32_t presses = 0;
    bool leftDown = false;
    std::vector<std::string> shown;
};
void stepBackHook(uint32_t, void* user) {
    auto& s = *static_cast<StepBack*>(user);
    PlaybackControl& c = playbackControl;
    if (!c.watching || c.frame == 0 || c.seeking) return;
    if (s.leftDown) {  // let go for a presented frame: the next press is a press
        HeadlessSetKey(KEY_LEFT, false);
        s.leftDown = false;
        return;
    }
    if (s.step == 0) {
        c.held = true;
        seekPlaybackTo(stepBackFrom);
        s.step = 1;
        return;
    }
    if (s.step == 1 && c.frame - 1 == stepBackFrom) s.step = 2;
    if (s.step != 2) return;
    if (c.frame - 1 != stepBackFrom - static_cast<uint32_t>(s.presses)) return;  // not there yet
    s.shown.push_back(stateOf(c.frame));  // labelled as the plain playback labels it
    if (s.presses == 8) {
        frameState.stopPlayback = true;
        s.step = 3;
        return;
    }
    s.presses += 1;
    HeadlessSetKey(KEY_LEFT, true);
    s.leftDown = true;
}

TEST_F(ReplayViewer, LeftWhileHeldStepsBackExactly) {
    const WholeGameExpected e = wholeGameExpected();
    ASSERT_TRUE(e.ok) << e.file;
    onlyPlay();
    plainPlayback(e);
    ASSERT_EQ(plainAround.size(), 9u);
    StepBack s;
    watchedFrameCallback = nullptr;
    HeadlessSetFrameHook(stepBackHook, &s);
    ASSERT_TRUE(watchReplay(e.replay.c_str(), e.records));
    HeadlessSetFrameHook(nullptr, nullptr);
    ASSERT_EQ(s.shown.size(), 9u) << "frames 6000 down to 5992 shown";
    for (size_t i = 0; i < s.shown.size(); ++i) EXPECT_EQ(s.shown[i], plainAround[plainAround.size() - 1 - i]);
}

// Held still on the last frame of play (the clear, before the staff roll),
// Left steps back a frame at a time without starting the game over: each
// run's first frame is seen twice only (the unseen first run and the first
// shown run).
uint32_t runStarts;
void countRunStarts() {
    if (playbackControl.frame == 1) runStarts += 1;
}

TEST_F(ReplayViewer, LeftFromTheLastFrameOfPlayStepsBackWithoutStartingOver) {
    const WholeGameExpected e = wholeGameExpected();
    ASSERT_TRUE(e.ok) << e.file;
    onlyPlay();
    stepBackFrom = e.frames - 1;
    StepBack s;
    runStarts = 0;
    watchedFrameCallback = countRunStarts;
    HeadlessSetFrameHook(stepBackHook, &s);
    ASSERT_TRUE(watchReplay(e.replay.c_str(), e.records));
    HeadlessSetFrameHook(nullptr, nullptr);
    watchedFrameCallback = nullptr;
    stepBackFrom = 6000;
    EXPECT_EQ(s.shown.size(), 9u) << "the last frame and the eight before it shown, one a press";
    EXPECT_EQ(runStarts, 2u) << "the game was started over for a step back";
    for (size_t i = 1; i < s.shown.size(); ++i) EXPECT_NE(s.shown[i], s.shown[i - 1]) << "step " << i;
}

// Where each seek lands: the first frame presented after the key.
struct Landings {
    Script script;
    std::vector<std::pair<uint32_t, uint32_t>> shown;  // at the press, just after it
    uint32_t atPress = 0;
    bool pending = false;
};
void landingHook(uint32_t n, void* user) {
    auto& l = *static_cast<Landings*>(user);
    if (!playbackControl.watching) return;
    // Before a run's first frame (after Home) the start is on screen.
    const uint32_t onScreen = playbackControl.frame > 0 ? playbackControl.frame - 1 : 0;
    if (l.pending) {
        l.shown.emplace_back(l.atPress, onScreen);
        l.pending = false;
    }
    const size_t before = l.script.next;
    scriptHook(n, &l.script);
    if (l.script.next != before && l.script.down != KEY_Z) {
        l.atPress = onScreen;
        l.pending = true;
    }
}

// The controls as they stood once the first run had measured the replay.
PlaybackControl keptControl;
void keepControl() {
    if (playbackControl.length > 0) keptControl = playbackControl;
}

TEST_F(ReplayViewer, SeeksLandOnTheirTargetAndStageMarksOnStageStarts) {
    const WholeGameExpected e = wholeGameExpected();
    ASSERT_TRUE(e.ok) << e.file;
    onlyPlay();
    plainPlayback(e);

    Landings l;
    l.script.presses = {{50, KEY_END},  {10, KEY_END},       {10, KEY_END}, {10, KEY_END}, {10, KEY_PAGE_UP},
                        {10, KEY_HOME}, {10, KEY_PAGE_DOWN}, {10, KEY_Z}};
    keptControl = PlaybackControl{};
    watchedFrameCallback = keepControl;
    HeadlessSetFrameHook(landingHook, &l);
    ASSERT_TRUE(watchReplay(e.replay.c_str(), e.records));
    HeadlessSetFrameHook(nullptr, nullptr);
    const PlaybackControl marks = keptControl;

    // The marks are the frames on which the plain playback entered a stage.
    ASSERT_EQ(static_cast<size_t>(marks.stageMarkCount), plainStarts.states.size());
    for (int32_t i = 0; i < marks.stageMarkCount; ++i) {
        uint32_t frame = 0;
        std::sscanf(plainStarts.states[i].c_str(), "frame %u", &frame);
        EXPECT_EQ(marks.stageMarks[i], frame) << "mark " << i;
    }
    EXPECT_GT(marks.length, e.frames - 100);
    EXPECT_LE(marks.length, e.frames);

    ASSERT_EQ(l.shown.size(), 7u);
    const auto next = [&marks](uint32_t from) {
        for (int32_t i = 0; i < marks.stageMarkCount; ++i)
            if (marks.stageMarks[i] > from) return marks.stageMarks[i];
        return marks.length - 1;
    };
    // A key is acted on as the frame after the one on screen is played.
    for (int k = 0; k < 4; ++k) EXPECT_EQ(l.shown[k].second, next(l.shown[k].first + 1)) << "End " << k;
    EXPECT_EQ(l.shown[4].second, l.shown[4].first + 1 - kTenSecondsOfFrames);
    EXPECT_EQ(l.shown[5].second, 0u);
    EXPECT_EQ(l.shown[6].second, l.shown[6].first + 1 + kTenSecondsOfFrames);
    EXPECT_LT(lastWatchedOutcome.frames, e.frames) << "Z stopped it";
}

// However long the unseen first run takes (here the clock is moved on a
// millisecond a frame in it: about fourteen seconds), the bar is up when the
// game is first shown.
int32_t firstShownAlpha;
TEST_F(ReplayViewer, TheBarIsUpWhenTheGameIsFirstShown) {
    const WholeGameExpected e = wholeGameExpected();
    onlyPlay();
    firstShownAlpha = -1;
    watchedFrameCallback = [] {
        if (playbackControl.length == 0) HeadlessAdvanceClock(1);
    };
    HeadlessSetFrameHook(
        [](uint32_t, void*) {
            if (!playbackControl.watching || playbackControl.length == 0) return;
            if (firstShownAlpha < 0) firstShownAlpha = positionBarAlpha(timeGetTime() - playbackControl.lastKeyTime);
            HeadlessSetKey(KEY_Z, true);  // then stops it
        },
        nullptr);
    ASSERT_TRUE(watchReplay(e.replay.c_str(), e.records));
    HeadlessSetFrameHook(nullptr, nullptr);
    EXPECT_EQ(firstShownAlpha, 255);
    EXPECT_LT(lastWatchedOutcome.frames, 100u) << "Z stopped it";
}

// The bar over a black screen: the panel, the track with the part played
// and the stage marks, the cells of the stage, speed and time; gone once no
// key was pressed for a while.
TEST_F(ReplayViewer, PositionBarPixels) {
    HeadlessSetSkipDrawing(false);
    loadPositionBar();
    PlaybackControl& c = playbackControl;
    c = PlaybackControl{};
    c.watching = true;
    c.length = 10000;
    c.stageMarkCount = 3;
    c.stageMarks[0] = 0, c.stageMarks[1] = 2500, c.stageMarks[2] = 7500;
    c.stageOfMark[0] = 0, c.stageOfMark[1] = 1, c.stageOfMark[2] = 2;
    c.frame = 5001;  // frame 5000 on screen: half way, stage 2
    c.speed = SpeedSixteen;
    c.held = true;
    const uint32_t now = timeGetTime();
    c.lastKeyTime = now;
    const auto drawOverBlack = [] {
        drawColourBox(0, 0, 0, 0, 0, 640, 480, 255, 1);
        drawPositionBar();
        PresentFrame();
    };
    drawOverBlack();
    EXPECT_EQ(HeadlessPixel(8, 440), 0xFFD23Fu) << "gold frame";
    EXPECT_EQ(HeadlessPixel(300, 300), 0u) << "above the bar";
    const uint32_t ink = HeadlessPixel(200, 430);
    EXPECT_EQ(ink, (21u << 16) | (15u << 8) | 36u) << "ink panel at three quarters";
    const int32_t half = 24 + 592 / 2;
    EXPECT_EQ(HeadlessPixel(100, 442), 0xFFD23Fu) << "played part";
    EXPECT_EQ(HeadlessPixel(half - 3, 442), 0xFFD23Fu);
    EXPECT_EQ(HeadlessPixel(half + 3, 442), 0x465078u) << "part still to come";
    EXPECT_EQ(HeadlessPixel(24 + 592 / 4, 435), 0xFFFFFFu) << "mark of stage 2";
    EXPECT_EQ(HeadlessPixel(24 + 592 * 3 / 4, 449), 0xFFFFFFu) << "mark of stage 3";
    EXPECT_EQ(HeadlessPixel(24 + 592 / 8, 435), ink) << "no mark at the start";
    // Cells: something other than the panel is drawn where each one goes.
    const auto drawnIn = [ink](int x1, int y1, int x2, int y2) {
        int n = 0;
        for (int y = y1; y < y2; ++y)
            for (int x = x1; x < x2; ++x) n += HeadlessPixel(x, y) != ink;
        return n;
    };
    EXPECT_GT(drawnIn(16, 405, 336, 431), 200) << "stage title";
    EXPECT_GT(drawnIn(340, 406, 404, 430), 40) << "speed";
    EXPECT_GT(drawnIn(410, 406, 500, 430), 40) << "paused";
    EXPECT_GT(drawnIn(540, 408, 624, 428), 100) << "times";
    EXPECT_GT(drawnIn(10, 455, 630, 473), 300) << "key hints";
    // The key line stays inside the panel (the label over the game names
    // the lift key that stops watching, with the pad's button too).
    const auto outside = [] {
        int n = 0;
        for (int y = 455; y < 476; ++y)
            for (int x : {0, 1, 2, 3, 4, 5, 6, 7, 633, 634, 635, 636, 637, 638, 639}) n += HeadlessPixel(x, y) != 0;
        return n;
    };
    EXPECT_EQ(outside(), 0) << "the key line overflows the bar";
    HeadlessSetPadState(1 << 4);
    captureInput();
    drawOverBlack();
    EXPECT_EQ(outside(), 0) << "the key line overflows the bar with the pad in use";
    HeadlessSetPadState(0);
    captureInput();
    drawOverBlack();
    const int32_t titleStage2 = drawnIn(16, 405, 336, 431);
    c.frame = 1;  // stage 1, other title
    c.held = false;
    drawOverBlack();
    EXPECT_NE(drawnIn(16, 405, 336, 431), titleStage2);
    EXPECT_EQ(drawnIn(410, 406, 500, 430), 0) << "not held";
    EXPECT_EQ(HeadlessPixel(30, 442), 0x465078u) << "nothing played yet";
    // Fading after three seconds without a key, gone half a second later.
    HeadlessAdvanceClock(3250);
    drawOverBlack();
    const uint32_t fading = HeadlessPixel(8, 440);
    EXPECT_GT(fading, 0u);
    EXPECT_LT(fading, 0xFFD23Fu);
    HeadlessAdvanceClock(300);
    drawOverBlack();
    EXPECT_EQ(HeadlessPixel(8, 440), 0u);
    EXPECT_EQ(HeadlessPixel(200, 430), 0u);
    EXPECT_EQ(positionBarAlpha(0), 255);
    EXPECT_EQ(positionBarAlpha(3000), 255);
    EXPECT_EQ(positionBarAlpha(3250), 127);
    EXPECT_EQ(positionBarAlpha(3500), 0);
    releasePositionBar();
    c = PlaybackControl{};
}
}  // namespace
