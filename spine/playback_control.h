// The controls of a watched replay: its speed, held still and stepped a frame
// at a time, and seeking - frames played unseen and unheard up to a target
// (ahead of the game as it runs, or from the start when the target lies
// behind). The frame service asks it, frame by frame, whether the frame is
// shown and how long to wait before it; the replay viewer (shell) arms it,
// gives it the length and the stage marks, and draws the position bar.
#pragma once

#include <cstdint>

enum PlaybackSpeed : int32_t {
    SpeedHalf = 0,
    SpeedNormal = 1,
    SpeedDouble = 2,
    SpeedFour = 3,
    SpeedEight = 4,
    SpeedSixteen = 5,
    SpeedMax = 6,  // every frame drawn, no wait between frames
    kPlaybackSpeedCount = 7,
};

// Ten seconds of game time at one frame every 31 ms.
constexpr uint32_t kTenSecondsOfFrames = 323;
constexpr int32_t kMaxStageMarks = 32;

struct PlaybackControl {
    bool watching;  // a replay is watched with the controls (not the demonstration)
    int32_t speed = SpeedNormal;
    bool held;        // held still by the viewer (Space)
    bool stepWanted;  // one frame to play while held (Down)

    uint32_t frame;       // game frames played since the playback began
    uint32_t seekTarget;  // while seeking: the first frame shown again
    bool seeking;
    bool restartWanted;   // the target lies behind: the game starts over
    // The viewer puts back snapshots of play: a seek behind asks for one
    // (rewindWanted) instead of starting the game over.
    bool snapshotSeeks;
    bool rewindWanted;
    // Held still, Left steps a frame back; held down, it goes on stepping
    // back a frame per shown frame (1x backwards) after a short wait.
    uint32_t backHeldSince;  // timeGetTime when Left went down while held
    // The take-over key was pressed (the viewer hands the game to the player).
    bool takeOverWanted;

    // From the unseen first run: the frames of play, and the frames at which
    // the stage changed (the first at 0) with the stage then entered.
    uint32_t length;
    int32_t stageMarkCount;
    uint32_t stageMarks[kMaxStageMarks];
    int32_t stageOfMark[kMaxStageMarks];

    uint32_t lastKeyTime;  // timeGetTime of the last viewer key (the bar fades after it)
    bool drawing;          // the frame being played now is drawn
    bool keysIgnored;      // a run nobody watches: the viewer's keys do nothing
    uint32_t frameLimit;   // a run nobody watches stops after this many frames (0: none)
    bool stoppedAtFrameLimit;
    int32_t keysHeld;      // viewer keys and pad bits down at the last look (edges only)
};
extern PlaybackControl playbackControl;

// What the replay viewer registers: the overlay drawn over every shown frame
// of a watched replay (the position bar), and a look at each played frame
// (called after its input was captured, before it is played).
void setPlaybackOverlay(void (*draw)());
void setPlaybackObserver(void (*observe)());
// And what hands the game to the player when the take-over key was pressed:
// called by the frame service before a frame's input is captured, once no
// seek is under way.
void setPlaybackTakeOver(void (*takeOver)());

// The frames a speed plays per shown frame (0 for max: all shown, no wait)
// and the wait between shown frames in milliseconds.
int32_t framesPerShownFrame(int32_t speed);
uint32_t shownFrameInterval(int32_t speed);

// Arms the controls for a playback: frame 0, seeking unseen to target (0:
// shown from the start; UINT32_MAX: the whole game unseen).
void beginWatchedRun(uint32_t target);
// Arms the controls for a run nobody watches (a shareable replay made or
// checked): every frame unseen and unheard, no waiting between frames, the
// viewer's keys ignored, so no key cuts it short; and stopped
// (stopPlayback, stoppedAtFrameLimit) once frameLimit frames have played,
// so a replay whose buttons never leave a screen that waits for a press
// (the opening scene) ends all the same.
void beginUnseenRun(uint32_t frameLimit);
// Drawing and sound back as they were, the controls off.
void endWatching();

// Seeks to a frame: ahead, the game runs on unseen; behind (or to the
// start), with snapshotSeeks it asks the viewer for a snapshot at or before
// the target (rewindWanted), and otherwise it asks the game to end
// (stopPlayback) and restartWanted says to play it again from the start,
// unseen up to the target.
void seekPlaybackTo(uint32_t target);
// The first stage mark after the frame (the length when there is none).
uint32_t nextStageStart(uint32_t frame);
// While held still: one frame back (the frame before the one shown).
void stepPlaybackBack();
// The viewer's keys and pad buttons, acted on at their press.
void readViewerKeys();

// Frame service parts (a watched playback outside the pause menu only):
// holds the picture while held (returns when a step, a seek or a leave
// request lets the game go on); whether the frame drawn last is shown; the
// wait before it; and, after input capture, the count and what the next
// frame does.
bool watchingNow();
// Before input capture: the take-over, when it was asked for.
void takeOverIfWanted();
// The pause menu (runPauseMenu), over a watched replay drawn and heard at
// every speed and while seeking; the controls' drawing and sound after.
bool runPauseMenuOverPlayback();
void holdWatchedPlayback();
bool lastFrameShown();
void drawPlaybackOverlay();
void afterWatchedCapture();
