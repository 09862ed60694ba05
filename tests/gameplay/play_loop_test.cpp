// The play loop: the frame order seen from outside (bump cooldown, stage
// loads inside the actor pass), the loss sequence with the respawn table,
// game over, an abandoned game, and nothing left behind after a game.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "actors/actor_system.h"
#include "actors/player.h"
#include "gameplay/block_field.h"
#include "gameplay/hud.h"
#include "gameplay/play_loop.h"
#include "gameplay/play_resources.h"
#include "gameplay/play_state.h"
#include "gameplay/stage_files.h"
#include "gameplay/stage_loader.h"
#include "kit/kit_headless.h"
#include "play_fixture.h"
#include "spine/frame_service.h"
#include "spine/guarded_int.h"
#include "spine/input.h"
#include "spine/record_list.h"

namespace {
// A stage without floor: the player falls out of the view.
std::string bottomlessStage() { return mapText({"......", "..s...", "......"}); }
// A stage with a floor: the player stays.
std::string flooredStage() { return mapText({"......", "..s...", "aaaaaa"}); }

struct Toucher {
    int32_t bumps;
    int32_t loadOnFirstRun;
};
bool toucherBehaviour(void* record) {
    auto& t = *static_cast<Toucher*>(record);
    if (t.loadOnFirstRun) {
        t.loadOnFirstRun = 0;
        loadStage(5);
        return false;  // the record is gone; nothing more may touch it
    }
    float vx = 0, vy = 0;
    t.bumps += bumpPlayer(vx, vy, play.playerX, play.playerY, 10, 1, false) ? 1 : 0;
    return false;
}
int32_t bumpsOf(RecordNode* node) {
    return reinterpret_cast<Toucher*>(static_cast<char*>(node->data) + sizeof(ActorBehaviour))->bumps;
}
}  // namespace

class PlayLoopTest : public PlayTest {
protected:
    void SetUp() override {
        resetFrameService();
        PlayTest::SetUp();
        HeadlessSetSkipDrawing(true);  // outcomes only; the pixel tests turn it back on
    }
    void TearDown() override {
        HeadlessSetSkipDrawing(false);
        PlayTest::TearDown();
    }
    // Runs frames until the stage number changes or the game ends.
    int runUntilStageChanges(bool& ended) {
        int32_t stage = guardedGet(play.stageNumber);
        for (int frame = 1; frame < 600; ++frame) {
            if (!runPlayFrame()) {
                ended = true;
                return frame;
            }
            if (guardedGet(play.stageNumber) != stage) return frame;
        }
        return -1;
    }
};

TEST_F(PlayLoopTest, RespawnTable) {
    EXPECT_EQ(respawnStage(0), 1);
    EXPECT_EQ(respawnStage(1), 2);
    EXPECT_EQ(respawnStage(2), 4);
    EXPECT_EQ(respawnStage(3), 1);
    EXPECT_EQ(respawnStage(4), 4);
    EXPECT_TRUE(respawnShowsBanner(0));
    EXPECT_TRUE(respawnShowsBanner(1));
    EXPECT_FALSE(respawnShowsBanner(2));
    EXPECT_TRUE(respawnShowsBanner(3));
    EXPECT_FALSE(respawnShowsBanner(4));
}

TEST_F(PlayLoopTest, LossInStageZeroContinuesInStageOneThenGameOver) {
    writeStage(1, bottomlessStage());
    loadFixtureStage(0, bottomlessStage());
    bool ended = false;
    runUntilStageChanges(ended);
    ASSERT_FALSE(ended);
    EXPECT_EQ(guardedGet(play.stageNumber), 1);
    EXPECT_EQ(guardedGet(play.lives), 0);
    EXPECT_EQ(play.bannerIndex, 1);
    EXPECT_FALSE(play.playerDown);
    EXPECT_EQ(play.playerY, 96 + 48);  // back at the start cell
    runUntilStageChanges(ended);
    EXPECT_TRUE(ended);
    EXPECT_EQ(guardedGet(play.lives), -1);
    EXPECT_EQ(guardedGet(play.stageNumber), 1);
}

TEST_F(PlayLoopTest, LossWaitsForTheWipe) {
    loadFixtureStage(0, bottomlessStage());
    writeStage(1, flooredStage());
    int lostAt = -1;
    for (int frame = 1; frame < 300 && lostAt < 0; ++frame) {
        runPlayFrame();
        if (play.playerDown) lostAt = frame;
    }
    ASSERT_GT(lostAt, 0);
    float x = play.playerX, y = play.playerY;
    int frames = 0;
    while (guardedGet(play.stageNumber) == 0 && frames < 100) {
        runPlayFrame();
        ++frames;
        if (guardedGet(play.stageNumber) == 0) {
            EXPECT_EQ(play.playerX, x);  // neither moved nor drawn meanwhile
            EXPECT_EQ(play.playerY, y);
        }
    }
    EXPECT_EQ(frames, 32);  // the 32-frame wipe to black, then the respawn
    EXPECT_EQ(frameState.transitionKind, 2);
}

TEST_F(PlayLoopTest, LossInStageTwoContinuesInStageFourWithoutBanner) {
    writeStage(4, flooredStage());
    loadFixtureStage(2, bottomlessStage());
    play.bannerIndex = -1;
    bool ended = false;
    runUntilStageChanges(ended);
    EXPECT_EQ(guardedGet(play.stageNumber), 4);
    EXPECT_EQ(play.bannerIndex, -1);
}

TEST_F(PlayLoopTest, BumpCooldownSkipsOneFrame) {
    loadFixtureStage(0, flooredStage());
    spawnActor(*world.actorList, toucherBehaviour, Toucher{0, 0});
    std::vector<int32_t> bumps;
    for (int frame = 0; frame < 6; ++frame) {
        runPlayFrame();
        bumps.push_back(bumpsOf(world.actorList->head));
    }
    EXPECT_EQ(bumps, (std::vector<int32_t>{1, 1, 2, 2, 3, 3}));
}

// Every game starts without a bump cooldown, whatever the game before it
// ended with, so a replay plays the same after any other game.
TEST_F(PlayLoopTest, AGameStartsWithoutTheBumpCooldownOfTheGameBefore) {
    releasePlayResources();
    play.hitCooldown = 2;
    loadPlayResources();
    loadFixtureStage(0, flooredStage());
    spawnActor(*world.actorList, toucherBehaviour, Toucher{0, 0});
    runPlayFrame();
    EXPECT_EQ(bumpsOf(world.actorList->head), 1);
}

TEST_F(PlayLoopTest, StageLoadedInTheActorPassStartsNextFrame) {
    loadFixtureStage(0, flooredStage());
    writeStage(5, flooredStage(), "1 60 0 s 10 0 e");
    spawnActor(*world.actorList, toucherBehaviour, Toucher{0, 1});
    spawnActor(*world.actorList, toucherBehaviour, Toucher{0, 0});
    runPlayFrame();
    EXPECT_EQ(guardedGet(play.stageNumber), 5);
    EXPECT_EQ(world.actorList->count, 0);  // the second actor never ran; the list is empty
    EXPECT_EQ(world.stageSchedule->events->count, 1);  // due at frame 0, fires next frame
    runPlayFrame();
    EXPECT_EQ(world.stageSchedule->events->count, 0);
}

TEST_F(PlayLoopTest, ClearedGameEndsOnAWhiteScreen) {
    HeadlessSetSkipDrawing(false);
    loadFixtureStage(0, flooredStage());
    play.gameCleared = true;
    EXPECT_FALSE(runPlayFrame());
    EXPECT_EQ(HeadlessBackBuffer()[10 * 640 + 10] & 0xFFFFFF, 0xFFFFFFu);
}

namespace {
void abandonAfter40(uint32_t presented, void*) {
    if (presented % 40 == 0) frameState.returnToTitle = true;
}
}  // namespace

TEST(RunGame, AbandonedGameReleasesEverything) {
    writeBlockTable("1 a 0");
    writeStage(0, flooredStage());
    resetFrameService();
    HeadlessSetSkipDrawing(true);
    HeadlessSetFrameHook(abandonAfter40, nullptr);
    for (int game = 0; game < 2; ++game) {
        frameState.returnToTitle = false;
        runGame();
        EXPECT_EQ(world.blockField, nullptr);
        EXPECT_EQ(world.actorList, nullptr);
        EXPECT_EQ(world.stageSchedule, nullptr);
        EXPECT_EQ(world.blockImageTable, nullptr);
        EXPECT_EQ(playRes.charaSheet, -1);
        EXPECT_EQ(playRes.playSounds[0], -1);
    }
    HeadlessSetFrameHook(nullptr, nullptr);
    HeadlessSetSkipDrawing(false);
    frameState.returnToTitle = false;
}

TEST(RunGame, StartedWhileLeavingEndsAtOnceAndReleases) {
    writeBlockTable("1 a 0");
    writeStage(0, flooredStage());
    resetFrameService();
    HeadlessSetSkipDrawing(true);
    frameState.returnToTitle = true;  // the information pages were left through the pause menu
    uint32_t before = HeadlessPresentedFrames();
    runGame();
    EXPECT_EQ(HeadlessPresentedFrames(), before);  // no play frame ran
    EXPECT_EQ(world.blockField, nullptr);
    EXPECT_EQ(world.actorList, nullptr);
    // Nobody entered the game in the table: its recording is thrown away.
    EXPECT_FALSE(input.recording);
    EXPECT_EQ(input.replayRecords, nullptr);
    HeadlessSetSkipDrawing(false);
    frameState.returnToTitle = false;
}
