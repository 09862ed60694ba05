// Stage events: actors that change the course of play at set moments - the
// scroll drift, the background, the music, the caption banner, and the stage
// transition with its white flash.
#pragma once

#include <cstdint>

struct DriftEventRecord {
    float driftX, driftY;
};
static_assert(sizeof(DriftEventRecord) == 2 * 4);

struct TransitionEventRecord {
    int32_t kind;  // 0..2 from stage files, 3 after the jumper, 4 after the phantom
    uint32_t spawnFrame;
};
static_assert(sizeof(TransitionEventRecord) == 2 * 4);

struct BackgroundEventRecord {
    int32_t number;
};
struct MusicEventRecord {
    int32_t track;
};
struct BannerEventRecord {
    int32_t banner;
};
static_assert(sizeof(BackgroundEventRecord) == 4 && sizeof(MusicEventRecord) == 4 &&
              sizeof(BannerEventRecord) == 4);

bool driftEvent(void* record);
bool backgroundEvent(void* record);
bool musicEvent(void* record);
bool bannerEvent(void* record);
bool transitionEvent(void* record);
// The stage a transition of this kind loads: 3, 2 and 4 after the stage
// files' kinds 0..2, 1 after the jumper (3); -1 after the phantom (4), which
// clears the game, and for any other kind.
int32_t stageAfterTransition(int32_t kind);
