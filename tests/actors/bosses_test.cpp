// Bosses: eight hard bumps end a boss with an explosion and its transition;
// the jumper's random choice in its hover state; the arena scroll; the
// phantom's vanish, teleports and untouchable frames; the satellites.
#include <utility>

#include "actor_fixture.h"
#include "actors/actor_system.h"
#include "actors/bosses.h"
#include "actors/motion.h"
#include "actors/spawn_dispatch.h"
#include "actors/stage_events.h"
#include "gameplay/play_state.h"
#include "gameplay/view.h"
#include "records/scores.h"
#include "spine/frame_service.h"
#include "spine/guarded_int.h"
#include "spine/record_list.h"

namespace {

// Drives the two bosses and the phantom's satellites through single frames and checks the state,
// timer, target velocities and random draws that result. Some tests build a BossRecord by hand and
// pass it to frame; others spawn through dispatchSpawnCode and run the whole list with pass. SetUp
// raises bossLife after the base class has set it to -1, since satellites end once the life is
// gone. Most tests also set hitCooldown to 100, which keeps bumps out of the result.
class Bosses : public ActorTest {
protected:
    void SetUp() override {
        ActorTest::SetUp();
        guardedSet(play.bossLife, 1000);  // a boss is alive
    }
};

// The spawn code that creates the boss, the behaviour to look for in the list, and the transition
// kind its defeat must leave behind.
struct BossKind {
    char code;
    ActorBehaviour behaviour;
    int32_t transitionKind;
};

class BossDefeat : public Bosses, public ::testing::WithParamInterface<BossKind> {};

TEST_P(BossDefeat, EightHardBumpsEndTheBoss) {
    const BossKind& kind = GetParam();
    // Far from the boss, so the first pass brings no contact.
    play.playerX = -5000;
    dispatchSpawnCode(kind.code, 0, nullptr);
    EXPECT_EQ(guardedGet(play.bossLife), 1000);
    EXPECT_EQ(play.bossLifeShown, 0.0f);
    // The phantom spawns its satellites on this first pass, so they exist and their end can be
    // checked after the last bump.
    pass();
    for (int bump = 1; bump <= 8; ++bump) {
        // Looked up afresh for each bump, because the eighth one removes the node.
        RecordNode* node = firstActor(kind.behaviour);
        ASSERT_NE(node, nullptr) << "bump " << bump;
        BossRecord& boss = recordOf<BossRecord>(node);
        // With the boss at rest and the player on the same spot moving at 10, the bump's strength
        // comes from the player alone.
        boss.vx = boss.vy = 0;
        play.playerX = boss.x;
        play.playerY = boss.y;
        play.playerVelX = 10;
        play.playerVelY = 0;
        // A touch starts the cooldown, so it must be cleared before the next bump can count.
        play.hitCooldown = 0;
        // Read before pass, which advances the counter; the transition event stores the frame on
        // which it was spawned.
        const uint32_t frameOfBump = frameState.playFrameCounter;
        pass();
        // Each bump takes 125: 875 after the first, 125 after the seventh, and 0 after the eighth.
        EXPECT_EQ(guardedGet(play.bossLife), 1000 - 125 * bump);
        if (bump < 8) {
            EXPECT_EQ(countActors(kind.behaviour), 1);
            EXPECT_EQ(countActors(transitionEvent), 0);
            continue;
        }
        EXPECT_EQ(countActors(kind.behaviour), 0);
        EXPECT_EQ(countActors(phantomSatellite), 0);  // they end in the same frame
        RecordNode* event = firstActor(transitionEvent);
        ASSERT_NE(event, nullptr);
        EXPECT_EQ(recordOf<TransitionEventRecord>(event).kind, kind.transitionKind);
        EXPECT_EQ(recordOf<TransitionEventRecord>(event).spawnFrame, frameOfBump);
        EXPECT_EQ(guardedGet(score), 300);  // the explosion's points; boss bumps score nothing
    }
}

INSTANTIATE_TEST_SUITE_P(Both, BossDefeat,
                         ::testing::Values(BossKind{'X', bossJumper, 3}, BossKind{'Y', bossPhantom, 4}));

// One random seed and what must follow from it, over the frame of the choice and the one after.
struct HoverCase {
    uint32_t seed;
    int32_t nextState;
    float vx, vy, x, y;  // after the frame of the choice
    float tvxAfter, tvyAfter;  // targets of the new state's first frame
};

class JumperHover : public Bosses, public ::testing::WithParamInterface<HoverCase> {};

TEST_P(JumperHover, PlayerCloseBelowMakesItDiveOrSwerve) {
    const HoverCase& c = GetParam();
    play.hitCooldown = 100;
    // State 7 with its timer at 10, at rest at (500, 300); the player is 50 pixels to the right
    // and 50 below, which is close enough to force the choice.
    BossRecord b{7, 10, 500.0f, 300.0f, 0.0f, 0.0f, 0.0f, 0.0f};
    play.playerX = 550;
    play.playerY = 350;
    play.gameRandomState = c.seed;
    frame(bossJumper, b);
    // Replays the draw from the same seed. The first swap puts the seed back and saves the boss's
    // end state in oneDraw; after one draw the second swap exchanges them again, so both sides
    // hold comparable states.
    uint32_t oneDraw = c.seed;
    std::swap(play.gameRandomState, oneDraw);
    gameRandom(1, 0);
    std::swap(play.gameRandomState, oneDraw);
    EXPECT_EQ(play.gameRandomState, oneDraw);  // exactly one draw

    EXPECT_EQ(b.state, c.nextState);
    // A change of state leaves the timer at -1, and the next frame counts it up to 0 as the first
    // frame of the new state.
    EXPECT_EQ(b.timer, -1);
    EXPECT_EQ(b.tvx, 8.0f);  // the hover row's targets, written in the same frame
    EXPECT_EQ(b.tvy, 2.0f);
    // The choice kicks the velocity and one step of 0.3 toward the hover targets (8, 2) follows.
    // For seed 0, the kick (4, 4) becomes (4.3, 3.7), and that velocity is added to the position
    // at once: 500 + 4.3 = 504.3.
    EXPECT_FLOAT_EQ(b.vx, c.vx);
    EXPECT_FLOAT_EQ(b.vy, c.vy);
    EXPECT_FLOAT_EQ(b.x, c.x);
    EXPECT_FLOAT_EQ(b.y, c.y);

    frame(bossJumper, b);
    EXPECT_EQ(b.state, c.nextState);
    EXPECT_EQ(b.timer, 0);
    EXPECT_EQ(b.tvx, c.tvxAfter);
    EXPECT_EQ(b.tvy, c.tvyAfter);
}

// Seed 0 leads to state 8 and seed 1 to state 14. For seed 1 the kick is (-4, 0), away from the
// player, and the step makes it (-3.7, 0.3).
INSTANTIATE_TEST_SUITE_P(Draws, JumperHover,
                         ::testing::Values(HoverCase{0, 8, 4.3f, 3.7f, 504.3f, 303.7f, 2.0f, 8.0f},
                                           HoverCase{1, 14, -3.7f, 0.3f, 496.3f, 300.3f, -4.0f, 4.0f}));

TEST_F(Bosses, JumperSwervesNinetyFramesThenDives) {
    play.hitCooldown = 100;
    BossRecord b{7, 10, 500.0f, 300.0f, 0.0f, 0.0f, 0.0f, 0.0f};
    play.playerX = 550;
    play.playerY = 350;
    play.gameRandomState = 1;
    frame(bossJumper, b);
    ASSERT_EQ(b.state, 14);
    // The timer runs from 0 to 89 here, which makes ninety frames without leaving state 14.
    for (int t = 0; t <= 89; ++t) {
        frame(bossJumper, b);
        ASSERT_EQ(b.state, 14) << "t " << t;
    }
    // Saved before the deciding frame, because the kick is added to the velocity the boss already
    // has.
    float vx = b.vx, vy = b.vy;
    // Worked out only now, since ninety frames of movement may have put the boss on the other side
    // of the player.
    const float toward = b.x < play.playerX ? 4.0f : -4.0f;
    frame(bossJumper, b);  // t = 90
    EXPECT_EQ(b.state, 8);
    EXPECT_EQ(b.timer, -1);
    // The kick, then one approach step toward the swerve row's targets.
    float kickedX = vx + toward;
    float kickedY = vy + 4.0f;
    // The margin covers one approach step of 0.3 in either direction.
    EXPECT_NEAR(b.vx, kickedX, 0.31f);
    EXPECT_NEAR(b.vy, kickedY, 0.31f);
}

TEST_F(Bosses, JumperStandsUpAndRunsAfterCrouching) {
    setFloorField();
    play.hitCooldown = 100;
    // Standing on the floor: its top is at 480, the reference point is 33 above the boss's foot,
    // and the last 0.001 keeps the foot just clear of the floor cell.
    BossRecord b{0, -1, 912.0f, 480.0f - 33.0f - 0.001f, 0.0f, 0.0f, 0.0f, 4.0f};
    play.playerX = 912.0f - 400.0f;  // far to the left, on the floor level
    play.playerY = 470.0f;
    frame(bossJumper, b);
    EXPECT_EQ(b.state, 1);
    for (int t = 0; t <= 20; ++t) frame(bossJumper, b);
    EXPECT_EQ(b.state, 2);  // q reached 5 at t = 20
    EXPECT_EQ(b.timer, -1);
    frame(bossJumper, b);
    // Negative because the player is to the left.
    EXPECT_EQ(b.tvx, -8.0f);
    EXPECT_EQ(b.tvy, 4.0f);
}

struct ScrollCase {
    float scrollStart, bossX, scrollAfter;
};

class ArenaScroll : public Bosses, public ::testing::WithParamInterface<ScrollCase> {};

// The boss stays where it is on this frame, so the change in scrollX comes from the arena pull
// alone.
TEST_P(ArenaScroll, PullsTwoPerFrameWithinTheArena) {
    const ScrollCase& c = GetParam();
    play.hitCooldown = 100;
    view.scrollX = c.scrollStart;
    BossRecord b{0, -1, c.bossX, 300.0f, 0.0f, 0.0f, 0.0f, 4.0f};
    play.playerX = c.bossX + 1000;
    frame(bossJumper, b);
    EXPECT_EQ(b.x, c.bossX);
    EXPECT_EQ(view.scrollX, c.scrollAfter);
}

// A boss 96 pixels or more from scrollX pulls it 2 toward itself, and the result is then held
// within 432 to 624: 816 with the boss at 912 becomes 818 and is cut to 624. At 820 the gap is
// only 92, so nothing happens and even the limit is not applied. From 300 with the boss at 100,
// the pull gives 298, which is raised to 432.
INSTANTIATE_TEST_SUITE_P(Table, ArenaScroll,
                         ::testing::Values(ScrollCase{500, 912, 502}, ScrollCase{623, 912, 624},
                                           ScrollCase{624, 912, 624}, ScrollCase{820, 912, 820},
                                           ScrollCase{816, 912, 624}, ScrollCase{528, 624, 530},
                                           ScrollCase{300, 100, 432}, ScrollCase{700, 1000, 624},
                                           ScrollCase{1000, 300, 624}, ScrollCase{560, 500, 560}));

// One random seed with the state and place in which the phantom must reappear.
struct TeleportCase {
    uint32_t seed;
    int32_t state;  // 2 beside the player, 7 at a random cell
    float x, y;
};

class PhantomTeleport : public Bosses, public ::testing::WithParamInterface<TeleportCase> {};

TEST_P(PhantomTeleport, VanishesOverFifteenFramesAndReappears) {
    const TeleportCase& c = GetParam();
    guardedSet(play.bossLife, 1000);
    // A timer of -1 makes the next call frame 0 of state 1, the vanishing.
    BossRecord b{1, -1, 500.0f, 300.0f, 0.0f, 0.0f, 0.0f, 0.0f};
    play.playerX = 510;
    play.playerY = 300;
    play.gameRandomState = c.seed;
    frame(bossPhantom, b);  // t = 0: fully visible, so touchable
    // The player is 10 pixels away, so the touch registers and sets the cooldown to 2.
    EXPECT_EQ(play.hitCooldown, 2);
    for (int t = 1; t <= 14; ++t) {
        // Cleared on every frame, so a touch would show as a value other than 0.
        play.hitCooldown = 0;
        frame(bossPhantom, b);
        EXPECT_EQ(play.hitCooldown, 0) << "t " << t;
        EXPECT_EQ(b.x, 500.0f);
    }
    play.hitCooldown = 0;
    frame(bossPhantom, b);  // t = 15: invisible; moves
    EXPECT_EQ(play.hitCooldown, 0);
    EXPECT_EQ(b.state, c.state);
    EXPECT_EQ(b.timer, -1);
    EXPECT_EQ(b.x, c.x);
    EXPECT_EQ(b.y, c.y);

    play.playerX = b.x;  // right on it: still untouchable while it appears
    play.playerY = b.y;
    // Frames 0 to 29 of the new state, during which the player standing on the boss must not
    // register.
    for (int t = 0; t < 30; ++t) {
        play.hitCooldown = 0;
        frame(bossPhantom, b);
        EXPECT_EQ(play.hitCooldown, 0) << "t " << t;
    }
    play.hitCooldown = 0;
    frame(bossPhantom, b);  // t = 30: opaque again
    EXPECT_EQ(play.hitCooldown, 2);
    // Reappearing beside the player leads back to floating in state 0; reappearing at a random
    // cell leads to the dash in state 4.
    EXPECT_EQ(b.state, c.state == 2 ? 0 : 4);
    if (c.state == 7) {
        EXPECT_EQ(b.tvx, 6.0f);  // aimed at the player standing on it: angle 0
        EXPECT_EQ(b.tvy, 0.0f);
    }
}

// Seeds 0 and 3 give 96 pixels to the left or right of the player. The other two give the middle
// of a 96-pixel column, with the boss resting on the bottom edge of a row: column 8, row 2 is x =
// 816 and y = 288 - 37 - 0.001.
INSTANTIATE_TEST_SUITE_P(Seeds, PhantomTeleport,
                         ::testing::Values(TeleportCase{0, 2, 510.0f - 96.0f, 300.0f},
                                           TeleportCase{3, 2, 510.0f + 96.0f, 300.0f},
                                           TeleportCase{1, 7, 8 * 96 + 48.0f, 2 * 96 + 96 - 37 - 0.001f},
                                           TeleportCase{2, 7, 4 * 96 + 48.0f, 5 * 96 + 96 - 37 - 0.001f}));

TEST_F(Bosses, PhantomFirstFrameSpawnsThreeSatellites) {
    play.playerX = -5000;
    const uint32_t spawned = frameState.playFrameCounter;
    dispatchSpawnCode('Y', 0, nullptr);
    pass();
    RecordNode* bossNode = firstActor(bossPhantom);
    ASSERT_NE(bossNode, nullptr);
    const BossRecord& boss = recordOf<BossRecord>(bossNode);
    EXPECT_EQ(boss.state, 0);
    ASSERT_EQ(countActors(phantomSatellite), 3);
    int32_t index = 0;
    // The satellites stand right behind the boss in the list, in index order, since spawned actors
    // are added at the tail.
    for (RecordNode* n = bossNode->next; n; n = n->next, ++index) {
        ASSERT_EQ(behaviourOf(n), phantomSatellite);
        const SatelliteRecord& s = recordOf<SatelliteRecord>(n);
        EXPECT_EQ(s.index, index);
        EXPECT_EQ(s.spawnFrame, spawned);
        EXPECT_EQ(phantomOfHandle(s.boss), &boss);
    }
    // Spawned at 48 pixels around the boss; they moved once in the same pass.
    const SatelliteRecord& first = recordOf<SatelliteRecord>(bossNode->next);
    // Satellite 0 starts at angle 0, directly to the right; the margin allows for its first step.
    EXPECT_NEAR(first.x, 912.0f + 48.0f, 0.31f);
}

TEST_F(Bosses, SatellitesOfARemovedPhantomEndWithoutReadingIt) {
    play.playerX = -5000;
    dispatchSpawnCode('Y', 0, nullptr);
    pass();
    ASSERT_EQ(countActors(phantomSatellite), 3);
    RecordNode* bossNode = firstActor(bossPhantom);
    // Copied out before the removal; satellites know their boss by this handle and not by a
    // pointer, so a phantom that is gone resolves to null.
    const int32_t handle = recordOf<SatelliteRecord>(bossNode->next).boss;
    removeRecord(*world.actorList, bossNode);  // gone while bossLife still reads 1000
    EXPECT_EQ(phantomOfHandle(handle), nullptr);
    pass();
    EXPECT_EQ(countActors(phantomSatellite), 0);
}

// The satellite's age in frames, its index, the places of satellite and player around the boss,
// and the target velocity they must lead to.
struct SatelliteCase {
    uint32_t phase;
    int32_t index;
    float dx, dy;          // satellite relative to the boss
    float playerDx, playerDy;  // player relative to the boss
    float tvx, tvy;
};

class SatellitePhases : public Bosses, public ::testing::WithParamInterface<SatelliteCase> {};

TEST_P(SatellitePhases, TargetsByPhase) {
    const SatelliteCase& c = GetParam();
    play.playerX = -5000;
    dispatchSpawnCode('Y', 0, nullptr);
    pass();
    RecordNode* bossNode = firstActor(bossPhantom);
    ASSERT_NE(bossNode, nullptr);
    const BossRecord& boss = recordOf<BossRecord>(bossNode);
    // A copy, so the changes below leave the record in the list alone; its boss handle still leads
    // to the live phantom.
    SatelliteRecord s = recordOf<SatelliteRecord>(bossNode->next);
    s.index = c.index;
    // Age is playFrameCounter minus spawnFrame, so this puts the satellite exactly at the wanted
    // phase.
    s.spawnFrame = frameState.playFrameCounter - c.phase;
    s.x = boss.x + c.dx;
    s.y = boss.y + c.dy;
    s.vx = s.vy = 0;
    play.playerX = boss.x + c.playerDx;
    play.playerY = boss.y + c.playerDy;
    play.hitCooldown = 100;
    // Called directly and not through frame, so the counters stay put.
    EXPECT_FALSE(phantomSatellite(&s));
    EXPECT_EQ(s.tvx, c.tvx);
    EXPECT_EQ(s.tvy, c.tvy);
}

// Each target component is 8 with the sign of the way to go, and y grows downward. A satellite at
// (-100, 100) has the boss to its right and above, giving (8, -8). In the orbit rows (40, -70) is
// about 80 pixels out, and the aim at 300 degrees still lies beyond it, again (8, -8).
INSTANTIATE_TEST_SUITE_P(
    Table, SatellitePhases,
    ::testing::Values(SatelliteCase{100, 0, -100, 100, 500, 500, 8, -8},      // toward the boss
                      SatelliteCase{700, 0, -100, 100, 500, 500, 8, -8},      // the cycle is 600
                      SatelliteCase{200, 0, 40, -70, 500, 500, 8, -8},        // orbit at 300 degrees
                      SatelliteCase{200, 1, 40, -70, 500, 500, 8, 8},         // orbit at 60 degrees
                      SatelliteCase{350, 0, 0, 0, -500, -500, -8, -8},        // at the player
                      SatelliteCase{300 + 75, 2, 0, 0, 500, 500, 8, -8},      // b = 690: 330 deg
                      SatelliteCase{470, 0, 10, 10, 500, 500, -8, -8},        // k = 0: the boss
                      SatelliteCase{500, 0, 10, 10, 500, 500, 8, 8}));        // k = 1: the player

TEST_F(Bosses, SatellitesEndOnceTheBossLifeIsGone) {
    SatelliteRecord s{0, 0, frameState.playFrameCounter, 0, 0, 0, 0, 0, 0};
    guardedSet(play.bossLife, 0);
    EXPECT_TRUE(phantomSatellite(&s));
}

}  // namespace

namespace {

// A single decision: the state and timer before the frame, where the player is, the seed, and the
// state and number of draws expected after it.
struct ChoiceCase {
    const char* name;
    ActorBehaviour behaviour;
    int32_t state, timer;
    float playerDx, playerDy;  // player relative to the boss at (500, 300)
    uint32_t seed;
    int32_t nextState;
    int32_t draws;  // of gameRandom this frame
};

std::ostream& operator<<(std::ostream& os, const ChoiceCase& c) { return os << c.name; }

class BossChoices : public ::testing::WithParamInterface<ChoiceCase>, public Bosses {};

// Counting draws matters as much as the state, since one draw too many would shift every later
// random result.
TEST_P(BossChoices, StateChangeAndDraws) {
    const ChoiceCase& c = GetParam();
    play.hitCooldown = 100;
    BossRecord b{c.state, c.timer, 500.0f, 300.0f, 0.0f, 0.0f, 0.0f, 0.0f};
    play.playerX = 500.0f + c.playerDx;
    play.playerY = 300.0f + c.playerDy;
    play.gameRandomState = c.seed;
    frame(c.behaviour, b);
    EXPECT_EQ(b.state, c.nextState);
    // Draws the expected number of times from the same seed and compares the end states; with 0
    // draws the seed itself must be untouched.
    uint32_t after = play.gameRandomState;
    play.gameRandomState = c.seed;
    for (int i = 0; i < c.draws; ++i) gameRandom(1, 0);
    EXPECT_EQ(after, play.gameRandomState);
}

// The timer is counted up before it is tested, so a stored 59 becomes 60 and ends the jumper's
// stand, while 58 becomes 59 and does not. Cases that share a position and differ only in seed
// show both results of one draw. A phantom far away only up or down goes to state 1 without
// drawing, even with seed 1, which sends it to state 3 when the distance is sideways.
INSTANTIATE_TEST_SUITE_P(
    Table, BossChoices,
    ::testing::Values(
        ChoiceCase{"jumperStandFarOff", bossJumper, 0, 3, 300, 0, 0, 1, 0},
        ChoiceCase{"jumperStandPlayerAbove", bossJumper, 0, 3, 100, -10, 0, 3, 0},
        ChoiceCase{"jumperStandLong", bossJumper, 0, 59, 100, 10, 0, 11, 0},
        ChoiceCase{"jumperStandStays", bossJumper, 0, 58, 100, 10, 0, 0, 0},
        ChoiceCase{"jumperRunCloseBelowDraws0", bossJumper, 2, 3, 50, -50, 0, 13, 1},
        ChoiceCase{"jumperRunCloseBelowDraws1", bossJumper, 2, 3, 50, -50, 1, 0, 1},
        ChoiceCase{"jumperRunTimeUp", bossJumper, 2, 149, 200, 50, 0, 13, 1},
        ChoiceCase{"jumperRunOn", bossJumper, 2, 3, 200, 50, 0, 2, 0},
        ChoiceCase{"jumperRiseFarToStraight", bossJumper, 4, 149, 200, 0, 0, 5, 0},
        ChoiceCase{"jumperRiseNearToTurn", bossJumper, 4, 149, 100, 100, 0, 6, 0},
        ChoiceCase{"jumperHoverTimeUp", bossJumper, 7, 149, 300, -300, 1, 14, 1},
        ChoiceCase{"jumperDiveRecovers", bossJumper, 8, 59, 0, 0, 0, 9, 0},
        ChoiceCase{"jumperHarassEnds", bossJumper, 10, 149, 0, 0, 0, 0, 0},
        ChoiceCase{"jumperRunOffFar", bossJumper, 12, 3, 300, 0, 0, 1, 0},
        ChoiceCase{"jumperRunOnFar", bossJumper, 13, 3, 300, 0, 0, 2, 0},
        ChoiceCase{"phantomFarSideways0", bossPhantom, 0, 3, 300, 0, 0, 1, 1},
        ChoiceCase{"phantomFarSideways1", bossPhantom, 0, 3, -300, 0, 1, 3, 1},
        ChoiceCase{"phantomFarUpOrDown", bossPhantom, 0, 3, 0, 300, 1, 1, 0},
        ChoiceCase{"phantomFloatLong0", bossPhantom, 0, 149, 50, 0, 0, 1, 1},
        ChoiceCase{"phantomFloatLong1", bossPhantom, 0, 149, 50, 0, 1, 5, 1},
        ChoiceCase{"phantomFloats", bossPhantom, 0, 148, 50, 0, 1, 0, 0},
        ChoiceCase{"phantomChargeArrives", bossPhantom, 3, 3, 90, 0, 0, 0, 0},
        ChoiceCase{"phantomChargeGoesOn", bossPhantom, 3, 3, 200, 0, 0, 3, 0},
        ChoiceCase{"phantomDashEnds", bossPhantom, 4, 89, 200, 0, 0, 0, 0},
        ChoiceCase{"phantomRetreatEnds0", bossPhantom, 5, 149, 200, 0, 0, 1, 1},
        ChoiceCase{"phantomRetreatEnds1", bossPhantom, 5, 149, 200, 0, 1, 6, 1},
        ChoiceCase{"phantomPressEnds", bossPhantom, 6, 149, 200, 0, 0, 0, 0}),
    [](const ::testing::TestParamInfo<ChoiceCase>& info) { return info.param.name; });

}  // namespace
