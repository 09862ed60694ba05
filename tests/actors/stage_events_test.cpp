// Stage events: the one-frame events (drift, background, music, banner) and
// the transition's flash, its five kinds and the stage it loads from inside
// the actor pass (with fixture stage files in the test's own directory).
#include <cstdio>
#include <filesystem>
#include <string>

#include "actor_fixture.h"
#include "actors/actor_system.h"
#include "actors/spawn_dispatch.h"
#include "actors/stage_events.h"
#include "gameplay/backgrounds.h"
#include "gameplay/hud.h"
#include "gameplay/play_state.h"
#include "gameplay/stage_files.h"
#include "gameplay/view.h"
#include "kit/kit.h"
#include "spine/audio.h"
#include "spine/frame_service.h"
#include "spine/guarded_int.h"
#include "spine/record_list.h"

namespace {

class StageEvents : public ActorTest {};

// The pointer leads into the initializer list's own array, which lives until the calling statement
// ends. That covers the dispatch, but it must not be kept afterwards.
void dispatch(char code, std::initializer_list<int32_t> params) {
    dispatchSpawnCode(code, static_cast<int32_t>(params.size()), params.begin());
}

// Parameters are tenths of a pixel step: -20 gives -2.0 and 3 gives 0.3. One pass applies the
// event and removes it, and the drift then stays until another event, such as {0, 0}, replaces it.
TEST_F(StageEvents, DriftSetsTheAutoScrollAndEnds) {
    dispatch('s', {-20, 0});
    pass();
    EXPECT_EQ(play.scrollDriftX, -2.0f);
    EXPECT_EQ(play.scrollDriftY, 0.0f);
    EXPECT_EQ(world.actorList->count, 0);
    dispatch('s', {0, 0});
    pass();
    EXPECT_EQ(play.scrollDriftX, 0.0f);
    dispatch('s', {3, -1});
    pass();
    EXPECT_EQ(play.scrollDriftX, 0.3f);
    EXPECT_EQ(play.scrollDriftY, -0.1f);
}

// Both events run in the same pass in the order they were spawned, so the later number, 5, is what
// remains, with its fade at frame 0.
TEST_F(StageEvents, SecondBackgroundOfAFrameWins) {
    resetView();
    dispatch('b', {3});
    dispatch('b', {5});
    pass();
    EXPECT_EQ(view.incomingBackground.number, 5);
    EXPECT_EQ(view.fadeFrame, 0);
    EXPECT_EQ(world.actorList->count, 0);
    releaseBackgrounds();
}

TEST_F(StageEvents, BannerAndMusic) {
    dispatch('t', {4});
    dispatch('m', {3});
    pass();
    EXPECT_EQ(play.bannerIndex, 4);
    EXPECT_EQ(play.bannerTimer, -1);
    // The parameter goes into the file name: 3 selects bgm3.ogg.
    EXPECT_STREQ(music.musicName, "data/res/game/bgm3.ogg");
    EXPECT_EQ(world.actorList->count, 0);
    stopMusic();
}

// ---- Stage flow -------------------------------------------------------------

int32_t laterActorRuns;
// Stands behind the transition in the list and counts the passes that get as far as it. Returning
// false keeps it in the list, so it runs again in the next pass.
bool countingActor(void*) {
    ++laterActorRuns;
    return false;
}

// Gives a transition real stage files to load and a schedule to load into, starting from stage 0.
class StageFlow : public ActorTest {
protected:
    void SetUp() override {
        ActorTest::SetUp();
        std::filesystem::create_directories("data/res/game");
        // The start cell's column equals the stage number, so the player's x afterwards tells
        // which file was read: stage 3 puts the player at 3 * 96 + 48 = 336.
        for (int32_t n = 0; n <= 4; ++n) {
            // A 6 x 3 map whose start cell is in column n, row 1.
            std::string row(6, '.');
            row[static_cast<size_t>(n)] = 's';
            writeFile("data/res/game/stage" + std::to_string(n) + ".txt",
                      "0 6 3\n......\n" + row + "\naaaaaa\n");
            writeFile("data/res/game/stagee" + std::to_string(n) + ".txt", "0 60\n");
        }
        // Allocated with KitAlloc and newRecordList, so TearDown has to use KitFree and
        // deleteRecordList.
        world.stageSchedule = static_cast<StageSchedule*>(KitAlloc(sizeof(StageSchedule)));
        world.stageSchedule->events = newRecordList();
        world.stageSchedule->dispatcher = nullptr;
        world.stageSchedule->scheduleFrame = 0;
        // Stage 0 is not the target of any kind in the table, so a stage change always shows in
        // the number.
        guardedSet(play.stageNumber, 0);
        play.bannerIndex = -1;
        frameState.transitionKind = 0;
        laterActorRuns = 0;
    }
    void TearDown() override {
        // The event list hangs on the schedule and has to be deleted before the schedule's own
        // memory is freed. The pointer is then cleared so that nothing later follows it.
        deleteRecordList(world.stageSchedule->events);
        KitFree(world.stageSchedule);
        world.stageSchedule = nullptr;
        // Resets the image handles so that none from this test's stage load is still visible in a
        // later test.
        for (int32_t& cell : playRes.enemyImages) cell = -1;
        ActorTest::TearDown();
    }
    // Returns void because ASSERT_NE can only be used in a function that does. Binary mode keeps
    // the line ends exactly as written.
    static void writeFile(const std::string& path, const std::string& text) {
        FILE* f = std::fopen(path.c_str(), "wb");
        ASSERT_NE(f, nullptr);
        std::fwrite(text.data(), 1, text.size(), f);
        std::fclose(f);
    }
};

// A transition kind with what must hold once its flash is over.
struct FlowCase {
    int32_t kind;
    int32_t stage;          // loaded at the end of the flash; -1: none (game cleared)
    int32_t banner;         // -1: none
    int32_t transition;     // transitionKind started with the new stage
};

class TransitionKinds : public StageFlow, public ::testing::WithParamInterface<FlowCase> {};

TEST_P(TransitionKinds, FlashThenStageChange) {
    const FlowCase& c = GetParam();
    const bool boss = c.kind >= 3;
    // Kinds 3 and 4 flash for 60 passes, the others for 30.
    const int32_t length = boss ? 60 : 30;
    dispatch('e', {c.kind});
    const int32_t none = 0;
    // Spawned after the transition, so it runs later in the same pass and shows whether the pass
    // went on.
    spawnActor(*world.actorList, countingActor, none);

    for (int32_t age = 0; age < length; ++age) {
        pass();
        // The level climbs towards 255 over the flash, 255 / 60 = 4.25 or 255 / 30 = 8.5 a pass,
        // and is cut to a whole number. The last pass gives 59 * 4.25 = 250.75, so 250, or 29 *
        // 8.5 = 246.5, so 246.
        EXPECT_EQ(play.flashLevel, static_cast<int32_t>(age * (boss ? 4.25 : 8.5))) << "age " << age;
        EXPECT_EQ(guardedGet(play.stageNumber), 0);
        EXPECT_EQ(laterActorRuns, age + 1);
    }
    EXPECT_EQ(play.flashLevel, boss ? 250 : 246);

    pass();  // the age of the change
    EXPECT_EQ(play.flashLevel, 0);
    if (c.stage < 0) {
        EXPECT_TRUE(play.gameCleared);
        EXPECT_EQ(guardedGet(play.stageNumber), 0);
        EXPECT_EQ(laterActorRuns, length + 1);  // the pass went on
        EXPECT_EQ(countActors(transitionEvent), 1);  // stays until the game ends
        // Further passes must neither remove the event nor let it start over.
        for (int i = 0; i < 30; ++i) pass();
        EXPECT_EQ(countActors(transitionEvent), 1);
        return;
    }
    EXPECT_FALSE(play.gameCleared);
    EXPECT_EQ(guardedGet(play.stageNumber), c.stage);
    EXPECT_EQ(play.playerX, static_cast<float>(c.stage * 96 + 48));  // the fixture's start cell
    EXPECT_TRUE(play.clearActorsRequest);
    // The list is already empty after the pass that loads the stage, while the request to clear it
    // is still set for the play loop.
    EXPECT_EQ(world.actorList->count, 0);
    EXPECT_EQ(laterActorRuns, length);  // the pass ended with the stage load
    EXPECT_EQ(play.bannerIndex, c.banner);
    EXPECT_EQ(frameState.transitionKind, c.transition);
    EXPECT_EQ(frameState.transitionLength, 33);
    EXPECT_EQ(frameState.transitionRed, 255);
    EXPECT_EQ(frameState.transitionGreen, 255);
    EXPECT_EQ(frameState.transitionBlue, 255);
}

// Read a row as kind, stage, banner, transition: kind 1 loads stage 2, shows banner 2 and starts
// transition 4. Kind 4 loads nothing and clears the game.
INSTANTIATE_TEST_SUITE_P(Kinds, TransitionKinds,
                         ::testing::Values(FlowCase{0, 3, -1, 2}, FlowCase{1, 2, 2, 4}, FlowCase{2, 4, -1, 2},
                                           FlowCase{3, 1, 2, 2}, FlowCase{4, -1, -1, 0}));

// Kind 5 lies just past the known ones. A hundred passes are longer than either flash, so a late
// effect would show as well.
TEST_F(StageFlow, UnknownKindNeverActsNorEnds) {
    dispatch('e', {5});
    for (int i = 0; i < 100; ++i) pass();
    EXPECT_EQ(play.flashLevel, 0);
    EXPECT_EQ(guardedGet(play.stageNumber), 0);
    EXPECT_FALSE(play.gameCleared);
    EXPECT_FALSE(play.clearActorsRequest);
    EXPECT_EQ(countActors(transitionEvent), 1);
}

}  // namespace
