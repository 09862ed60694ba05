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
BlockField testField;
}

void ActorTest::SetUp() {
    buildSineTable();
    actorList = newRecordList();
    testField = {0, 0, nullptr, 0};
    blockField = &testField;
    setOpenField();

    frameCounter = 1000;
    playFrameCounter = 1000;
    blendMode = 1;
    gameRandomState = 0;
    scrollX = scrollY = 0.0f;
    scrollDriftX = scrollDriftY = 0.0f;
    cameraX = cameraY = 0.0f;
    zoom = 1.0f;
    viewCentreX = 320.0f;
    viewCentreY = 240.0f;
    playerX = playerY = 0.0f;
    playerVelX = playerVelY = 0.0f;
    hitCooldown = 0;
    playerDown = false;
    flashLevel = 0;
    clearActorsRequest = false;
    gameCleared = false;
    playerPose = PoseWaiting;
    guardedSet(bossLife, -1);
    bossLifeShown = -1.0f;
    guardedSet(score, 0);
    for (int32_t& cell : enemyImages) cell = -1;
    for (int32_t& sound : playSounds) sound = -1;
}

void ActorTest::TearDown() {
    deleteRecordList(actorList);
    if (testField.cells) KitFree(testField.cells);
    testField = {0, 0, nullptr, 0};
    blockField = nullptr;
}

void ActorTest::setField(std::initializer_list<const char*> rows) {
    if (testField.cells) KitFree(testField.cells);
    int32_t width = static_cast<int32_t>(std::strlen(*rows.begin()));
    int32_t height = static_cast<int32_t>(rows.size());
    testField.cells = static_cast<uint8_t*>(KitAlloc(static_cast<size_t>(width * height), nullptr, -1));
    int32_t r = 0;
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
    updateActors(*actorList);
    ++frameCounter;
    ++playFrameCounter;
}

int32_t countActors(ActorBehaviour behaviour) {
    int32_t n = 0;
    for (RecordNode* node = actorList->head; node; node = node->next) {
        if (behaviourOf(node) == behaviour) ++n;
    }
    return n;
}

RecordNode* firstActor(ActorBehaviour behaviour) {
    for (RecordNode* node = actorList->head; node; node = node->next) {
        if (behaviourOf(node) == behaviour) return node;
    }
    return nullptr;
}
