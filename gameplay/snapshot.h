// A snapshot of play: everything that decides what the next play frame
// does, copied between two play frames as plain data of a fixed size, and
// put back. The replay viewer seeks and steps back through snapshots, and a
// watched replay can be taken over from one. Pictures and music are not
// copied: putting a snapshot back loads the stage's enemy pictures and the
// backgrounds it shows, and starts its music track, when they differ from
// what the running game has.
#pragma once

#include <cstddef>
#include <cstdint>

#include "gameplay/play_state.h"
#include "gameplay/view.h"
#include "spine/frame_service.h"
#include "spine/guarded_int.h"

// The room for what play keeps in lists and allocations. The stages hold a
// few hundred cells, a few dozen actors and events; a snapshot of play that
// does not fit is not taken (takePlaySnapshot answers false).
constexpr int32_t kSnapshotFieldCells = 16384;
constexpr int32_t kSnapshotNodes = 1536;          // actors and schedule events
constexpr int32_t kSnapshotNodeBytes = 48 * 1024;  // their records

struct PlaySnapshot {
    // The named structures, whole: play (its phantom slots stored as a node
    // ordinal and an offset, see snapshot.cpp) and the view (its background
    // handles are the running game's business; only number and frame count).
    PlayState play;
    ViewState view;
    // The spine's frame state as play reads it: the frame counts (actor and
    // event ages), the blend of the next draw and the running transition
    // (a loss waits for it).
    uint32_t frameCounter;
    uint32_t playFrameCounter;
    int32_t blendMode;
    TransitionState transition;
    // Input: the buttons' press states (a press is "down this frame" once),
    // and where the replay being played back stands.
    uint8_t buttonState[6];
    uint32_t replayFrame;
    int32_t lastReplayBits;
    int32_t replayRecordsRead;  // records of the played-back replay already read
    // The score of the game, with its guard.
    GuardedInt score;
    // The music track playing (empty: none), started again on restore.
    char musicName[32];

    // The block field as play has changed it: its size here, its cells below.
    int32_t fieldWidth, fieldHeight, fieldReserved;

    // The stage schedule's position, then the records of world.actorList
    // followed by those of the schedule's events left, in list order.
    void (*dispatcher)(char code, int32_t paramCount, const int32_t* params);
    uint32_t scheduleFrame;
    bool scheduleForward;
    bool actorsForward;
    int32_t actorCount;
    int32_t eventCount;
    int32_t nodeBytesUsed;

    // The rooms, last, so that a packed snapshot keeps only their used part.
    uint8_t fieldCells[kSnapshotFieldCells];
    int32_t nodeSize[kSnapshotNodes];
    uint8_t nodeBytes[kSnapshotNodeBytes];
};

// Copies play as it stands between two play frames into the snapshot. False
// (the snapshot unusable) when no game is loaded or play does not fit.
bool takePlaySnapshot(PlaySnapshot& s);
// Puts play back as the snapshot has it, between two play frames of a
// running game (the play resources loaded). The replay being played back,
// if any, must be the one the snapshot was taken from: its read position
// is put back by count.
void restorePlaySnapshot(const PlaySnapshot& s);

// A snapshot packed for keeping: the fixed part, then only the field cells,
// record sizes and record bytes in use (a few KB where the whole structure
// is about 100 KB). Unpacking gives back a snapshot that puts back the same
// play; the unused room is left as it was.
size_t packedPlaySnapshotSize(const PlaySnapshot& s);
void packPlaySnapshot(const PlaySnapshot& s, uint8_t* out);  // packedPlaySnapshotSize(s) bytes
void unpackPlaySnapshot(const uint8_t* packed, PlaySnapshot& s);
