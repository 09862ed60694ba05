// Placeholder until the actor system is built.
#include "actors/actor_system.h"

RecordList* actorList;
void spawnActor(RecordList&, ActorBehaviour, const void*, int32_t) {}
void updateActors(RecordList&) {}
bool outsideActiveArea(float, float) { return true; }
void drawActorCell(int32_t, float, float, int32_t) {}
int32_t enemyCellOfSet(int32_t set) { return set * 3; }
