// The actor pass: removal during the pass, actors spawned during the pass
// visited in it, the pass ending when a behaviour empties the list, the
// active area; and the effects' lifetimes and blend mode.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "actors/actor_system.h"
#include "actors/effects.h"
#include "gameplay/stage_loader.h"
#include "gameplay/view.h"
#include "records/scores.h"
#include "spine/frame_service.h"
#include "spine/guarded_int.h"
#include "spine/record_list.h"
#include "tests/gameplay/play_fixture.h"

namespace {
// Checks updateActors with small probe actors that log their id here and then stay, leave, spawn,
// load a stage or clear the list. The log tells who ran and in what order, while idsInList tells
// who is left. The later tests run the real effects and judge them by the list's count as the
// frame counters are moved by hand. The log outlives a single test, so SetUp empties it.
std::vector<int32_t> visits;

struct Probe {
    int32_t id;
    int32_t action;  // 0 stay, 1 remove, 2 spawn a child, 3 load a stage, 4 clear the list
};

// Returning true asks the pass to remove this actor. The id is logged before the action, so a
// probe that ends itself or the whole list still shows up in visits.
bool probeBehaviour(void* record) {
    auto& p = *static_cast<Probe*>(record);
    visits.push_back(p.id);
    switch (p.action) {
        case 1: return true;
        case 2: {
            Probe child{p.id * 10, 1};
            // Without this the parent would spawn again on each later pass. The child gets ten
            // times the id and action 1, so probe 1 yields a probe 10 that runs once and leaves.
            p.action = 0;
            spawnActor(*world.actorList, probeBehaviour, child);
            return false;
        }
        case 3: loadStage(1); return false;
        case 4: clearList(*world.actorList); return false;
        default: return false;
    }
}

void spawnProbe(int32_t id, int32_t action) { spawnActor(*world.actorList, probeBehaviour, Probe{id, action}); }

std::vector<int32_t> idsInList() {
    std::vector<int32_t> ids;
    for (RecordNode* n = world.actorList->head; n; n = n->next) {
        // A node's data holds the behaviour pointer first and the record straight after it.
        ids.push_back(reinterpret_cast<Probe*>(static_cast<char*>(n->data) + sizeof(ActorBehaviour))->id);
    }
    return ids;
}
}  // namespace

class ActorTest : public PlayTest {
protected:
    void SetUp() override {
        PlayTest::SetUp();
        // Action 3 calls loadStage(1), so a map for stage 1 has to exist before a pass runs.
        writeStage(1, mapText({"..", ".."}));
        visits.clear();
    }
};

TEST_F(ActorTest, RemovalDuringThePass) {
    spawnProbe(1, 1);
    spawnProbe(2, 0);
    spawnProbe(3, 1);
    updateActors(*world.actorList);
    EXPECT_EQ(visits, (std::vector<int32_t>{1, 2, 3}));
    EXPECT_EQ(idsInList(), (std::vector<int32_t>{2}));
    EXPECT_EQ(world.actorList->count, 1);
    // Both the first and the last node were removed, so the survivor must have become head and
    // tail at once.
    EXPECT_EQ(world.actorList->head, world.actorList->tail);
    EXPECT_EQ(world.actorList->cursor, nullptr);
    auto* only = world.actorList->head;
    ASSERT_NE(only, nullptr);
    // Edits the record inside the list, so the next pass removes the last node and both ends must
    // become null.
    reinterpret_cast<Probe*>(static_cast<char*>(only->data) + sizeof(ActorBehaviour))->action = 1;
    updateActors(*world.actorList);
    EXPECT_EQ(world.actorList->head, nullptr);
    EXPECT_EQ(world.actorList->tail, nullptr);
    EXPECT_EQ(world.actorList->count, 0);
}

TEST_F(ActorTest, SpawnedDuringThePassRunsInIt) {
    spawnProbe(1, 2);
    spawnProbe(2, 2);
    updateActors(*world.actorList);
    // New actors go to the tail: 10 is placed behind 2, and 20 behind 10.
    EXPECT_EQ(visits, (std::vector<int32_t>{1, 2, 10, 20}));
    EXPECT_EQ(idsInList(), (std::vector<int32_t>{1, 2}));  // the children removed themselves
}

TEST_F(ActorTest, StageLoadEndsThePass) {
    spawnProbe(1, 0);
    spawnProbe(2, 3);
    spawnProbe(3, 0);
    updateActors(*world.actorList);
    // Probe 3 never runs, because the load in probe 2 emptied the list under the pass.
    EXPECT_EQ(visits, (std::vector<int32_t>{1, 2}));
    EXPECT_EQ(world.actorList->count, 0);
    spawnProbe(4, 0);
    spawnProbe(5, 4);
    spawnProbe(6, 0);
    visits.clear();
    updateActors(*world.actorList);
    EXPECT_EQ(visits, (std::vector<int32_t>{4, 5}));
}

TEST_F(ActorTest, SpawnCopiesTheRecord) {
    Probe p{7, 0};
    spawnActor(*world.actorList, probeBehaviour, p);
    p.id = 8;
    EXPECT_EQ(idsInList(), (std::vector<int32_t>{7}));
    // The stored size counts the behaviour pointer as well as the record.
    EXPECT_EQ(world.actorList->head->size, static_cast<int32_t>(sizeof(ActorBehaviour) + sizeof(Probe)));
}

TEST_F(ActorTest, ActiveArea) {
    view.scrollX = 1000;
    view.scrollY = 500;
    // The limits are 416 pixels sideways and 336 up or down from the scroll position, and a point
    // exactly on a limit is still inside: 1000 + 416 = 1416, 500 + 336 = 836.
    EXPECT_FALSE(outsideActiveArea(1416, 500));
    EXPECT_FALSE(outsideActiveArea(584, 836));
    EXPECT_FALSE(outsideActiveArea(1000, 164));
    EXPECT_TRUE(outsideActiveArea(1416.1f, 500));
    EXPECT_TRUE(outsideActiveArea(583.9f, 500));
    EXPECT_TRUE(outsideActiveArea(1000, 836.1f));
}

TEST_F(ActorTest, EnemyCellOfSetAnimatesEveryFourFrames) {
    frameState.frameCounter = 0;
    // The cell is set * 3 + (frameCounter / 4) mod 3: frame 11 gives 6 + 2 = 8, and frame 12 wraps
    // round to the first cell, 7 * 3 = 21.
    EXPECT_EQ(enemyCellOfSet(2), 6);
    frameState.frameCounter = 4;
    EXPECT_EQ(enemyCellOfSet(2), 7);
    frameState.frameCounter = 11;
    EXPECT_EQ(enemyCellOfSet(2), 8);
    frameState.frameCounter = 12;
    EXPECT_EQ(enemyCellOfSet(7), 21);
}

TEST_F(ActorTest, EffectsLiveTheirFramesAndRestoreAlphaBlending) {
    frameState.playFrameCounter = 1000;
    spawnSparkle(10, 10);
    spawnScorePopup(100, 10, 10);
    spawnDebrisBurst(10, 10, 0, 5);
    // One sparkle, one popup and sixteen pieces of debris.
    ASSERT_EQ(world.actorList->count, 18);
    int32_t blendSeen = 0;
    for (int frame = 0; frame <= 90; ++frame) {
        updateActors(*world.actorList);
        // Kept with OR, so a wrong blend mode after any single pass still shows at the end.
        blendSeen |= frameState.blendMode == 1 ? 0 : 1;
        // Seventeen of the effects end at age 60 and the last one at age 90.
        int32_t expected = frame < 60 ? 18 : (frame < 90 ? 1 : 0);
        EXPECT_EQ(world.actorList->count, expected) << frame;
        frameState.playFrameCounter += 1;
    }
    EXPECT_EQ(blendSeen, 0);
}

TEST_F(ActorTest, EffectsDoNotAgeWhilePaused) {
    frameState.playFrameCounter = 50;
    spawnSparkle(10, 10);
    spawnScorePopup(20, 10, 10);
    frameState.frameCounter += 200;  // pause-menu frames: the effects stand still
    updateActors(*world.actorList);
    EXPECT_EQ(world.actorList->count, 2);
    // Ages follow playFrameCounter, so 50 + 90 = 140 ends both, though the 200 frames added to
    // frameCounter did not.
    frameState.playFrameCounter += 90;
    updateActors(*world.actorList);
    EXPECT_EQ(world.actorList->count, 0);
}

TEST_F(ActorTest, ExplosionScoresAndSpawns) {
    guardedSet(score, 5);
    spawnExplosion(100, 100);
    EXPECT_EQ(guardedGet(score), 305);
    EXPECT_EQ(world.actorList->count, 65);
}

TEST_F(ActorTest, DebrisSpeedsWithinTenToHundredPercent) {
    spawnDebrisBurst(0, 0, 90, 5);
    for (RecordNode* n = world.actorList->head; n; n = n->next) {
        auto* f = reinterpret_cast<float*>(static_cast<char*>(n->data) + sizeof(ActorBehaviour));
        float vx = f[4], vy = f[5];  // spawnFrame, tint, x, y, vx, vy
        float speed = std::sqrt(vx * vx + vy * vy);
        // The burst was given speed 5, so ten percent is 0.5; the small margin takes up float
        // rounding.
        EXPECT_GE(speed, 0.5f - 1e-4f);
        EXPECT_LE(speed, 5.0f + 1e-4f);
        EXPECT_GT(vy, 0.0f);  // 90 degrees is down, spread 15 degrees either way
    }
}
