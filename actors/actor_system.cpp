// The actor list: spawning, the update pass that moves, bumps and draws every
// actor in list order, and the helpers kinds share (active area, drawing).
#include "actors/actor_system.h"

#include <cmath>
#include <cstring>

#include "gameplay/view.h"
#include "kit/kit.h"
#include "spine/frame_service.h"
#include "spine/record_list.h"


namespace {
constexpr int32_t kBehaviourSize = static_cast<int32_t>(sizeof(ActorBehaviour));
}

void spawnActor(RecordList& list, ActorBehaviour behaviour, const void* record, int32_t recordSize) {
    if (recordSize < 0) recordSize = 0;
    int32_t size = kBehaviourSize + recordSize;
    auto* block = static_cast<unsigned char*>(KitAlloc(static_cast<size_t>(size)));
    std::memcpy(block, &behaviour, sizeof behaviour);
    if (recordSize > 0) std::memcpy(block + kBehaviourSize, record, static_cast<size_t>(recordSize));
    appendRecord(list, size, block);
    KitFree(block);
}

void updateActors(RecordList& list) {
    list.cursor = list.head;
    list.forward = true;
    while (list.cursor) {
        RecordNode* node = list.cursor;
        ActorBehaviour behaviour;
        std::memcpy(&behaviour, node->data, sizeof behaviour);
        bool finished = behaviour(static_cast<unsigned char*>(node->data) + kBehaviourSize);
        // A behaviour that emptied the list (a stage load) ends the pass; its
        // own node is gone with the rest.
        if (!list.cursor) break;
        if (finished) {
            list.cursor = removeRecord(list, node);
        } else {
            list.cursor = list.forward ? node->next : node->prev;
        }
    }
}

bool outsideActiveArea(float x, float y) {
    float dx = x - view.scrollX;
    float dy = y - view.scrollY;
    return std::fabs(dx) > 416.0f || std::fabs(dy) > 336.0f;
}

void drawActorCell(int32_t cell, float worldX, float worldY, int32_t alpha) {
    SetBrightness(255, 255, 255);
    SetBlend(frameState.blendMode, alpha);
    DrawImageAt(worldToScreenX(worldX), worldToScreenY(worldY), cell, 1);
}

int32_t enemyCellOfSet(int32_t set) { return set * 3 + static_cast<int32_t>((frameState.frameCounter / 4) % 3); }
