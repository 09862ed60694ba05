// Shared set-up for the actor tests.
#include "actor_fixture.h"

#include <cstring>

#include "actors/actor_system.h"
#include "actors/motion.h"
#include "actors/player.h"
#include "gameplay/block_field.h"
#include "gameplay/play_state.h"
#include "gameplay/view.h"
#include "kit/kit.h"
#include "records/scores.h"
#include "spine/frame_service.h"
#include "spine/guarded_int.h"
#include "spine/record_list.h"

namespace {
// Gives each actor test a world of its own: SetUp fills the globals that behaviours read, and
// TearDown frees the actor list and the field cells. testField owns its cells and is what
// world.blockField points at; setField swaps those cells for new ones at any time. A test then
// places actors, runs them with pass, and finds their nodes with countActors or firstActor.
BlockField testField;
}

void ActorTest::SetUp() {
    buildSineTable();
    world.actorList = newRecordList();
    // Must come before setOpenField, which frees any cells pointer it finds; null means there is
    // nothing to free.
    testField = {0, 0, nullptr, 0};
    world.blockField = &testField;
    setOpenField();

    frameState = {};
    frameState.frameCounter = 1000;
    frameState.playFrameCounter = 1000;
    view = {};
    play = {};
    guardedSet(play.bossLife, -1);
    playRes = {};
    play.gameRandomState = 0;
    play.playerPose = PoseWaiting;
    guardedSet(score, 0);
}

void ActorTest::TearDown() {
    deleteRecordList(world.actorList);
    if (testField.cells) KitFree(testField.cells);
    testField = {0, 0, nullptr, 0};
    world.blockField = nullptr;
}

void ActorTest::setField(std::initializer_list<const char*> rows) {
    if (testField.cells) KitFree(testField.cells);
    int32_t width = static_cast<int32_t>(std::strlen(*rows.begin()));
    int32_t height = static_cast<int32_t>(rows.size());
    testField.cells = static_cast<uint8_t*>(KitAlloc(static_cast<size_t>(width * height)));
    int32_t r = 0;
    // Rows are stored end to end without their terminators: with 20-wide rows, row 5 starts at
    // cell 100.
    for (const char* row : rows) std::memcpy(testField.cells + r++ * width, row, static_cast<size_t>(width));
    testField.width = width;
    testField.height = height;
}

void ActorTest::setFloorField() {
    const char* empty = "....................";
    setField({empty, empty, empty, empty, empty, "aaaaaaaaaaaaaaaaaaaa"});
}

void ActorTest::setOpenField() {
    const char* empty = "....................";
    setField({empty, empty});
}

void ActorTest::pass() {
    updateActors(*world.actorList);
    // Counters move only after the update, so all actors of one pass see the same frame.
    ++frameState.frameCounter;
    ++frameState.playFrameCounter;
}

int32_t countActors(ActorBehaviour behaviour) {
    int32_t n = 0;
    for (RecordNode* node = world.actorList->head; node; node = node->next) {
        if (behaviourOf(node) == behaviour) ++n;
    }
    return n;
}

RecordNode* firstActor(ActorBehaviour behaviour) {
    for (RecordNode* node = world.actorList->head; node; node = node->next) {
        if (behaviourOf(node) == behaviour) return node;
    }
    return nullptr;
}
