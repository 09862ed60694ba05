// Ground enemies: the walker's walk cycle and fall, the hopper's jump window
// and single jump, the stalker's re-aim every 15 frames, the boulder's weight.
#include "actor_fixture.h"
#include "actors/ground_enemies.h"
#include "gameplay/play_state.h"
#include "records/scores.h"
#include "spine/frame_service.h"
#include "spine/guarded_int.h"

namespace {

// Runs single ground enemies over small block fields and checks how they walk, fall, jump, aim and
// give way. Gravity and the floor act in the same frame as steering, so records start at restingY,
// which leaves a 0.001 gap above the floor: a walker of half-height 37 rests at 442.999. Bumps go
// through the shared play state, so a test either moves the player away, sets hitCooldown to block
// contact, or places the player on purpose to cause it.
class GroundEnemies : public ActorTest {};

// Resting heights on a floor whose top is y = 480, by half-height.
constexpr float restingY(float halfH) { return 480.0f - halfH - 0.001f; }

TEST_F(GroundEnemies, WalkerCycleShowsFourPhasesOver48Frames) {
    struct Case {
        uint32_t frame;
        int32_t cell;
    };
    // The frames sit on both sides of each change. A cell lasts 4 frames and a phase 12, with
    // phases starting at cells 0, 3, 0 and 9: frame 40 is 4 into the last phase, so 9 + 4 / 4 =
    // 10. The last case checks the wrap after two whole cycles.
    const Case cases[] = {{0, 0},  {3, 0},  {4, 1},  {11, 2}, {12, 3}, {23, 5}, {24, 0},
                          {35, 2}, {36, 9}, {40, 10}, {47, 11}, {48, 0}, {96 + 36, 9}};
    for (const Case& c : cases) EXPECT_EQ(walkerCell(c.frame), c.cell) << "frame " << c.frame;
}

TEST_F(GroundEnemies, WalkerWalksLeftAtOneOnTheFloor) {
    setFloorField();
    play.playerX = 5000;
    GroundEnemyRecord r{0, 200.0f, restingY(37), -1.0f, 0.0f};
    for (int i = 0; i < 10; ++i) frame(walker, r);
    EXPECT_EQ(r.x, 190.0f);
    EXPECT_FLOAT_EQ(r.y, restingY(37));
    EXPECT_EQ(r.vx, -1.0f);
    EXPECT_EQ(r.vy, 0.0f);
}

TEST_F(GroundEnemies, WalkerPushedUpFallsAtFourAndWalksOn) {
    setFloorField();
    play.playerX = 5000;
    GroundEnemyRecord r{0, 600.0f, 200.0f, 3.0f, -3.0f};
    frame(walker, r);
    EXPECT_FLOAT_EQ(r.vx, 2.7f);
    EXPECT_FLOAT_EQ(r.vy, -2.7f);
    // Going from -3 to 4 at 0.3 a frame takes 24 steps, counting the one above, and vx needs only
    // 14 to return to -1.
    for (int i = 1; i < 24; ++i) frame(walker, r);
    EXPECT_EQ(r.vx, -1.0f);
    EXPECT_EQ(r.vy, 4.0f);  // falling speed reached and held
    float lastX = r.x;
    // About 225 pixels remain to the floor, or 57 frames at 4, so 80 frames cover both the fall
    // and the walk after landing.
    for (int i = 0; i < 80; ++i) {
        frame(walker, r);
        EXPECT_LE(r.vy, 4.0f);
        EXPECT_EQ(r.x, lastX - 1.0f);
        lastX = r.x;
    }
    EXPECT_FLOAT_EQ(r.y, restingY(37));  // landed
    EXPECT_EQ(r.vy, 0.0f);
}

struct HopperCase {
    float across;  // player x - hopper x
    float above;   // hopper y - player y
    int32_t variant;
    bool jumps;
};

class HopperWindow : public GroundEnemies, public ::testing::WithParamInterface<HopperCase> {};

TEST_P(HopperWindow, JumpsOnlyWithThePlayerAboveAndClose) {
    const HopperCase& c = GetParam();
    setFloorField();
    play.hitCooldown = 100;  // no bumps: only the jump rule acts
    GroundEnemyRecord r{c.variant, 500.0f, restingY(36), 0.0f, 0.0f};
    play.playerX = r.x + c.across;
    play.playerY = r.y - c.above;
    frame(hopper, r);
    if (c.jumps) {
        // The jump clears the variant, which is what uses it up. Speed and position change in the
        // same frame, with no gravity taken off the first step.
        EXPECT_EQ(r.variant, 0);
        EXPECT_EQ(r.vy, -5.0f);
        EXPECT_FLOAT_EQ(r.y, restingY(36) - 5.0f);
    } else {
        EXPECT_EQ(r.variant, c.variant);
        EXPECT_EQ(r.vy, 0.0f);
        EXPECT_FLOAT_EQ(r.y, restingY(36));
    }
}

// Both edges of the window belong to it: 48 to either side and 0 to 134 above. Each limit is
// paired with a value one beyond it. Variants 2 and 3 can jump, 0 and 1 cannot.
INSTANTIATE_TEST_SUITE_P(Window, HopperWindow,
                         ::testing::Values(HopperCase{0, 100, 2, true}, HopperCase{48, 100, 2, true},
                                           HopperCase{-48, 100, 2, true}, HopperCase{49, 100, 2, false},
                                           HopperCase{-49, 100, 2, false}, HopperCase{0, 0, 2, true},
                                           HopperCase{0, -1, 2, false}, HopperCase{0, 134, 2, true},
                                           HopperCase{0, 135, 2, false}, HopperCase{0, 100, 3, true},
                                           HopperCase{0, 100, 0, false}, HopperCase{0, 100, 1, false}));

TEST_F(GroundEnemies, HopperJumpsOnlyOnce) {
    setFloorField();
    play.hitCooldown = 100;
    GroundEnemyRecord r{2, 500.0f, restingY(36), 0.0f, 0.0f};
    int jumps = 0;
    for (int i = 0; i < 120; ++i) {
        play.playerX = r.x;
        play.playerY = r.y - 100;  // stays in the window all the time
        frame(hopper, r);
        // Gravity changes vy on the frame after take-off, so a jump shows exactly -5 for one frame
        // and is counted once.
        if (r.vy == -5.0f) ++jumps;
    }
    EXPECT_EQ(jumps, 1);
    EXPECT_EQ(r.variant, 0);
    EXPECT_FLOAT_EQ(r.y, restingY(36));
}

TEST_F(GroundEnemies, StalkerFirstReAimsFifteenFramesAfterSpawn) {
    setFloorField();
    const uint32_t spawned = frameState.playFrameCounter;
    StalkerRecord r{0, spawned, 300.0f, restingY(21), -2.0f, 0.0f, -2.0f};
    play.playerX = 5000;  // to the right all along
    // Age 0 is also a multiple of 15, yet tvx must stay as spawned there: the first re-aim waits
    // for age 15.
    for (int age = 0; age < 15; ++age) {
        frame(stalker, r);
        EXPECT_EQ(r.tvx, -2.0f) << "age " << age;
    }
    frame(stalker, r);  // age 15
    EXPECT_EQ(r.tvx, 2.0f);
    // The new target is used in the frame that sets it: -2 + 0.3 = -1.7.
    EXPECT_FLOAT_EQ(r.vx, -1.7f);
    play.playerX = -5000;  // now to the left: only the next re-aim turns it
    for (int age = 16; age < 30; ++age) {
        frame(stalker, r);
        EXPECT_EQ(r.tvx, 2.0f) << "age " << age;
    }
    frame(stalker, r);  // age 30
    EXPECT_EQ(r.tvx, -2.0f);
}

TEST_F(GroundEnemies, BoulderGivesWayLittleAndSoftly) {
    setFloorField();
    GroundEnemyRecord r{0, 300.0f, restingY(45), 0.0f, 0.0f};
    play.playerX = 250.0f;
    play.playerY = r.y;
    play.playerVelX = 4.0f;
    frame(boulder, r);
    // Same figures as the mass 4 row of BumpExamples in the player tests: the boulder gains 0.6 *
    // 4 = 2.4 and the player ends at 4 - 3.2 * 4 = -8.8.
    EXPECT_FLOAT_EQ(r.vx, 2.4f);
    EXPECT_FLOAT_EQ(play.playerVelX, -8.8f);
    EXPECT_EQ(guardedGet(score), 0);  // speed 2.4: a soft bump
    EXPECT_EQ(play.hitCooldown, 2);
}

TEST_F(GroundEnemies, WalkerHeldByAWall) {
    setField({"..........", "..........", "...a......", "aaaaaaaaaa"});
    play.playerX = 5000;
    // Walking left into the wall cell at column 3, row 2 (x 288..384).
    GroundEnemyRecord r{0, 420.0f, 288.0f - 37.0f - 0.001f, -1.0f, 0.0f};
    for (int i = 0; i < 10; ++i) frame(walker, r);
    // Wall edge 384, half-width 33 and the 0.001 gap give 417.001. The third step would reach 417,
    // so the walker is put back there and its speed cleared.
    EXPECT_FLOAT_EQ(r.x, 384.0f + 33.0f + 0.001f);
    EXPECT_EQ(r.vx, 0.0f);
}

}  // namespace
