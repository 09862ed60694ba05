// Replays depend on play being a pure function of the buttons: the same
// scripted input on a busy stage gives the same per-frame player positions,
// velocities and score, and the trace's hash is pinned. A change of the
// pinned hash changes how recorded games play back: make it only on purpose.
// Such a change also bumps kRulesVersion and adds the new version's hash to
// kTraceOfRules, so that replays made under the old rules are refused
// (shareable replays and the board name the rules version they were made
// under) instead of playing a different game.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <iterator>
#include <vector>

#include "actors/actor_system.h"
#include "actors/motion.h"
#include "busy_stage.h"
#include "gameplay/play_loop.h"
#include "gameplay/play_resources.h"
#include "gameplay/play_state.h"
#include "gameplay/state_checks.h"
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
// Every rules version there has been, and the trace its play gives.
struct RulesTrace {
    uint32_t rulesVersion;
    const char* traceHash;
};
constexpr RulesTrace kTraceOfRules[] = {
    {1, "e72590b1a7a31e7c"},
};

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

// Play changed but kRulesVersion did not (the current version's hash is
// another), or kRulesVersion was bumped without its line here.
TEST(Determinism, RulesVersionNamesThePlay) {
    char hash[17];
    std::snprintf(hash, sizeof hash, "%016llx", static_cast<unsigned long long>(hashOf(playScript(true, kFrames))));
    const RulesTrace* current = nullptr;
    for (const RulesTrace& row : kTraceOfRules) {
        if (row.rulesVersion == kRulesVersion) current = &row;
    }
    ASSERT_NE(current, nullptr) << "no trace hash listed for rules version " << kRulesVersion << " (this play gives "
                                << hash << ")";
    EXPECT_STREQ(current->traceHash, hash)
        << "play changed under rules version " << kRulesVersion << ": bump kRulesVersion and list its hash";
    // Each version listed once, in order, up to the current one.
    for (size_t i = 1; i < std::size(kTraceOfRules); ++i) {
        EXPECT_EQ(kTraceOfRules[i].rulesVersion, kTraceOfRules[i - 1].rulesVersion + 1);
    }
    EXPECT_EQ(kTraceOfRules[std::size(kTraceOfRules) - 1].rulesVersion, kRulesVersion);
}
