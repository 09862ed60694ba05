// Snapshots of play over the whole-game replay: taken at every stage start
// and at 50 frames spread over its play, each put back into a fresh playback
// and played on gives the state checks, the same snapshots on every frame
// after and the final line of the straight run. And a snapshot that leaves out a
// piece of the state (that piece kept as the fresh playback had it) is caught.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "actors/actor_system.h"
#include "actors/effects.h"
#include "actors/motion.h"
#include "build_config.h"
#include "gameplay/play_loop.h"
#include "gameplay/play_state.h"
#include "gameplay/snapshot.h"
#include "gameplay/state_checks.h"
#include "kit/kit.h"
#include "kit/kit_headless.h"
#include "records/protected_file.h"
#include "records/replay.h"
#include "records/scores.h"
#include "spine/frame_service.h"
#include "spine/guarded_int.h"
#include "spine/input.h"
#include "tests/support/whole_game_expected.h"

namespace {
namespace fs = std::filesystem;

using Snapshot = std::unique_ptr<PlaySnapshot>;
Snapshot newSnapshot() {
    // Zeroed, so that two snapshots of the same play compare equal byte for byte.
    // (value-initialised: zero-initialised first, padding included)
    return Snapshot(new PlaySnapshot());
}

// FNV-1a over a snapshot's first `size` bytes, the kit's picture handles
// left out (each run has its own) and the guarded integers by their values
// (their masks change on every access).
uint64_t digestOf(const PlaySnapshot& s, size_t size) {
    static Snapshot copy = newSnapshot();
    std::memcpy(static_cast<void*>(copy.get()), &s, size);
    for (Background* b : {&copy->view.currentBackground, &copy->view.incomingBackground})
        b->pictureA = b->cutA = b->pictureB = b->cutB = 0;
    for (GuardedInt* g : {&copy->play.stageNumber, &copy->play.lives, &copy->play.bossLife,
                          &copy->play.poseCountdown, &copy->score})
        *g = GuardedInt{static_cast<uint32_t>(guardedGet(*g)), 0};
    // The effects' records hold the kit's random numbers: only their
    // behaviour counts.
    if (size == sizeof(PlaySnapshot)) {
        size_t at = 0;
        for (int32_t i = 0; i < copy->actorCount; ++i) {
            ActorBehaviour behaviour;
            std::memcpy(&behaviour, copy->nodeBytes + at, sizeof behaviour);
            const size_t n = static_cast<size_t>(copy->nodeSize[i]);
            if (isVisualEffect(behaviour)) std::memset(copy->nodeBytes + at + sizeof behaviour, 0, n - sizeof behaviour);
            at += n;
        }
    }
    const auto* bytes = reinterpret_cast<const unsigned char*>(copy.get());
    uint64_t h = 14695981039346656037ull;
    for (size_t i = 0; i < size; ++i) {
        h ^= bytes[i];
        h *= 1099511628211ull;
    }
    return h;
}

std::string checkText(const StateCheck& c) {
    char text[64];
    std::snprintf(text, sizeof text, "frame %u stage %d %02x%02x%02x%02x%02x%02x%02x%02x", c.frame, c.stage,
                  c.digest[0], c.digest[1], c.digest[2], c.digest[3], c.digest[4], c.digest[5], c.digest[6],
                  c.digest[7]);
    return text;
}

uint32_t playFrame() { return frameState.playFrameCounter - play.firstPlayFrame; }

// What a run saw: its checks, the digests of snapshots at every 256th
// frame, and its line.
struct PlayRun {
    std::vector<std::string> checks;
    std::vector<std::string> digests;
    std::string line;
};

void collectCheck(const StateCheck& c, void* user) { static_cast<PlayRun*>(user)->checks.push_back(checkText(c)); }

// The hook between play frames for the run under way.
std::function<void()> between;
void callBetween() {
    if (between) between();
}

// Every frame, a digest of the snapshot's structures and counts (all but
// the block field and the lists); every 256th frame, of all of it.
void noteDigest(PlayRun& run) {
    const uint32_t f = playFrame();
    const bool whole = f % kStateCheckInterval == 0;
    static Snapshot reused = newSnapshot();  // its first part is written whole by every take
    Snapshot fresh = whole ? newSnapshot() : nullptr;
    PlaySnapshot& s = whole ? *fresh : *reused;
    ASSERT_TRUE(takePlaySnapshot(s));
    const size_t size = whole ? sizeof(PlaySnapshot) : offsetof(PlaySnapshot, fieldWidth);
    char text[48];
    std::snprintf(text, sizeof text, "frame %u %016llx", f, static_cast<unsigned long long>(digestOf(s, size)));
    run.digests.push_back(text);
}

std::string lineOf(const GameOutcome& o) {
    char text[96];
    std::snprintf(text, sizeof text, "frames=%u score=%d stage=%d outcome=%s", o.frames, o.score, o.stage,
                  o.cleared ? "cleared" : "over");
    return text;
}

void playBack(const WholeGameExpected& e, PlayRun& run) {
    EXPECT_TRUE(startPlayback(e.replay.c_str(), e.records, false));
    watchPlayState(collectCheck, &run, 0);
    setBetweenPlayFrames(callBetween);
    run.line = lineOf(runGame());
    setBetweenPlayFrames(nullptr);
    stopWatchingPlayState();
    endPlayback();
}

// A taken snapshot and the frame it was taken at.
struct Taken {
    uint32_t frame;
    bool stageStart;
    Snapshot snapshot;
};

// The straight run, once: its record, and the snapshots.
struct Straight {
    PlayRun run;
    std::vector<Taken> taken;
};

const Straight& straightRun(const WholeGameExpected& e) {
    static Straight straight;
    static bool done = false;
    if (done) return straight;
    done = true;
    bool first = true;
    uint32_t start = 0;
    int32_t lastStage = -1;
    size_t nextSpread = 0;
    between = [&] {
        const uint32_t f = playFrame();
        if (first) start = f;
        first = false;
        const bool stageStart = play.stageLoadedLast != lastStage;
        lastStage = play.stageLoadedLast;
        // 50 frames spread evenly over the play from its first frame to its end.
        const uint32_t spread = start + static_cast<uint32_t>(uint64_t{e.frames - start} * nextSpread / 50);
        const bool spreadDue = nextSpread < 50 && f >= spread;
        if (spreadDue) nextSpread += 1;
        if (stageStart || spreadDue) {
            Snapshot s = newSnapshot();
            ASSERT_TRUE(takePlaySnapshot(*s)) << "play fits a snapshot at frame " << f;
            straight.taken.push_back({f, stageStart, std::move(s)});
        }
        noteDigest(straight.run);
    };
    playBack(e, straight.run);
    between = nullptr;
    return straight;
}

// The part of a run's record after frame f.
std::vector<std::string> after(const std::vector<std::string>& all, uint32_t f) {
    std::vector<std::string> out;
    for (const std::string& text : all) {
        unsigned frame = 0;
        if (std::sscanf(text.c_str(), "frame %u", &frame) == 1 && frame > f) out.push_back(text);
    }
    return out;
}

// A fresh playback put at the snapshot where it first reaches play (after
// the opening scene), changed first by `leaveOut` with the fresh state.
// Packed: the snapshot is packed as the replay viewer keeps it, and unpacked
// over a snapshot of other play (the rooms' unused parts not zero) first.
PlayRun playFrom(const WholeGameExpected& e, const PlaySnapshot& s,
             const std::function<void(PlaySnapshot&, const PlaySnapshot&)>& leaveOut = nullptr,
             bool packed = false) {
    PlayRun run;
    bool restored = false;
    between = [&] {
        if (!restored) {
            restored = true;
            Snapshot put = newSnapshot();
            if (packed) {
                std::memset(static_cast<void*>(put.get()), 0xA5, sizeof(PlaySnapshot));
                std::vector<uint8_t> bytes(packedPlaySnapshotSize(s));
                packPlaySnapshot(s, bytes.data());
                EXPECT_LT(bytes.size(), sizeof(PlaySnapshot) / 2) << "only the used part is kept";
                unpackPlaySnapshot(bytes.data(), *put);
            } else {
                std::memcpy(put.get(), &s, sizeof s);
            }
            if (leaveOut) {
                Snapshot fresh = newSnapshot();
                ASSERT_TRUE(takePlaySnapshot(*fresh));
                leaveOut(*put, *fresh);
            }
            restorePlaySnapshot(*put);
            run.checks.clear();
        }
        noteDigest(run);
    };
    playBack(e, run);
    // The checks the fresh playback made before it reached play are not
    // compared (they were cleared with the restore; the first check of play
    // belongs to the snapshot's frame).
    between = nullptr;
    return run;
}

// Where two records part: "" when they agree.
std::string firstDifference(const std::vector<std::string>& got, const std::vector<std::string>& want) {
    for (size_t i = 0; i < got.size() || i < want.size(); ++i) {
        const std::string g = i < got.size() ? got[i] : "(nothing)";
        const std::string w = i < want.size() ? want[i] : "(nothing)";
        if (g != w) return "got " + g + ", want " + w;
    }
    return "";
}

class Snapshots : public ::testing::Test {
protected:
    void SetUp() override {
        if (!fs::exists("data/res.am")) GTEST_SKIP() << "no packed data set in " << fs::current_path();
        saveFormatVersion = 3;
        buildSineTable();
        HeadlessReset();
        SetUseResourceArchives(1);
        ASSERT_EQ(InitKit(), 0);
        SetArchiveExtension("am");
        SetArchiveKey(TORVANE_ARCHIVE_KEY);
        resetFrameService();
        resetInput();
        HeadlessSetSkipDrawing(true);
        HeadlessSetMeasureOnly(true);
    }
    void TearDown() override {
        between = nullptr;
        setBetweenPlayFrames(nullptr);
        endReplay();
        ShutdownKit();
    }
};

TEST_F(Snapshots, EveryOnePutBackPlaysOnAsTheStraightRun) {
    const WholeGameExpected e = wholeGameExpected();
    ASSERT_TRUE(e.ok) << e.file;
    const Straight& straight = straightRun(e);
    ASSERT_EQ(straight.run.line, e.line);
    size_t stageStarts = 0;
    for (const Taken& t : straight.taken) stageStarts += t.stageStart ? 1 : 0;
    EXPECT_GE(stageStarts, 5u) << "a snapshot at every stage start (a loss starts one again)";
    ASSERT_GE(straight.taken.size(), 50u);
    EXPECT_LT(sizeof(PlaySnapshot), 128u * 1024u);

    for (const Taken& t : straight.taken) {
        SCOPED_TRACE("snapshot at frame " + std::to_string(t.frame));
        // Every other one packed as the viewer keeps them.
        const bool packed = (&t - straight.taken.data()) % 2 == 1;
        const PlayRun run = playFrom(e, *t.snapshot, nullptr, packed);
        EXPECT_EQ(run.line, e.line);
        EXPECT_EQ(firstDifference(run.checks, after(straight.run.checks, t.frame)), "");
        EXPECT_EQ(firstDifference(run.digests, after(straight.run.digests, t.frame - 1)), "");
        if (::testing::Test::HasFailure()) break;  // one snapshot's story is enough
    }
}

// Each piece of the state, left out of a snapshot taken half way through,
// parts the game from the straight run.
TEST_F(Snapshots, APieceLeftOutIsCaught) {
    const WholeGameExpected e = wholeGameExpected();
    ASSERT_TRUE(e.ok) << e.file;
    const Straight& straight = straightRun(e);
    ASSERT_GE(straight.taken.size(), 50u);
    // A spread snapshot in the second half of the game whose block field
    // play has changed since its stage began (an item collected).
    const Taken* middle = nullptr;
    const Taken* stageStart = nullptr;
    for (const Taken& t : straight.taken) {
        if (t.stageStart) stageStart = &t;
        if (t.stageStart || t.frame < e.frames / 2 || !stageStart) continue;
        const PlaySnapshot& a = *t.snapshot;
        const PlaySnapshot& b = *stageStart->snapshot;
        if (a.fieldWidth == b.fieldWidth && a.fieldHeight == b.fieldHeight &&
            std::memcmp(a.fieldCells, b.fieldCells, sizeof a.fieldCells) != 0) {
            middle = &t;
            break;
        }
    }
    ASSERT_TRUE(middle);
    const PlaySnapshot& loadedField = *stageStart->snapshot;
    using LeaveOut = std::function<void(PlaySnapshot&, const PlaySnapshot&)>;
    const struct {
        const char* piece;
        LeaveOut leaveOut;
    } pieces[] = {
        {"the random generator", [](PlaySnapshot& s, const PlaySnapshot& f) { s.play.gameRandomState = f.play.gameRandomState; }},
        {"the player's pose", [](PlaySnapshot& s, const PlaySnapshot& f) {
             s.play.playerPose = f.play.playerPose;
             s.play.poseTimer = f.play.poseTimer;
             s.play.poseCountdown = f.play.poseCountdown;
         }},
        {"the banner", [](PlaySnapshot& s, const PlaySnapshot& f) {
             s.play.bannerIndex = f.play.bannerIndex;
             s.play.bannerTimer = f.play.bannerTimer;
         }},
        {"the bump cooldown and the boss bar", [](PlaySnapshot& s, const PlaySnapshot& f) {
             s.play.hitCooldown = f.play.hitCooldown;
             s.play.bossLifeShown = f.play.bossLifeShown;
         }},
        {"the view", [](PlaySnapshot& s, const PlaySnapshot& f) {
             const Background current = s.view.currentBackground, incoming = s.view.incomingBackground;
             s.view = f.view;
             s.view.currentBackground = current;
             s.view.incomingBackground = incoming;
         }},
        {"the backgrounds", [](PlaySnapshot& s, const PlaySnapshot& f) {
             s.view.currentBackground = f.view.currentBackground;
             s.view.incomingBackground = f.view.incomingBackground;
             s.view.fadeFrame = f.view.fadeFrame;
         }},
        {"the frame counts", [](PlaySnapshot& s, const PlaySnapshot& f) { s.playFrameCounter = f.playFrameCounter; }},
        {"the buttons", [](PlaySnapshot& s, const PlaySnapshot& f) {
             std::memcpy(s.buttonState, f.buttonState, sizeof s.buttonState);
             s.lastReplayBits = f.lastReplayBits;
             s.replayRecordsRead = f.replayRecordsRead;
             s.replayFrame = f.replayFrame;
         }},
        {"the score", [](PlaySnapshot& s, const PlaySnapshot& f) { s.score = f.score; }},
        {"the schedule's position", [](PlaySnapshot& s, const PlaySnapshot& f) { s.scheduleFrame = f.scheduleFrame; }},
        {"the block field", [&](PlaySnapshot& s, const PlaySnapshot&) {
             // As the stage's map was loaded: the items play collected are back.
             std::memcpy(s.fieldCells, loadedField.fieldCells, sizeof s.fieldCells);
         }},
        {"the actors", [](PlaySnapshot& s, const PlaySnapshot&) {
             // None of them: the schedule's events move up in the room.
             int32_t used = 0;
             for (int32_t i = 0; i < s.actorCount; ++i) used += s.nodeSize[i];
             std::memmove(s.nodeSize, s.nodeSize + s.actorCount, sizeof(int32_t) * static_cast<size_t>(s.eventCount));
             std::memmove(s.nodeBytes, s.nodeBytes + used, sizeof s.nodeBytes - static_cast<size_t>(used));
             s.actorCount = 0;
         }},
    };
    for (const auto& p : pieces) {
        SCOPED_TRACE(p.piece);
        const PlayRun run = playFrom(e, *middle->snapshot, p.leaveOut);
        const bool caught = run.line != e.line || run.checks != after(straight.run.checks, middle->frame) ||
                            run.digests != after(straight.run.digests, middle->frame - 1);
        EXPECT_TRUE(caught);
    }
}
}  // namespace
