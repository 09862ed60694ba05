// A long run of every spawn code with a player that keeps moving through
// them and hitting the bosses: nothing may read freed or foreign memory
// (checked by the sanitizers), the list stays bounded, and both bosses end
// with their transitions - the jumper's loads stage 1, the phantom's clears
// the game.
#include <cmath>

#include "actor_fixture.h"
#include "actors/actor_system.h"
#include "actors/bosses.h"
#include "actors/spawn_dispatch.h"
#include "gameplay/play_state.h"
#include "gameplay/view.h"
#include "records/scores.h"
#include "spine/frame_service.h"
#include "spine/guarded_int.h"
#include "spine/record_list.h"

namespace {

class Soak : public ActorTest {};

// One play frame's actor part, as the play loop runs it.
void playFrame() {
    if (play.hitCooldown > 0) --play.hitCooldown;
    updateActors(*world.actorList);
    if (play.clearActorsRequest) {
        clearList(*world.actorList);
        play.clearActorsRequest = false;
    }
    view.scrollX += play.scrollDriftX;
    view.scrollY += play.scrollDriftY;
    ++frameState.frameCounter;
    ++frameState.playFrameCounter;
}

// Puts the player on the boss, rushing at it, every few frames.
void chargeAt(ActorBehaviour kind, int32_t frame) {
    RecordNode* node = firstActor(kind);
    if (!node || frame % 7 != 0) return;
    const BossRecord& b = recordOf<BossRecord>(node);
    play.playerX = b.x - 30;
    play.playerY = b.y;
    play.playerVelX = 14;
    play.playerVelY = 0;
}

void wander(int32_t frame) {
    const double a = frame * 0.05;
    play.playerX = view.scrollX + static_cast<float>(200 * std::cos(a));
    play.playerY = view.scrollY + static_cast<float>(150 * std::sin(a * 1.3));
    play.playerVelX = static_cast<float>(3 * std::sin(a * 2.1));
    play.playerVelY = static_cast<float>(3 * std::cos(a * 1.7));
}

TEST_F(Soak, EveryCodeForManyFramesThenBothBosses) {
    const char codes[] = "BCDFGHKLMOSTUW";
    const int32_t paramSets[][2] = {{0, 2}, {1, 3}, {2, 1}, {3, 4}, {0, 0}, {1, 5}};
    const int32_t leftAndUp[] = {-10, -3};
    int32_t maxCount = 0;
    for (int32_t f = 0; f < 1200; ++f) {
        if (f % 6 == 0) {
            const int32_t* p = paramSets[(f / 6) % 6];
            dispatchSpawnCode(codes[(f / 6) % 14], 2, p);
        }
        if (f == 400) dispatchSpawnCode('s', 2, paramSets[1]);
        if (f == 800) dispatchSpawnCode('s', 2, leftAndUp);
        wander(f);
        playFrame();
        if (world.actorList->count > maxCount) maxCount = world.actorList->count;
    }
    EXPECT_LT(maxCount, 400);
    EXPECT_EQ(guardedGet(score) % 10, 0);

    // The jumper: falls, and its transition loads stage 1 from inside the pass.
    guardedSet(play.stageNumber, 0);
    view.scrollX = 528;
    view.scrollY = 240;
    dispatchSpawnCode('X', 0, nullptr);
    int32_t f = 0;
    for (; f < 3000 && guardedGet(play.stageNumber) != 1; ++f) {
        if (f % 5 == 0) dispatchSpawnCode(codes[f % 14], 2, paramSets[f % 6]);
        wander(f);
        chargeAt(bossJumper, f);
        playFrame();
        EXPECT_GE(view.scrollX, -1e6f);
    }
    EXPECT_EQ(guardedGet(play.stageNumber), 1);
    EXPECT_EQ(world.actorList->count, 0);

    // The phantom with its satellites: falls, and its transition clears the game.
    dispatchSpawnCode('Y', 0, nullptr);
    for (f = 0; f < 3000 && !play.gameCleared; ++f) {
        if (f % 5 == 0) dispatchSpawnCode(codes[f % 14], 2, paramSets[f % 6]);
        wander(f);
        chargeAt(bossPhantom, f);
        playFrame();
    }
    EXPECT_TRUE(play.gameCleared);
    EXPECT_EQ(countActors(bossPhantom), 0);
    EXPECT_EQ(countActors(phantomSatellite), 0);
    EXPECT_EQ(guardedGet(play.bossLife), 0);
}

}  // namespace
