// Replays depend on play being a pure function of the buttons: the same
// scripted input on a busy stage gives the same per-frame player positions,
// velocities and score, and the trace's hash is pinned. A change of the
// pinned hash changes how recorded games play back: make it only on purpose.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "actors/actor_system.h"
#include "actors/motion.h"
#include "busy_stage.h"
#include "gameplay/play_loop.h"
#include "gameplay/play_resources.h"
#include "gameplay/play_state.h"
#include "gameplay/stage_files.h"
#include "gameplay/stage_loader.h"
#include "kit/kit_headless.h"
#include "play_fixture.h"
#include "records/scores.h"
#include "spine/frame_service.h"
#include "spine/guarded_int.h"

namespace {
constexpr int kFrames = 1000;

int32_t mostActors;

struct FrameTrace {
    float x, y, vx, vy;
    int32_t score, stage, lives, down;
};

std::vector<FrameTrace> playScript(bool skipDrawing, int frames) {
    resetFrameService();
    writeBusyStages();
    play.hitCooldown = 0;
    play.gameRandomState = 12345;
    HeadlessSetSkipDrawing(skipDrawing);
    loadPlayResources();
    loadStage(0);
    std::vector<FrameTrace> trace;
    for (uint32_t f = 0; f < static_cast<uint32_t>(frames); ++f) {
        world.stageSchedule->dispatcher = busyDispatch;  // again after every stage load
        bool left, right, lift;
        busyButtons(f, left, right, lift);
        holdKeys(left, right, lift);
        bool goesOn = runPlayFrame();
        if (world.actorList && world.actorList->count > mostActors) mostActors = world.actorList->count;
        trace.push_back({play.playerX, play.playerY, play.playerVelX, play.playerVelY, guardedGet(score),
                         guardedGet(play.stageNumber), guardedGet(play.lives), play.playerDown ? 1 : 0});
        if (!goesOn) break;
    }
    releasePlayResources();
    HeadlessSetSkipDrawing(false);
    holdKeys(false, false, false);
    return trace;
}

// FNV-1a, 64 bits, over the raw bytes of every frame's record.
uint64_t hashOf(const std::vector<FrameTrace>& trace) {
    uint64_t h = 14695981039346656037ull;
    for (const FrameTrace& t : trace) {
        unsigned char bytes[sizeof t];
        std::memcpy(bytes, &t, sizeof t);
        for (unsigned char b : bytes) {
            h ^= b;
            h *= 1099511628211ull;
        }
    }
    return h;
}
}  // namespace

TEST(Determinism, SameInputSameGame) {
    std::vector<FrameTrace> first = playScript(true, kFrames);
    std::vector<FrameTrace> second = playScript(true, kFrames);
    std::vector<FrameTrace> drawn = playScript(false, 300);  // drawing changes nothing in play
    ASSERT_EQ(first.size(), second.size());
    for (size_t i = 0; i < first.size(); ++i) {
        ASSERT_EQ(std::memcmp(&first[i], &second[i], sizeof(FrameTrace)), 0) << "frame " << i;
    }
    ASSERT_EQ(drawn.size(), 300u);
    for (size_t i = 0; i < drawn.size(); ++i) {
        ASSERT_EQ(std::memcmp(&first[i], &drawn[i], sizeof(FrameTrace)), 0) << "drawn frame " << i;
    }
    // The script should have exercised the game: points, bumps, losses.
    EXPECT_GT(first.back().score, 0);
    uint64_t hash = hashOf(first);
    std::printf("trace: %zu frames, final (%.3f, %.3f) score %d stage %d lives %d, most actors %d, hash %016llx\n",
                first.size(), first.back().x, first.back().y, first.back().score, first.back().stage,
                first.back().lives, mostActors, static_cast<unsigned long long>(hash));
    EXPECT_EQ(hash, 0xe72590b1a7a31e7cull) << std::hex << hash;
}
