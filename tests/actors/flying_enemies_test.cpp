// Flying enemies and shots: firing ages of the sniper and the gunner, the
// floater's steering, the glider leaving, the homer fleeing, the magnet's
// pull, the bobbers' opposite phases and the dart's and rebounder's reversal.
#include <vector>

#include "actor_fixture.h"
#include "actors/actor_system.h"
#include "actors/flying_enemies.h"
#include "gameplay/play_state.h"
#include "spine/frame_service.h"

namespace {

// Drives one enemy or shot behaviour at a time over hand-built records and checks velocity,
// position, variant and what it spawns. A record's age is playFrameCounter minus the spawn counter
// stored in it, so tests pick an age by choosing that field. Behaviours also read and write the
// shared play state, so tests park the player far away when contact would disturb the result and
// clear hitCooldown before looking for a second bump. A true return means the actor is to be
// removed.
class FlyingEnemies : public ActorTest {};

// Ages at which a behaviour spawned something into world.actorList, over `frames`.
std::vector<int32_t> spawnAges(ActorBehaviour behaviour, AgedFlyerRecord& r, int32_t frames) {
    std::vector<int32_t> ages;
    for (int32_t age = 0; age < frames; ++age) {
        // The record under test is not in the list itself, so a change in count can only come from
        // something the behaviour spawned. Spawned shots are not updated here and keep their
        // starting values.
        int32_t before = world.actorList->count;
        behaviour(&r);
        // Advanced after the call, so a record spawned at the current counter is seen at age 0
        // first. The counter keeps its value between calls, while the ages returned start again
        // from 0.
        ++frameState.playFrameCounter;
        if (world.actorList->count != before) ages.push_back(age);
    }
    return ages;
}

// Age 45 is the last of the 46 frames, so the run just includes the fourth shot. The head of the
// list is the shot from age 0: the one from age 45 would have started at 300 - 90 = 210.
TEST_F(FlyingEnemies, SniperFiresFastShotsEveryFifteenFramesFromAgeZero) {
    play.playerX = -3000;
    AgedFlyerRecord r{0, frameState.playFrameCounter, 300.0f, 200.0f, -2.0f, 0.0f};
    EXPECT_EQ(spawnAges(sniper, r, 46), (std::vector<int32_t>{0, 15, 30, 45}));
    ASSERT_NE(world.actorList->head, nullptr);
    EXPECT_EQ(behaviourOf(world.actorList->head), enemyShot);
    const EnemyShotRecord& shot = recordOf<EnemyShotRecord>(world.actorList->head);
    EXPECT_EQ(shot.variant, 1);
    EXPECT_EQ(shot.x, 300.0f);  // where the sniper stood before it moved
    EXPECT_EQ(shot.y, 200.0f);
    EXPECT_EQ(shot.vx, 0.0f);
    EXPECT_EQ(r.x, 300.0f - 2.0f * 46);
}

// Ages 90 to 225 are multiples of 15 too, but fall in the chasing window. 256 frames are needed to
// see 240 and 255 and so prove that firing resumes.
TEST_F(FlyingEnemies, ChasingSniperHoldsFireFromAge90To239) {
    play.playerX = -3000;
    play.playerY = 200;
    AgedFlyerRecord r{1, frameState.playFrameCounter, 300.0f, 200.0f, -2.0f, 0.0f};
    EXPECT_EQ(spawnAges(sniper, r, 256),
              (std::vector<int32_t>{0, 15, 30, 45, 60, 75, 240, 255}));
}

TEST_F(FlyingEnemies, ChasingSniperTurnsTowardThePlayer) {
    play.playerX = 300;
    play.playerY = 2000;  // straight below
    // A spawn counter 90 frames back puts the very first call at age 90, where the chase starts
    // and the shot is withheld.
    AgedFlyerRecord r{1, frameState.playFrameCounter - 90, 300.0f, 200.0f, 0.0f, 0.0f};
    frame(sniper, r);
    EXPECT_EQ(world.actorList->count, 0);
    EXPECT_FLOAT_EQ(r.vy, 0.3f);
    // With 0.3 a frame, 4.0 is reached on the 14th step; the 21 frames in total also show that the
    // speed is held there exactly.
    for (int i = 0; i < 20; ++i) frame(sniper, r);
    EXPECT_EQ(r.vy, 4.0f);
}

TEST_F(FlyingEnemies, GunnerFollowsAPlayerAheadWithoutFiring) {
    AgedFlyerRecord r{1, frameState.playFrameCounter, 300.0f, 200.0f, -2.0f, 0.0f};
    play.playerX = 2000;
    play.playerY = 200;
    EXPECT_TRUE(spawnAges(gunner, r, 150).empty());
    EXPECT_EQ(r.vx, 2.0f);
    EXPECT_EQ(r.vy, 0.0f);
    // The record keeps its age across the two calls because the counter runs on, so this call
    // continues at 150 although its own ages count from 0.
    EXPECT_TRUE(spawnAges(gunner, r, 20).empty());  // ages 150..169: flies left at 4
    EXPECT_LT(r.vx, 0.0f);
}

TEST_F(FlyingEnemies, GunnerFiresSlowShotsAtAPlayerBehindDuringItsFirst150Frames) {
    AgedFlyerRecord r{1, frameState.playFrameCounter, 300.0f, 200.0f, -2.0f, 0.0f};
    play.playerX = -3000;
    // So far up that the gunner cannot draw level within 200 frames, which keeps its vertical
    // target at -2 to the end.
    play.playerY = -100000;
    // Ages 150 and 180 would be next in the 30-frame rhythm; their absence shows that firing ends
    // with the first 150 frames.
    EXPECT_EQ(spawnAges(gunner, r, 200), (std::vector<int32_t>{0, 30, 60, 90, 120}));
    EXPECT_EQ(recordOf<EnemyShotRecord>(world.actorList->head).variant, 0);
    EXPECT_EQ(r.vx, -4.0f);
    EXPECT_EQ(r.vy, -2.0f);  // the player is above it
}

TEST_F(FlyingEnemies, PlainGunnerNeverFires) {
    AgedFlyerRecord r{0, frameState.playFrameCounter, 300.0f, 200.0f, -2.0f, 0.0f};
    play.playerX = -3000;
    EXPECT_TRUE(spawnAges(gunner, r, 200).empty());
}

// The player's place is given relative to the floater, which starts at (100, 100). Positive
// playerDy means the player is below, as y grows downward.
struct FloaterCase {
    int32_t variant;
    float playerDx, playerDy;
    float vx, vy;  // at the start
    float wantVx, wantVy;
};

class FloaterSteering : public FlyingEnemies, public ::testing::WithParamInterface<FloaterCase> {};

TEST_P(FloaterSteering, OneFrame) {
    const FloaterCase& c = GetParam();
    FlyerRecord r{c.variant, 100.0f, 100.0f, c.vx, c.vy};
    play.playerX = 100.0f + c.playerDx;
    play.playerY = 100.0f + c.playerDy;
    frame(floater, r);
    EXPECT_FLOAT_EQ(r.vx, c.wantVx);
    EXPECT_FLOAT_EQ(r.vy, c.wantVy);
    // The position moves by the new velocity, not the old one: steering comes before the move. In
    // the second case vx goes from -1 to -1.2 and x to 98.8.
    EXPECT_FLOAT_EQ(r.x, 100.0f + c.wantVx);
    EXPECT_FLOAT_EQ(r.y, 100.0f + c.wantVy);
}

INSTANTIATE_TEST_SUITE_P(
    Floater, FloaterSteering,
    ::testing::Values(FloaterCase{0, -500, 300, -2, 0, -2, 0.2f},     // down toward the player
                      FloaterCase{0, -500, -300, -1, 0, -1.2f, -0.2f},  // up, vx to -2 by 0.2
                      FloaterCase{0, -500, 0, -2, 0.5f, -2, 0.5f},     // level: vy left alone
                      FloaterCase{1, 300, 300, 0, 0, 0.1f, 0.1f},      // slow homing by 0.1
                      FloaterCase{1, -300, 0, 0, 0.7f, -0.1f, 0.7f},   // level: vy left alone
                      FloaterCase{1, 0, -300, 0.4f, 0, 0.4f, -0.1f}));  // x level: vx left alone

TEST_F(FlyingEnemies, GliderOfVariantOneLeavesLeftWithinSeventeenFrames) {
    play.playerX = 5000;
    FlyerRecord r{1, -384.0f, 100.0f, -2.0f, 0.0f};
    int frames = 0;
    // The counter rises only for frames that keep the glider, so 16 means removal on the 17th
    // call. At x = -384 - 2 * 16 = -416 it still lives; at -418 it goes. The bound of 100 stops
    // the loop if it never leaves.
    while (!frame(glider, r)) {
        ASSERT_LT(++frames, 100);
        EXPECT_EQ(r.vx, -2.0f);
    }
    EXPECT_EQ(frames, 16);  // removed on its 17th frame, at x = -418
    EXPECT_EQ(r.x, -418.0f);
}

TEST_F(FlyingEnemies, GliderOfVariantTwoFliesRight) {
    play.playerX = 5000;
    FlyerRecord r{2, -384.0f, 100.0f, 2.0f, 0.0f};
    for (int i = 0; i < 10; ++i) EXPECT_FALSE(frame(glider, r));
    EXPECT_EQ(r.x, -364.0f);
    EXPECT_EQ(r.vx, 2.0f);
}

// The homer starts to the right of the player, so fleeing means +x. The player stays put while the
// homer moves well out of reach, which shows that variant 1 does not fall back to homing once
// contact ends.
TEST_F(FlyingEnemies, HomerFleesForTheRestOfItsLifeAfterOneBump) {
    FlyerRecord r{0, 40.0f, 0.0f, 0.0f, 0.0f};  // touching the player at the origin
    frame(homer, r);
    EXPECT_EQ(r.variant, 1);
    for (int i = 0; i < 60; ++i) {
        frame(homer, r);
        EXPECT_EQ(r.variant, 1);
    }
    EXPECT_EQ(r.vx, 4.0f);  // straight away from the player
    EXPECT_GT(r.x, 150.0f);
}

TEST_F(FlyingEnemies, HomingHomerSteersTowardThePlayer) {
    FlyerRecord r{0, 200.0f, 0.0f, 0.0f, 0.0f};
    frame(homer, r);
    EXPECT_FLOAT_EQ(r.vx, -0.3f);
    EXPECT_EQ(r.variant, 0);
}

// The values fit 0.3 * (1 - d * d / 80000): at 100 that is 0.3 * 0.875 = 0.2625. It crosses zero
// at about 282.8, hence the checks at 282 and 283.
TEST_F(FlyingEnemies, MagnetPullByDistance) {
    EXPECT_EQ(magnetPull(100, 0), 0.2625f);
    EXPECT_EQ(magnetPull(0, 0), 0.3f);
    EXPECT_LE(magnetPull(300, 0), 0.0f);
    EXPECT_LE(magnetPull(0, 283), 0.0f);
    EXPECT_GT(magnetPull(0, 282), 0.0f);
}

TEST_F(FlyingEnemies, MagnetPullsThePlayerTowardItWithoutBumping) {
    FlyerRecord r{0, 100.0f, 0.0f, 0.0f, 0.0f};
    frame(magnet, r);
    EXPECT_EQ(play.playerVelX, 0.2625f);
    EXPECT_EQ(play.playerVelY, 0.0f);

    // Cleared before the next magnet so that its pull is measured alone.
    play.playerVelX = play.playerVelY = 0;
    FlyerRecord below{0, 0.0f, 100.0f, 0.0f, 0.0f};
    frame(magnet, below);
    // Only near zero, since a direction of 90 degrees need not give an exact zero cosine in
    // floats.
    EXPECT_NEAR(play.playerVelX, 0.0f, 1e-6f);
    EXPECT_FLOAT_EQ(play.playerVelY, 0.2625f);

    play.playerVelX = play.playerVelY = 0;
    // At 300 magnetPull is zero or less. The magnet must then do nothing, as a negative pull would
    // push the player away.
    FlyerRecord far{0, 300.0f, 0.0f, 0.0f, 0.0f};
    frame(magnet, far);
    EXPECT_EQ(play.playerVelX, 0.0f);

    FlyerRecord touching{0, 10.0f, 0.0f, 0.0f, 0.0f};
    frame(magnet, touching);
    EXPECT_EQ(play.hitCooldown, 0);  // never bumps
}

// Both bobbers are called before the counter moves on, so they share each age. The position
// tolerance is wider than the one for velocity because rounding adds up over 240 moves.
TEST_F(FlyingEnemies, BobbersOfTheTwoVariantsSwayInOppositePhase) {
    play.playerX = 5000;
    const uint32_t spawned = frameState.playFrameCounter;
    AgedFlyerRecord a{0, spawned, 100.0f, 100.0f, 0.0f, 0.0f};
    AgedFlyerRecord b{1, spawned, 300.0f, 100.0f, 0.0f, 0.0f};
    for (int age = 0; age < 240; ++age) {
        bobber(&a);
        bobber(&b);
        ++frameState.playFrameCounter;
        EXPECT_NEAR(a.vy, -b.vy, 1e-4f) << "age " << age;
        EXPECT_NEAR(a.y - 100.0f, -(b.y - 100.0f), 0.05f) << "age " << age;
        if (age == 0) {
            EXPECT_EQ(a.vy, 0.0f);
        }
        if (age == 30) {
            EXPECT_GT(a.vy, 3.0f);
            EXPECT_LT(b.vy, -3.0f);
        }
    }
    EXPECT_EQ(a.vx, 0.0f);
}

template <ActorBehaviour Kind>
void expectReversalOnBump(float distance) {
    // Starts 4 beyond the wanted distance, so one step at -4 brings the actor to that distance
    // from the player at the origin. The last two values are the launch vector tvx, tvy.
    LauncherRecord r{0, 0, distance + 4.0f, 0.0f, -4.0f, 0.0f, -4.0f, 0.0f};
    Kind(&r);
    EXPECT_EQ(play.hitCooldown, 2);
    EXPECT_EQ(r.tvx, 4.0f);
    EXPECT_EQ(r.tvy, 0.0f);
    EXPECT_FLOAT_EQ(r.vx, 4.0f);  // mass 0.5: w = 2, so -4 + 2 x 4
    play.hitCooldown = 0;
    // With the player gone, the second call shows that the reversed vector lasts: had tvx stayed
    // at -4, vx would be drawn back toward it.
    play.playerX = -5000;
    Kind(&r);
    EXPECT_EQ(r.vx, 4.0f);
    EXPECT_EQ(r.tvx, 4.0f);
}

TEST_F(FlyingEnemies, DartReversesItsLaunchVectorOnABump) { expectReversalOnBump<dart>(40.0f); }
TEST_F(FlyingEnemies, RebounderReversesItsLaunchVectorOnABump) { expectReversalOnBump<rebounder>(30.0f); }

TEST_F(FlyingEnemies, ShotThatHitsIsRemovedAtOnce) {
    EnemyShotRecord hit{1, 20.0f, 0.0f, 0.0f, 0.0f};
    EXPECT_TRUE(enemyShot(&hit));
    EXPECT_EQ(play.hitCooldown, 2);

    play.hitCooldown = 0;
    play.playerY = 1000;  // out of its way
    EnemyShotRecord miss{0, 200.0f, 0.0f, 0.0f, 0.0f};
    EXPECT_FALSE(enemyShot(&miss));
    EXPECT_FLOAT_EQ(miss.vx, -0.1f);
    // At 0.1 a frame, -4 takes 40 steps, so 61 frames in total also show that the shot goes no
    // faster.
    for (int i = 0; i < 60; ++i) enemyShot(&miss);
    EXPECT_EQ(miss.vx, -4.0f);
}

TEST_F(FlyingEnemies, SpawnShotAppendsAShotAtRest) {
    spawnShot(0, 12.5f, -3.0f);
    ASSERT_EQ(world.actorList->count, 1);
    EXPECT_EQ(behaviourOf(world.actorList->head), enemyShot);
    const EnemyShotRecord& shot = recordOf<EnemyShotRecord>(world.actorList->head);
    EXPECT_EQ(shot.variant, 0);
    EXPECT_EQ(shot.x, 12.5f);
    EXPECT_EQ(shot.y, -3.0f);
    EXPECT_EQ(shot.vx, 0.0f);
    EXPECT_EQ(shot.vy, 0.0f);
}

}  // namespace
