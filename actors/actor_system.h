// Actors: everything on the play field that moves, other than the player.
// An actor is a behaviour function followed by its kind's record; all live
// in world.actorList and are updated and drawn once per play frame in list order.
#pragma once

#include <cstdint>

#include "gameplay/play_state.h"

#include "spine/record_list.h"

// Moves, bumps and draws the actor; true means remove it now.
typedef bool (*ActorBehaviour)(void* record);

void spawnActor(RecordList& list, ActorBehaviour behaviour, const void* record, int32_t recordSize);
template <typename Record>
inline void spawnActor(RecordList& list, ActorBehaviour behaviour, const Record& record) {
    spawnActor(list, behaviour, &record, static_cast<int32_t>(sizeof(Record)));
}
void updateActors(RecordList& list);

bool outsideActiveArea(float x, float y);
void drawActorCell(int32_t cell, float worldX, float worldY, int32_t alpha);
// The index into enemyImages of the cell an actor animated on cell set k
// shows this frame: 3k + (frameCounter / 4) mod 3.
int32_t enemyCellOfSet(int32_t set);
