// The player: acceleration and friction, gravity, walls, push panels and
// items through the corner probes, leaving the view, and the bump rule.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "actors/actor_system.h"
#include "actors/player.h"
#include "gameplay/block_field.h"
#include "gameplay/play_state.h"
#include "gameplay/view.h"
#include "records/scores.h"
#include "spine/guarded_int.h"
#include "spine/record_list.h"
#include "tests/gameplay/play_fixture.h"

namespace {
// 12 x 12 open field with the start at (5, 5): x = y = 528.
std::vector<std::string> openRows() {
    // Indexed as rows[row][column], the reverse of blockAt(column, row). Tests change single cells
    // before turning the rows into a map.
    std::vector<std::string> rows(12, std::string(12, '.'));
    rows[5][5] = 's';
    return rows;
}
}  // namespace

// Each test loads a stage first, which places the player at the start cell, and only then
// overrides position or velocity. The arguments of hold are left, right and lift, in that order.
class PlayerTest : public PlayTest {};

TEST_F(PlayerTest, HoldingRightFromRest) {
    loadFixtureStage(0, mapText(openRows()));
    hold(false, true, false);
    for (int frame = 1; frame <= 60; ++frame) {
        updatePlayer();
        // The net gain is 0.2 a frame, giving 3.8 at frame 19. From then on the speed is only
        // bounded to a band around 4, not expected to rest on one value.
        if (frame <= 19) {
            EXPECT_NEAR(play.playerVelX, 0.2 * frame, 1e-5) << frame;
        } else {
            EXPECT_GE(play.playerVelX, 3.9f - 1e-5f) << frame;
            EXPECT_LE(play.playerVelX, 4.1f + 1e-5f) << frame;
        }
    }
    EXPECT_EQ(guardedGet(play.poseCountdown), 0);  // the pose cycle has started
}

TEST_F(PlayerTest, FallingAndLifting) {
    loadFixtureStage(0, mapText(openRows()));
    hold(false, false, false);
    float y = play.playerY;
    for (int frame = 1; frame <= 5; ++frame) {
        updatePlayer();
        EXPECT_NEAR(play.playerVelY, 0.2 * frame, 1e-5);
        // The position moves by the velocity already updated this frame.
        EXPECT_FLOAT_EQ(play.playerY, y + play.playerVelY);
        y = play.playerY;
    }
    EXPECT_EQ(guardedGet(play.poseCountdown), -1);  // only sideways moves start it
    hold(false, false, true);
    updatePlayer();
    EXPECT_NEAR(play.playerVelY, 0.6, 1e-5);  // 1.0 - 0.3 lift - 0.1 friction
}

TEST_F(PlayerTest, StopsAtWallOnTheRight) {
    auto rows = openRows();
    rows[5][8] = 'a';
    rows[6] = std::string(12, 'b');
    loadFixtureStage(0, mapText(rows));
    hold(false, true, false);
    for (int frame = 0; frame < 120; ++frame) updatePlayer();
    // The wall's left edge is 8 * 96 = 768; less the half-size 20 and the 0.001 gap the player
    // stops at 747.999. The gap keeps the probes out of the wall's cell.
    EXPECT_EQ(play.playerX, static_cast<float>(8 * 96 - 20 - 0.001));
    EXPECT_EQ(play.playerVelX, 0.0f);
    EXPECT_EQ(play.playerY, static_cast<float>(6 * 96 - 20 - 0.001));  // standing on the floor
    EXPECT_EQ(play.playerVelY, 0.0f);
    EXPECT_FALSE(play.playerDown);
}

TEST_F(PlayerTest, StopsAtWallOnTheLeftAndAbove) {
    auto rows = openRows();
    rows[5][2] = 'c';
    rows[4] = std::string(12, 'z');
    loadFixtureStage(0, mapText(rows));
    hold(true, false, true);
    for (int frame = 0; frame < 120; ++frame) updatePlayer();
    // Column 2 ends at 288 and row 4 at 480, so the same half-size and gap are added here instead
    // of taken off.
    EXPECT_EQ(play.playerX, static_cast<float>(2 * 96 + 96 + 20 + 0.001));
    EXPECT_EQ(play.playerY, static_cast<float>(4 * 96 + 96 + 20 + 0.001));
}

TEST_F(PlayerTest, LeftPanelUnderLeftProbe) {
    auto rows = openRows();
    rows[5][4] = '<';
    loadFixtureStage(0, mapText(rows));
    play.playerX = 500;  // left probes at 479 (column 4), right ones at 519 (column 5)
    // At rest the left probes would be at 480, the first pixel of column 5. Friction leaves -0.9,
    // which carries them to 479.1 and onto the panel.
    play.playerVelX = -1;
    updatePlayer();
    EXPECT_EQ(play.playerVelX, -4.0f);
}

TEST_F(PlayerTest, RightPanelUnderLeftProbeRunsTheRightProbes) {
    auto rows = openRows();
    rows[5][4] = '>';
    rows[5][5] = 'a';
    loadFixtureStage(0, mapText(rows));
    // The right probes end up at 489.2, inside the wall in column 5. They run only because the
    // panel reversed the velocity, so the direction has to be looked at again after the left
    // probes.
    play.playerX = 470;
    play.playerY = 528;
    play.playerVelX = -0.9f;  // after friction -0.8: x = 469.2, left probes in column 4
    updatePlayer();
    // The '>' panel turned the velocity; the right probes found the wall.
    EXPECT_EQ(play.playerX, static_cast<float>(5 * 96 - 20 - 0.001));
}

TEST_F(PlayerTest, ItemUnderTwoCornersIsCollectedOnce) {
    auto rows = openRows();
    rows[5][4] = 'C';
    loadFixtureStage(0, mapText(rows));
    play.playerX = 500;
    play.playerVelX = -2;  // x = 498.1: both left probes in column 4
    updatePlayer();
    // The first probe empties the cell, so the second finds nothing there. Collecting twice would
    // show in the score and in the number of actors spawned.
    EXPECT_EQ(guardedGet(score), 100);
    EXPECT_EQ(blockAt(4, 5), '.');
    EXPECT_EQ(world.actorList->count, 2);
}

// The sideways limit is 352 and still counts as inside. Up and down, 0.2 of gravity comes first:
// 303.7 becomes 303.9 and stays in, -304.5 becomes -304.3 and is lost. The stage is loaded again
// for each case because a lost player stays down.
TEST_F(PlayerTest, LeavingTheView) {
    struct Case {
        float dx, dy;
        bool lost;
    } cases[] = {{352.0f, 0, false}, {352.1f, 0, true}, {-352.0f, 0, false}, {-352.1f, 0, true},
                 {0, 303.7f, false}, {0, 304.0f, true}, {0, -304.1f, false}, {0, -304.5f, true}};
    for (const Case& k : cases) {
        loadFixtureStage(0, mapText(openRows()));
        play.playerX = view.scrollX + k.dx;
        play.playerY = view.scrollY + k.dy;  // gravity moves y down by 0.2 this frame
        updatePlayer();
        EXPECT_EQ(play.playerDown, k.lost) << k.dx << "," << k.dy;
    }
}

// The closing speed is 4. The results fit a gain of 3 / (1 + mass) for the actor and a loss of 4 *
// mass / (1 + mass) for the player, each times that speed: mass 1 gives 6 and 4 - 8 = -4, mass 4
// gives 2.4 and 4 - 12.8 = -8.8. Only the faster actor makes the bump hard.
TEST_F(PlayerTest, BumpExamples) {
    struct Case {
        float mass;
        float playerAfter, actorAfter;
        bool hard;
    } cases[] = {{1.0f, -4.0f, 6.0f, true}, {4.0f, -8.8f, 2.4f, false}};
    for (const Case& k : cases) {
        loadFixtureStage(0, mapText(openRows()));
        guardedSet(score, 0);
        play.hitCooldown = 0;
        // Emptied so that the count below covers this bump alone; the cooldown and score are reset
        // for the same reason.
        clearList(*world.actorList);
        play.playerVelX = 4;
        play.playerVelY = 0;
        float vx = 0, vy = 0;
        EXPECT_TRUE(bumpPlayer(vx, vy, play.playerX + 30, play.playerY, 20, k.mass, false));
        EXPECT_FLOAT_EQ(play.playerVelX, k.playerAfter);
        EXPECT_FLOAT_EQ(vx, k.actorAfter);
        EXPECT_EQ(play.playerVelY, 0.0f);
        EXPECT_EQ(vy, 0.0f);
        EXPECT_EQ(play.hitCooldown, 2);
        EXPECT_EQ(guardedGet(score), k.hard ? 10 : 0);
        EXPECT_EQ(world.actorList->count, k.hard ? 17 : 0);  // 16 debris and a popup
    }
}

// The reach is both half-sizes together, 20 + 20, with the limit included. A miss starts no
// cooldown, so the second call can still hit; the third overlaps fully and is refused by the
// cooldown alone.
TEST_F(PlayerTest, BumpReachAndBlockers) {
    loadFixtureStage(0, mapText(openRows()));
    float vx = 0, vy = 0;
    EXPECT_FALSE(bumpPlayer(vx, vy, play.playerX + 40.01f, play.playerY, 20, 1, false));
    EXPECT_TRUE(bumpPlayer(vx, vy, play.playerX + 40.0f, play.playerY, 20, 1, false));
    EXPECT_FALSE(bumpPlayer(vx, vy, play.playerX, play.playerY, 20, 1, false));  // cooldown
    play.hitCooldown = 0;
    play.playerDown = true;
    EXPECT_FALSE(bumpPlayer(vx, vy, play.playerX, play.playerY, 20, 1, false));
}

TEST_F(PlayerTest, HardBumpsWhileABossLives) {
    loadFixtureStage(0, mapText(openRows()));
    guardedSet(play.bossLife, 1000);
    play.playerVelX = 6;
    float vx = 0, vy = 0;
    // The last argument says whether the bump counts against the boss. With false, a hard bump
    // gives no points while the boss lives and leaves its life alone.
    bumpPlayer(vx, vy, play.playerX + 10, play.playerY, 20, 1, false);
    EXPECT_EQ(guardedGet(score), 0);
    EXPECT_EQ(guardedGet(play.bossLife), 1000);
    play.hitCooldown = 0;
    vx = vy = 0;
    // Set again before each bump, since the one before changed the player's velocity.
    play.playerVelX = 6;
    bumpPlayer(vx, vy, play.playerX + 10, play.playerY, 20, 1, true);
    EXPECT_EQ(guardedGet(play.bossLife), 875);
    guardedSet(play.bossLife, 100);
    play.hitCooldown = 0;
    vx = vy = 0;
    play.playerVelX = 6;
    bumpPlayer(vx, vy, play.playerX + 10, play.playerY, 20, 1, true);
    // The same bump took 125 above, more than the 100 left: the life stops at 0 and does not go
    // negative.
    EXPECT_EQ(guardedGet(play.bossLife), 0);
}

namespace {
// A bare actor whose behaviour only tries to bump and counts its successes. It returns false, so
// it stays in the list and can be read afterwards.
struct Toucher {
    float x, y, vx, vy;
    int32_t bumped;
};
bool toucherBehaviour(void* record) {
    auto& t = *static_cast<Toucher*>(record);
    t.bumped += bumpPlayer(t.vx, t.vy, t.x, t.y, 20, 1, false) ? 1 : 0;
    return false;
}
}  // namespace

TEST_F(PlayerTest, OnlyTheFirstActorOfAFrameBumps) {
    loadFixtureStage(0, mapText(openRows()));
    Toucher t{play.playerX + 5, play.playerY, 0, 0, 0};
    spawnActor(*world.actorList, toucherBehaviour, t);
    t.x = play.playerX - 5;
    spawnActor(*world.actorList, toucherBehaviour, t);
    updateActors(*world.actorList);
    // A node's data holds the behaviour pointer first and the record right after it, hence the
    // offset. The head is the actor spawned first and is updated first, so its bump starts the
    // cooldown that stops the second.
    auto* first = reinterpret_cast<Toucher*>(static_cast<char*>(world.actorList->head->data) + sizeof(ActorBehaviour));
    auto* second = reinterpret_cast<Toucher*>(static_cast<char*>(world.actorList->tail->data) + sizeof(ActorBehaviour));
    EXPECT_EQ(first->bumped, 1);
    EXPECT_EQ(second->bumped, 0);
}

// The pose advances with each drawPlayer call, not with updatePlayer, so the number of draws sets
// its pace. Turning gives way to ready within 13 draws, a bump switches to the hit pose at once,
// and 16 draws later the player waits with a countdown of 160.
TEST_F(PlayerTest, PoseCycle) {
    loadFixtureStage(0, mapText(openRows()));
    guardedSet(play.poseCountdown, 0);
    drawPlayer();
    EXPECT_EQ(play.playerPose, PoseTurning);
    for (int i = 0; i < 12; ++i) drawPlayer();
    EXPECT_EQ(play.playerPose, PoseReady);
    float vx = 0, vy = 0;
    bumpPlayer(vx, vy, play.playerX, play.playerY, 20, 1, false);
    EXPECT_EQ(play.playerPose, PoseHit);
    for (int i = 0; i < 16; ++i) drawPlayer();
    EXPECT_EQ(play.playerPose, PoseWaiting);
    EXPECT_EQ(guardedGet(play.poseCountdown), 160);
    drawPlayer();
    EXPECT_EQ(guardedGet(play.poseCountdown), 159);
}
