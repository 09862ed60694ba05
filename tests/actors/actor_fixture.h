// Shared set-up for the actor tests: a fresh actor list, a block field built
// from rows of text, the play state at known values, and helpers to read the
// records of spawned actors and to run behaviours frame by frame.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <initializer_list>

#include "actors/actor_system.h"
#include "spine/frame_service.h"
#include "spine/record_list.h"

class ActorTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Rows of block characters, row 0 first; all rows as wide as the first.
    void setField(std::initializer_list<const char*> rows);
    // 20 x 6 cells: five empty rows over a solid floor (its top at y = 480).
    void setFloorField();
    void setOpenField();

    // Calls the behaviour once at the current frame, then advances the frame.
    template <typename Record>
    bool frame(ActorBehaviour behaviour, Record& record) {
        bool done = behaviour(&record);
        ++frameState.frameCounter;
        ++frameState.playFrameCounter;
        return done;
    }
    // One actor pass over world.actorList at the current frame, then the next frame.
    void pass();
};

inline ActorBehaviour behaviourOf(const RecordNode* node) {
    ActorBehaviour b;
    std::memcpy(&b, node->data, sizeof b);
    return b;
}

template <typename Record>
Record& recordOf(RecordNode* node) {
    return *reinterpret_cast<Record*>(static_cast<char*>(node->data) + sizeof(ActorBehaviour));
}

int32_t countActors(ActorBehaviour behaviour);
RecordNode* firstActor(ActorBehaviour behaviour);
