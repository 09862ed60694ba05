// The play loop with the game's own actor kinds: a fixture stage whose
// schedule spawns every enemy code, both bosses and the stage events runs
// without faults, and a transition event changes the stage mid-pass.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "actors/actor_system.h"
#include "gameplay/play_loop.h"
#include "gameplay/play_state.h"
#include "kit/kit_headless.h"
#include "play_fixture.h"
#include "spine/frame_service.h"
#include "spine/guarded_int.h"

namespace {
std::string corridor() {
    std::string floor(40, 'a');
    std::string air = "a" + std::string(38, '.') + "a";
    std::string start = air;
    start[4] = 's';
    return mapText({floor, air, air, air, start, air, air, floor});
}
}  // namespace

class RealKindsTest : public PlayTest {
protected:
    void SetUp() override {
        resetFrameService();
        PlayTest::SetUp();
        HeadlessSetSkipDrawing(true);
    }
    void TearDown() override {
        HeadlessSetSkipDrawing(false);
        PlayTest::TearDown();
    }
};

TEST_F(RealKindsTest, EveryCodeRunsAndATransitionLoadsTheNextStage) {
    std::string schedule = "32 30\n0 s 0 0 e\n0 b 3 e\n0 t 2 e\n0 m 1 e\n";
    for (const char* code : {"B 0 4", "B 1 3", "C 0 4", "C 1 3", "C 3 5", "D 0 3", "D 1 2", "F 0 3", "F 1 3", "F 2 3",
                             "G 0 3", "H 0 3", "K 0 3", "L 0 3", "M 0 4", "O 0 3", "S 0 4", "T 0 3", "U 0 3",
                             "U 1 3", "W 0 3", "Q 0 0"}) {
        schedule += "0.3 " + std::string(code) + " e\n";
    }
    schedule += "0.5 X e\n0.5 Y e\n1 e 0 e\n";  // kind 0 loads stage 3, which no respawn does
    for (int n : {1, 2, 4}) writeStage(n, corridor(), schedule);
    writeStage(3, corridor());
    loadFixtureStage(0, corridor(), schedule);
    guardedSet(play.lives, 50);  // losses respawn and play on
    int32_t mostActors = 0;
    int frame = 0;
    for (; frame < 3000 && guardedGet(play.stageNumber) != 3; ++frame) {
        holdKeys(frame % 60 < 30, frame % 60 >= 30, frame % 20 < 9);
        if (!runPlayFrame()) break;
        mostActors = std::max(mostActors, world.actorList->count);
    }
    EXPECT_EQ(guardedGet(play.stageNumber), 3);
    EXPECT_GT(mostActors, 10);
    EXPECT_EQ(world.actorList->count, 0);
    holdKeys(false, false, false);
}
