// Watching a replay (the table's, the last practice, a shared file or link,
// a board entry): one unseen run to learn its
// length and the frames where its stages begin, then the game shown under
// the viewer's controls (spine/playback_control), started again from the
// beginning whenever a seek lies behind. Also the position bar drawn over
// the game: the stage, game time against the whole length, the speed, and
// marks where the stages begin.
#include "shell/replay_viewer.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <vector>

#include "gameplay/backgrounds.h"
#include "gameplay/play_loop.h"
#include "gameplay/play_resources.h"
#include "gameplay/play_state.h"
#include "gameplay/snapshot.h"
#include "gameplay/stage_files.h"
#include "gameplay/stage_loader.h"
#include "kit/kit.h"
#include "records/replay.h"
#include "records/share_file.h"
#include "shell/practice_screen.h"
#include "spine/audio.h"
#include "spine/frame_service.h"
#include "spine/guarded_int.h"
#include "spine/input.h"
#include "spine/key_hints.h"
#include "spine/playback_control.h"
#include "story/novel.h"

void (*watchedFrameCallback)() = nullptr;
GameOutcome lastWatchedOutcome;

namespace {
// The cells of "data/res/replay/bar.png".
struct BarSheet {
    int32_t sheet = -1;
    int32_t stageTitles[5] = {-1, -1, -1, -1, -1};
    int32_t speeds[kPlaybackSpeedCount] = {-1, -1, -1, -1, -1, -1, -1};
    int32_t held = -1;
    int32_t digits[10] = {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1};
    int32_t colon = -1, slash = -1;
};
BarSheet bar;

bool measuring;
int32_t lastStage = -1;

// Snapshots of play kept by the first, unseen run, one every half second of
// game time (16 frames of 31 ms) from the first play frame on, packed (a few
// KB each), for seeks and steps back; a seek puts back the nearest at or
// before its target and plays on unseen from there, so no seek or step
// plays more than 15 frames unseen once play has begun.
constexpr uint32_t kSnapshotEvery = 16;
struct KeptSnapshot {
    uint32_t frame;  // playbackControl.frame when taken: the frames played before it
    std::vector<uint8_t> packed;
};
std::vector<KeptSnapshot> kept;
uint64_t keptBytes;
// Where a snapshot is taken and unpacked before it is put back.
std::unique_ptr<PlaySnapshot> scratch;
uint32_t nextKeptFrame;
uint32_t lastScheduleFrame;  // the stage schedule's frame at the last look of the first run
// The frame before which the play loop last looked in (UINT32_MAX: none yet).
uint32_t lastBetweenFrame = UINT32_MAX;

const KeptSnapshot* nearestAtOrBefore(uint32_t target) {
    const auto after = std::upper_bound(kept.begin(), kept.end(), target,
                                        [](uint32_t t, const KeptSnapshot& k) { return t < k.frame; });
    return after == kept.begin() ? nullptr : &*(after - 1);
}

void putBack(const KeptSnapshot& k) {
    unpackPlaySnapshot(k.packed.data(), *scratch);
    restorePlaySnapshot(*scratch);
    playbackControl.frame = k.frame;
}

// Between two play frames: the first run keeps its snapshots; a watched run
// puts one back for a seek behind, or for a seek ahead that one brings nearer.
void betweenFrames() {
    PlaybackControl& c = playbackControl;
    lastBetweenFrame = c.frame;
    if (measuring) {
        // A stage loaded since the last look (its schedule begun again):
        // a snapshot now, so that no seek plays a stage's loading unseen.
        const uint32_t scheduleAt = world.stageSchedule ? world.stageSchedule->scheduleFrame : 0;
        const bool stageLoaded = scheduleAt < lastScheduleFrame;
        lastScheduleFrame = scheduleAt;
        if (c.frame < nextKeptFrame && !stageLoaded) return;
        if (!takePlaySnapshot(*scratch)) return;
        KeptSnapshot k{c.frame, std::vector<uint8_t>(packedPlaySnapshotSize(*scratch))};
        packPlaySnapshot(*scratch, k.packed.data());
        keptBytes += k.packed.capacity();
        kept.push_back(std::move(k));
        nextKeptFrame = c.frame + kSnapshotEvery;
        return;
    }
    if (!c.seeking) return;
    const KeptSnapshot* best = nearestAtOrBefore(c.seekTarget);
    if (c.rewindWanted) {
        c.rewindWanted = false;
        if (best) {
            putBack(*best);
        } else {  // the target lies before play: the game starts over
            c.restartWanted = true;
            frameState.stopPlayback = true;
        }
    } else if (best && best->frame > c.frame) {
        putBack(*best);
    }
}

// Play has ended (the clear, the last life) in a watched run, its last
// frame drawn: held still there, the hold is kept here, before the staff
// roll, and a step or seek back puts a snapshot back, so the game need not
// start over. False (on to the staff roll) otherwise.
bool atPlayEnd() {
    PlaybackControl& c = playbackControl;
    if (measuring || kept.empty()) return false;
    holdWatchedPlayback();
    if (!c.rewindWanted || frameState.stopPlayback || frameState.returnToTitle) return false;
    const KeptSnapshot* best = nearestAtOrBefore(c.seekTarget);
    if (!best) return false;  // before play: the game starts over from the staff roll
    c.rewindWanted = false;
    putBack(*best);
    return true;
}

// The take-over key, in a play frame before its input is captured: the
// replay's records up to here stay, and the player plays on live from this
// frame at the options' game speed, a practice game (kept as the last
// practice, never entered in the table). Outside play (the opening scene,
// the staff roll) the key does nothing.
bool takenOver;
void takeOverNow() {
    if (measuring || lastBetweenFrame != playbackControl.frame) return;
    takeOverPlayback(kPracticeReplayFile);
    takenOver = true;
    OfferViewerControls(0);
    endWatching();
    startMusicIfSilent();
}

void dropSnapshots() {
    kept.clear();
    kept.shrink_to_fit();
    keptBytes = 0;
    scratch.reset();
    nextKeptFrame = 0;
    lastScheduleFrame = 0;
    lastBetweenFrame = UINT32_MAX;
}

// What a game takes over from the one before it and a replay's playback
// must find as it was when the replay was chosen, in every run.
struct StartState {
    int32_t hitCooldown;
    uint8_t buttonState[6];
    TransitionState transition;
};

StartState keepStartState() {
    StartState s{};
    s.hitCooldown = play.hitCooldown;
    for (int32_t i = 0; i < 6; ++i) s.buttonState[i] = input.buttonState[i];
    s.transition = keepTransition();
    return s;
}

void restoreStartState(const StartState& s) {
    play.hitCooldown = s.hitCooldown;
    for (int32_t i = 0; i < 6; ++i) input.buttonState[i] = s.buttonState[i];
    restoreTransition(s.transition);
}

// The unseen first run notes each stage change and ends at the clear (the
// staff roll is not part of the length).
void observeFrame() {
    PlaybackControl& c = playbackControl;
    if (measuring) {
        const int32_t stage = guardedGet(play.stageNumber);
        if ((c.stageMarkCount == 0 || stage != lastStage) && c.stageMarkCount < kMaxStageMarks) {
            c.stageMarks[c.stageMarkCount] = c.frame - 1;
            c.stageOfMark[c.stageMarkCount] = stage;
            c.stageMarkCount += 1;
        }
        lastStage = stage;
        if (play.gameCleared && c.length == 0) {
            c.length = c.frame - 1;
            frameState.stopPlayback = true;
        }
    } else if (c.rewindWanted && lastBetweenFrame != c.frame - 1) {
        // A seek behind asked outside play (the opening scene, the staff
        // roll): no snapshot is put back there, the game starts over.
        c.rewindWanted = false;
        c.restartWanted = true;
        frameState.stopPlayback = true;
    }
    if (watchedFrameCallback) watchedFrameCallback();
}

// Over every shown frame: the bar, and no looping effect while held still.
void drawViewerOverlay() {
    if (playbackControl.held && playRes.playSounds[SoundLift] != -1 &&
        IsSoundPlaying(playRes.playSounds[SoundLift]) == 1)
        HaltSound(playRes.playSounds[SoundLift]);
    drawPositionBar();
}

// How far the bar is moved up from the foot of the screen: during the
// opening scene it sits near the top, clear of the scene's text box at the
// foot (and below the FPS display).
constexpr int32_t kOpeningBarShift = -366;
int32_t barShift = 0;

// A box in its own colour (drawColourBox tints the colour by itself).
void barBox(int32_t red, int32_t green, int32_t blue, int32_t x1, int32_t y1, int32_t x2, int32_t y2,
            int32_t alpha, int32_t fill) {
    SetBrightness(255, 255, 255);
    SetBlend(frameState.blendMode, alpha);
    DrawRectangle(x1, y1 + barShift, x2, y2 + barShift, MakeColor(red, green, blue), fill);
}

void drawBarCell(int32_t cell, float x, float y, int32_t alpha) {
    drawImageTinted(cell, x, y + static_cast<float>(barShift), alpha, 255, 255, 255);
}

// "m:ss" of a frame count at 31 ms a frame, right-aligned at x; returns the
// left edge.
float drawGameTime(uint32_t frames, float right, float y, int32_t alpha) {
    const uint32_t seconds = static_cast<uint32_t>(static_cast<uint64_t>(frames) * 31 / 1000);
    int32_t cells[8];
    int32_t count = 0;
    cells[count++] = bar.digits[seconds % 10];
    cells[count++] = bar.digits[seconds / 10 % 6];
    cells[count++] = bar.colon;
    uint32_t minutes = seconds / 60;
    do {
        cells[count++] = bar.digits[minutes % 10];
        minutes /= 10;
    } while (minutes > 0 && count < 8);
    float x = right;
    for (int32_t i = 0; i < count; ++i) {
        x -= 12;
        drawBarCell(cells[i], x, y, alpha);
    }
    return x;
}

int32_t stageAt(uint32_t frame) {
    const PlaybackControl& c = playbackControl;
    int32_t stage = 0;
    for (int32_t i = 0; i < c.stageMarkCount && c.stageMarks[i] <= frame; ++i) stage = c.stageOfMark[i];
    return stage;
}

int32_t trackX(uint32_t frame) {
    const uint32_t length = playbackControl.length > 0 ? playbackControl.length : 1;
    const uint32_t at = frame < length ? frame : length;
    return 24 + static_cast<int32_t>(static_cast<uint64_t>(at) * 592 / length);
}
}  // namespace

bool lastWatchTakenOver() { return takenOver; }

int32_t viewerSnapshotCount() { return static_cast<int32_t>(kept.size()); }
uint64_t viewerSnapshotBytes() {
    return kept.empty() ? 0 : keptBytes + kept.capacity() * sizeof(KeptSnapshot) + sizeof(PlaySnapshot);
}

int32_t positionBarAlpha(uint32_t sinceLastKey) {
    constexpr uint32_t kShown = 3000, kFade = 500;
    if (sinceLastKey <= kShown) return 255;
    if (sinceLastKey >= kShown + kFade) return 0;
    return static_cast<int32_t>(255 * (kShown + kFade - sinceLastKey) / kFade);
}

void loadPositionBar() {
    bar.sheet = loadImageKeyed("data/res/replay/bar.png");
    for (int32_t i = 0; i < 5; ++i) bar.stageTitles[i] = DeriveSubImage(0, 26 * i, 320, 26, bar.sheet);
    for (int32_t k = 0; k < kPlaybackSpeedCount; ++k) bar.speeds[k] = DeriveSubImage(64 * k, 136, 64, 24, bar.sheet);
    bar.held = DeriveSubImage(0, 164, 120, 24, bar.sheet);
    for (int32_t d = 0; d < 10; ++d) bar.digits[d] = DeriveSubImage(14 * d, 192, 14, 20, bar.sheet);
    bar.colon = DeriveSubImage(140, 192, 14, 20, bar.sheet);
    bar.slash = DeriveSubImage(154, 192, 14, 20, bar.sheet);
    useKeyHints();  // the key hints under the track name the lift key
}

void releasePositionBar() {
    for (int32_t cell : bar.stageTitles) DeleteImage(cell);
    for (int32_t cell : bar.speeds) DeleteImage(cell);
    for (int32_t cell : bar.digits) DeleteImage(cell);
    DeleteImage(bar.held);
    DeleteImage(bar.colon);
    DeleteImage(bar.slash);
    doneWithKeyHints();
    DeleteImage(bar.sheet);
    bar = BarSheet{};
}

void drawPositionBar() {
    const PlaybackControl& c = playbackControl;
    const int32_t alpha = positionBarAlpha(timeGetTime() - c.lastKeyTime);
    if (alpha <= 0) return;
    const uint32_t frame = c.frame > 0 ? c.frame - 1 : 0;  // the frame on screen
    barShift = novelSceneRunning() ? kOpeningBarShift : 0;
    // The panel, in the ink and gold of the menus.
    barBox(28, 20, 48, 8, 402, 632, 476, alpha * 3 / 4, 1);
    barBox(255, 210, 63, 8, 402, 632, 476, alpha, 0);
    const int32_t stage = stageAt(frame);
    if (stage >= 0 && stage < 5) drawBarCell(bar.stageTitles[stage], 16, 405, alpha);
    drawBarCell(bar.speeds[c.speed], 340, 406, alpha);
    if (c.held) drawBarCell(bar.held, 410, 406, alpha);
    const float slashX = drawGameTime(c.length, 624, 408, alpha) - 14;
    drawBarCell(bar.slash, slashX, 408, alpha);
    drawGameTime(frame, slashX - 2, 408, alpha);
    // The track: the whole length, the part played, and the stage marks.
    barBox(70, 80, 120, 24, 438, 616, 446, alpha, 1);
    barBox(255, 210, 63, 24, 438, trackX(frame), 446, alpha, 1);
    for (int32_t i = 1; i < c.stageMarkCount; ++i) {
        const int32_t x = trackX(c.stageMarks[i]);
        barBox(255, 255, 255, x - 1, 433, x + 1, 451, alpha, 1);
    }
    drawKeyHint("viewer.hint", HintSmall, 320.0f, static_cast<float>(469 + barShift), HintCentre, alpha, 255, 620.0f);
}

bool watchReplay(const char* path, int32_t recordCount, int32_t startStage) {
    WatchedReplay r;
    std::vector<ReplayRecord> records;
    if (!readReplayFile(path, recordCount, r.seed, records)) return false;
    r.records = records.data();
    r.count = static_cast<int32_t>(records.size());
    r.startStage = startStage;
    watchReplayOf(r);
    return true;
}

void watchReplayOf(const WatchedReplay& r) {
    const StartState start = keepStartState();
    // Every run plays the records from memory: a seek that starts the game
    // over reads no file.
    const auto begin = [&r] {
        startPlaybackOf(r.seed, r.records, r.count, false);
        play.practiceStage = r.startStage;
    };
    begin();
    // Every picture and sound the game loads is decoded once, in the first
    // run; the runs a seek starts take them from there.
    SetDecodedMediaKept(1);
    setPlaybackObserver(observeFrame);
    setBetweenPlayFrames(betweenFrames);
    setPlayEndLook(atPlayEnd);
    setPlaybackTakeOver(takeOverNow);
    takenOver = false;
    dropSnapshots();
    scratch = std::make_unique<PlaySnapshot>();
    keepBackgroundPictures(true);
    keepEnemyPictures(true);
    measuring = true;
    lastStage = -1;
    beginWatchedRun(UINT32_MAX);
    runGame();
    measuring = false;
    playbackControl.snapshotSeeks = !kept.empty();
    if (playbackControl.length == 0) playbackControl.length = playbackControl.frame;
    const bool left = frameState.returnToTitle;
    endPlayback();

    loadPositionBar();
    setPlaybackOverlay(drawViewerOverlay);
    // The bar is up as the game is first shown, however long the unseen run
    // took.
    playbackControl.lastKeyTime = timeGetTime();
    OfferViewerControls(1);
    uint32_t target = 0;
    bool again = !left;
    while (again) {
        restoreStartState(start);
        begin();
        beginWatchedRun(target);
        lastBetweenFrame = UINT32_MAX;
        lastWatchedOutcome = playGame();
        if (takenOver) keepTakenOverGame(play.practiceStage);
        endGame();
        again = !takenOver && playbackControl.restartWanted && !frameState.returnToTitle;
        target = playbackControl.seekTarget;
        endPlayback();
    }
    endWatching();
    SetDecodedMediaKept(0);
    setPlaybackOverlay(nullptr);
    setPlaybackObserver(nullptr);
    setBetweenPlayFrames(nullptr);
    setPlayEndLook(nullptr);
    setPlaybackTakeOver(nullptr);
    OfferViewerControls(0);
    dropSnapshots();
    keepBackgroundPictures(false);
    keepEnemyPictures(false);
    releasePositionBar();
    play.practiceStage = -1;
}

void watchSharedReplay(const SharedReplay& replay) {
    WatchedReplay watched;
    watched.seed = replay.seed;
    watched.records = reinterpret_cast<const ReplayRecord*>(replay.records.data());
    watched.count = static_cast<int32_t>(replay.records.size());
    watched.startStage = replay.startStage;
    watchReplayOf(watched);
}
