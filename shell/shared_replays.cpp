// Shareable replays made and verified on the running kit: the game is played
// back with the play state watched (gameplay/state_checks.h), and compared
// check by check with what the file claims.
#include "shell/shared_replays.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include "build_config.h"
#include "gameplay/play_loop.h"
#include "gameplay/state_checks.h"
#include "records/replay.h"
#include "shell/title_menu.h"
#include "spine/audio.h"
#include "spine/frame_service.h"
#include "spine/input.h"
#include "spine/playback_control.h"

namespace {
void collectCheck(const StateCheck& check, void* user) {
    auto& checks = *static_cast<std::vector<ShareCheck>*>(user);
    ShareCheck c{check.frame, check.stage, {}};
    std::memcpy(c.digest, check.digest, sizeof c.digest);
    checks.push_back(c);
}

struct Comparison {
    const std::vector<ShareCheck>* expected;
    size_t next = 0;
    bool desync = false;
    uint32_t frame = 0;
    int32_t stage = 0;
};

void compareCheck(const StateCheck& check, void* user) {
    auto& c = *static_cast<Comparison*>(user);
    if (c.desync) return;
    const bool missing = c.next >= c.expected->size();
    const ShareCheck* want = missing ? nullptr : &(*c.expected)[c.next];
    if (want && want->frame == check.frame && want->stage == check.stage &&
        std::memcmp(want->digest, check.digest, sizeof check.digest) == 0) {
        c.next += 1;
        return;
    }
    // The first check that differs: the earlier of the two frames where the
    // games part (a check the file has and the game skipped, or the reverse).
    c.desync = true;
    c.frame = want && want->frame < check.frame ? want->frame : check.frame;
    c.stage = want && want->frame < check.frame ? want->stage : check.stage;
    frameState.stopPlayback = true;
}

// Frames a checked game may run past its claim before it counts as stopped
// (play is stopped at the claim itself; only the opening scene runs on).
constexpr uint32_t kOpeningMargin = 1024;

std::string resultText(uint32_t frames, int32_t score, int32_t stage, const char* outcome) {
    char text[128];
    std::snprintf(text, sizeof text, "frames=%u score=%d stage=%d outcome=%s", frames, score, stage, outcome);
    return text;
}
}  // namespace

bool shareRecordedGame(int32_t seed, const ReplayRecord* records, int32_t count, SharedReplay& out,
                       std::string& reason) {
    out.gameVersion = TORVANE_VERSION;
    out.rulesVersion = kRulesVersion;
    if (!playDataDigest(out.dataDigest)) {
        reason = "the data set's stages cannot be read";
        return false;
    }
    out.seed = seed;
    out.records.assign(reinterpret_cast<const ShareRecord*>(records),
                       reinterpret_cast<const ShareRecord*>(records) + count);
    out.checks.clear();
    startPlaybackOf(seed, records, count, false);
    watchPlayState(collectCheck, &out.checks, kShareMaxPlayFrames);
    play.practiceStage = out.startStage;
    beginUnseenRun(kShareMaxPlayFrames + 1);
    const GameOutcome played = runGame();
    const bool stopped = playStoppedAtLimit() || playbackControl.stoppedAtFrameLimit;
    const uint32_t end = replayFramesReadInPlay();
    endWatching();
    play.practiceStage = -1;
    stopWatchingPlayState();
    endPlayback();
    if (stopped) {
        reason = "the game is longer than the format allows";
        return false;
    }
    // What was pressed after play (over a staff roll) decides nothing: the
    // file ends with the last record play read, so one game has one file.
    while (!out.records.empty() && out.records.back().frame >= end) out.records.pop_back();
    out.frames = played.frames;
    out.score = played.score;
    out.stage = played.stage;
    out.outcome = played.cleared ? ShareCleared : ShareGameOver;
    return true;
}

VerifyReport verifySharedReplay(const SharedReplay& r) {
    char text[256];
    if (r.rulesVersion != kRulesVersion) {
        std::snprintf(text, sizeof text, "not verified: made for rules version %u, this build plays rules version %u",
                      r.rulesVersion, kRulesVersion);
        return {NotVerified, text};
    }
    uint8_t digest[32];
    if (!playDataDigest(digest) || std::memcmp(digest, r.dataDigest, 32) != 0) {
        std::snprintf(text, sizeof text,
                      "not verified: made on another data set (its stages %02x%02x%02x%02x, these %02x%02x%02x%02x)",
                      r.dataDigest[0], r.dataDigest[1], r.dataDigest[2], r.dataDigest[3], digest[0], digest[1],
                      digest[2], digest[3]);
        return {NotVerified, text};
    }
    static_assert(sizeof(ShareRecord) == sizeof(ReplayRecord));
    Comparison c;
    c.expected = &r.checks;
    startPlaybackOf(r.seed, reinterpret_cast<const ReplayRecord*>(r.records.data()),
                    static_cast<int32_t>(r.records.size()), false);
    // The checker plays no further than the claim (and skips the staff roll).
    watchPlayState(compareCheck, &c, r.frames);
    play.practiceStage = r.startStage;
    // Play itself stops at the claim (above); a game whose buttons never
    // leave the opening scene, which waits for a press, is stopped a while
    // after it.
    beginUnseenRun(r.frames + kOpeningMargin);
    const GameOutcome played = runGame();
    const bool stopped = playStoppedAtLimit() || playbackControl.stoppedAtFrameLimit;
    const uint32_t end = replayFramesReadInPlay();
    endWatching();
    play.practiceStage = -1;
    stopWatchingPlayState();
    endPlayback();
    if (!c.desync && c.next < r.checks.size() && r.checks[c.next].frame <= played.frames) {
        c.desync = true;
        c.frame = r.checks[c.next].frame;
        c.stage = r.checks[c.next].stage;
    }
    if (c.desync) {
        std::snprintf(text, sizeof text, "not verified: desync at frame %u, stage %d", c.frame, c.stage);
        return {NotVerified, text};
    }
    const std::string claimed = resultText(r.frames, r.score, r.stage, shareOutcomeName(r.outcome));
    const std::string got =
        resultText(played.frames, played.score, played.stage, stopped ? "unfinished" : played.cleared ? "cleared" : "gameover");
    if (claimed != got) return {NotVerified, "not verified: claimed " + claimed + ", played " + got};
    // A file holds exactly what the game takes: the checks play took and no
    // more, and no record that play never read. Anything after the end
    // would let one game have many files, and carry bytes that prove nothing.
    if (c.next < r.checks.size()) {
        std::snprintf(text, sizeof text, "not verified: a state check after the end of play (frame %u)",
                      r.checks[c.next].frame);
        return {NotVerified, text};
    }
    if (!r.records.empty() && r.records.back().frame >= end) {
        size_t first = r.records.size() - 1;
        while (first > 0 && r.records[first - 1].frame >= end) --first;
        std::snprintf(text, sizeof text, "not verified: a record after the end of play (replay frame %u, play read %u)",
                      r.records[first].frame, end);
        return {NotVerified, text};
    }
    return {Verified, "verified " + got + shareMarks(r)};
}

namespace {
// What a screen must find as it was after a game played on the running
// kit in its midst.
struct ScreenState {
    uint8_t buttonState[6];
    TransitionState transition;
    int32_t cursor, items;
    char musicName[32];
    int32_t musicState;
};

ScreenState keepScreenState() {
    ScreenState s{};
    for (int32_t i = 0; i < 6; ++i) s.buttonState[i] = input.buttonState[i];
    s.transition = keepTransition();
    s.cursor = menuCursor;
    s.items = menuItemCount;
    std::memcpy(s.musicName, music.musicName, sizeof s.musicName);
    s.musicState = music.musicState;
    return s;
}

void restoreScreenState(const ScreenState& s) {
    for (int32_t i = 0; i < 6; ++i) input.buttonState[i] = s.buttonState[i];
    restoreTransition(s.transition);
    menuCursor = s.cursor;
    menuItemCount = s.items;
    // The screen's track plays on from its start, or the silence stays.
    const bool playing = s.musicState == MusicPlaying && s.musicName[0];
    if (!playing || std::strcmp(music.musicName, s.musicName) != 0 || music.musicState != MusicPlaying) {
        stopMusic();
        if (playing) playMusic(s.musicName);
    }
}

// Runs `play` (which plays unseen and unheard), then puts the screen back.
template <typename Play>
void onRunningGame(Play play) {
    const ScreenState kept = keepScreenState();
    play();
    restoreScreenState(kept);
}
}  // namespace

bool shareOnRunningGame(int32_t seed, const ReplayRecord* records, int32_t count, SharedReplay& out,
                        std::string& reason) {
    bool made = false;
    onRunningGame([&] { made = shareRecordedGame(seed, records, count, out, reason); });
    if (made && frameState.returnToTitle) {
        reason = "the game was left before it was through";
        return false;
    }
    return made;
}

VerifyReport verifyOnRunningGame(const SharedReplay& replay) {
    VerifyReport report{NotVerified, ""};
    onRunningGame([&] { report = verifySharedReplay(replay); });
    if (frameState.returnToTitle) return {NotVerified, "not verified: the check was left before it was through"};
    return report;
}
