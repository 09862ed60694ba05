// Snapshots of play: the named state structures copied whole, the lists and
// the block field copied record by record into fixed room, and all of it put
// back. Only the phantom slots need translating: they hold addresses of
// records in world.actorList, which a snapshot keeps as the ordinal of the
// node and the offset in it, and which point into the new nodes once put back.
#include "gameplay/snapshot.h"

#include <cstring>

#include "actors/actor_system.h"
#include "gameplay/backgrounds.h"
#include "gameplay/block_field.h"
#include "gameplay/play_resources.h"
#include "gameplay/stage_files.h"
#include "gameplay/stage_loader.h"
#include "kit/kit.h"
#include "records/scores.h"
#include "spine/audio.h"
#include "spine/input.h"
#include "spine/record_list.h"

namespace {
// takePlaySnapshot gathers the state of play, view, frame, input, score and world into one
// PlaySnapshot, and restorePlaySnapshot writes it back. Both go through the actors first and the
// schedule events second, with shared node and byte positions, so their orders must match.
// Restoring handles pictures and music while the old state can still be compared, and translates
// the phantom slots last, once the actor list is rebuilt. Packing relies on the counts lying in
// the fixed part, ahead of the rooms they measure.
constexpr int32_t kSlotCount = static_cast<int32_t>(sizeof play.phantomSlots / sizeof play.phantomSlots[0]);
// A slot's address as (ordinal + 1) << 20 | offset; 0 for none.
constexpr int32_t kOffsetBits = 20;

// Finds the record whose bytes contain the address. An address 24 bytes into the third record
// becomes 3 << 20 | 24 = 3145752. Ordinals start at 1 so that the start of the first record does
// not encode as 0, which means none. A record that fits a snapshot has at most 49152 bytes, so its
// offsets stay within 20 bits.
uintptr_t encodeSlot(uintptr_t address) {
    if (!address || !world.actorList) return 0;
    uintptr_t ordinal = 1;
    for (const RecordNode* node = world.actorList->head; node; node = node->next, ++ordinal) {
        const auto data = reinterpret_cast<uintptr_t>(node->data);
        if (address >= data && address < data + static_cast<uintptr_t>(node->size))
            return ordinal << kOffsetBits | (address - data);
    }
    return 0;  // a phantom no longer in the list: it reads as none, as it did
}

// The reverse of encodeSlot: 3145752 splits into ordinal 3 and offset 24, and the countdown
// reaches zero at the third node. A list shorter than the ordinal gives 0.
uintptr_t decodeSlot(uintptr_t code) {
    if (!code || !world.actorList) return 0;
    uintptr_t ordinal = code >> kOffsetBits;
    const uintptr_t offset = code & ((uintptr_t{1} << kOffsetBits) - 1);
    for (const RecordNode* node = world.actorList->head; node; node = node->next) {
        if (--ordinal == 0) return reinterpret_cast<uintptr_t>(node->data) + offset;
    }
    return 0;
}

// Appends the list's records to the snapshot's room; false when full.
bool copyList(const RecordList* list, PlaySnapshot& s, int32_t& node, int32_t& used, int32_t& count) {
    // count belongs to this list alone, while node and used run on from the list before. A null
    // list counts 0 and succeeds.
    count = 0;
    for (const RecordNode* n = list ? list->head : nullptr; n; n = n->next) {
        // Checked before anything is written. Comparing the size with the room left, instead of
        // adding it to used, cannot overflow.
        if (node >= kSnapshotNodes || n->size < 0 || n->size > kSnapshotNodeBytes - used) return false;
        s.nodeSize[node++] = n->size;
        std::memcpy(s.nodeBytes + used, n->data, static_cast<size_t>(n->size));
        used += n->size;
        count += 1;
    }
    return true;
}

// Reads sizes and bytes from the running positions copyList wrote them at: after 3 actors, the
// events begin at nodeSize[3].
void refillList(RecordList& list, const PlaySnapshot& s, int32_t& node, int32_t& used, int32_t count) {
    clearList(list);
    for (int32_t i = 0; i < count; ++i) {
        appendRecord(list, s.nodeSize[node], s.nodeBytes + used);
        used += s.nodeSize[node++];
    }
}
// The packed pieces: the fixed part (everything before the rooms), then the
// used part of each room.
struct PackedPieces {
    size_t fixed, cells, sizes, bytes;
};

// Measured up to fieldCells, padding included. A field added to PlaySnapshot after that member
// would not be packed with the fixed part.
size_t fixedPart(const PlaySnapshot& s) {
    return static_cast<size_t>(reinterpret_cast<const uint8_t*>(s.fieldCells) - reinterpret_cast<const uint8_t*>(&s));
}

// Sizes in bytes, taken from the snapshot's own counts, so it needs a snapshot that was taken
// successfully. A 40 by 12 field gives 480 bytes of cells; 3 actors and 2 events give 20 bytes of
// sizes.
PackedPieces packedPieces(const PlaySnapshot& s) {
    return {fixedPart(s), static_cast<size_t>(s.fieldWidth) * static_cast<size_t>(s.fieldHeight),
            (static_cast<size_t>(s.actorCount) + static_cast<size_t>(s.eventCount)) * sizeof(int32_t),
            static_cast<size_t>(s.nodeBytesUsed)};
}
}  // namespace

size_t packedPlaySnapshotSize(const PlaySnapshot& s) {
    const PackedPieces p = packedPieces(s);
    return p.fixed + p.cells + p.sizes + p.bytes;
}

void packPlaySnapshot(const PlaySnapshot& s, uint8_t* out) {
    const PackedPieces p = packedPieces(s);
    std::memcpy(out, &s, p.fixed);
    std::memcpy(out + p.fixed, s.fieldCells, p.cells);
    std::memcpy(out + p.fixed + p.cells, s.nodeSize, p.sizes);
    std::memcpy(out + p.fixed + p.cells + p.sizes, s.nodeBytes, p.bytes);
}

void unpackPlaySnapshot(const uint8_t* packed, PlaySnapshot& s) {
    const size_t fixed = fixedPart(s);  // (the counts in s are not read before they are unpacked)
    std::memcpy(static_cast<void*>(&s), packed, fixed);
    const PackedPieces p = packedPieces(s);  // the counts just unpacked
    std::memcpy(s.fieldCells, packed + fixed, p.cells);
    std::memcpy(s.nodeSize, packed + fixed + p.cells, p.sizes);
    std::memcpy(s.nodeBytes, packed + fixed + p.cells + p.sizes, p.bytes);
}

bool takePlaySnapshot(PlaySnapshot& s) {
    if (!world.actorList || !world.blockField || !world.stageSchedule) return false;
    s.play = play;
    // Encodes the copy; the running game's slots keep their addresses.
    for (uintptr_t& slot : s.play.phantomSlots) slot = encodeSlot(slot);
    s.view = view;
    s.frameCounter = frameState.frameCounter;
    s.playFrameCounter = frameState.playFrameCounter;
    s.blendMode = frameState.blendMode;
    s.transition = keepTransition();
    std::memcpy(s.buttonState, input.buttonState, sizeof s.buttonState);
    s.replayFrame = input.replayFrame;
    s.lastReplayBits = input.lastReplayBits;
    s.replayRecordsRead = 0;
    if (input.replayRecords) {
        // The cursor is kept as a count of the nodes before it: 4 when it stands on the fifth
        // record. A null cursor counts the whole list.
        for (const RecordNode* n = input.replayRecords->head; n && n != input.replayRecords->cursor; n = n->next)
            s.replayRecordsRead += 1;
    }
    s.score = scores.currentEntry.score;
    std::memcpy(s.musicName, music.musicName, sizeof s.musicName);

    const BlockField& field = *world.blockField;
    // Multiplied in 64 bits, so a large field cannot wrap round and pass the check below.
    const int64_t cells = field.cells ? int64_t{field.width} * field.height : 0;
    if (cells > kSnapshotFieldCells) return false;
    // Without cells the size is stored as 0 by 0, so that packing and restoring find nothing to
    // copy.
    s.fieldWidth = field.cells ? field.width : 0;
    s.fieldHeight = field.cells ? field.height : 0;
    s.fieldReserved = field.reserved;
    if (cells > 0) std::memcpy(s.fieldCells, field.cells, static_cast<size_t>(cells));

    s.dispatcher = world.stageSchedule->dispatcher;
    s.scheduleFrame = world.stageSchedule->scheduleFrame;
    s.scheduleForward = world.stageSchedule->events ? world.stageSchedule->events->forward : true;
    s.actorsForward = world.actorList->forward;
    int32_t node = 0, used = 0;
    // If the actors do not fit, the events are not tried and eventCount keeps its old value.
    const bool fits = copyList(world.actorList, s, node, used, s.actorCount) &&
                      copyList(world.stageSchedule->events, s, node, used, s.eventCount);
    s.nodeBytesUsed = used;
    return fits;
}

void restorePlaySnapshot(const PlaySnapshot& s) {
    if (!world.actorList || !world.blockField || !world.stageSchedule) return;
    // What is only drawn or heard, first: the stage's pictures, the
    // backgrounds, the music.
    if (s.play.stageLoadedLast != play.stageLoadedLast && s.play.stageLoadedLast >= 0)
        reloadEnemyPictures(s.play.stageLoadedLast);
    showBackgrounds(s.view.currentBackground, s.view.incomingBackground, s.view.fadeFrame);
    // showBackgrounds has set up the running game's own background handles. They are set aside
    // because copying s.view would replace them with handles from the time of the snapshot.
    const Background current = view.currentBackground, incoming = view.incomingBackground;
    // A track that is already playing is left to run on instead of starting over.
    if (std::strncmp(music.musicName, s.musicName, sizeof s.musicName) != 0) {
        if (s.musicName[0]) playMusic(s.musicName);
        else stopMusic();
    }
    if (playRes.playSounds[SoundLift] != -1 && IsSoundPlaying(playRes.playSounds[SoundLift]) == 1)
        HaltSound(playRes.playSounds[SoundLift]);

    // Comes after the stage comparison above, which needs the old stageLoadedLast. Until the end
    // of this method the phantom slots hold codes, not addresses.
    play = s.play;
    view = s.view;
    view.currentBackground = current;
    view.incomingBackground = incoming;
    frameState.frameCounter = s.frameCounter;
    frameState.playFrameCounter = s.playFrameCounter;
    frameState.blendMode = s.blendMode;
    restoreTransition(s.transition);
    std::memcpy(input.buttonState, s.buttonState, sizeof s.buttonState);
    input.replayFrame = s.replayFrame;
    input.lastReplayBits = s.lastReplayBits;
    if (input.replayRecords) {
        RecordNode* cursor = input.replayRecords->head;
        // Stepping a count of 4 from the head lands on the fifth record; a count equal to the
        // list's length leaves the cursor null, at the end.
        for (int32_t i = 0; i < s.replayRecordsRead && cursor; ++i) cursor = cursor->next;
        input.replayRecords->cursor = cursor;
    }
    scores.currentEntry.score = s.score;

    BlockField& field = *world.blockField;
    const size_t cells = static_cast<size_t>(s.fieldWidth) * static_cast<size_t>(s.fieldHeight);
    // The buffer is kept when the cell count matches, even if the shape differs: 40 by 12 and 20
    // by 24 both need 480 bytes.
    if (field.cells && static_cast<size_t>(field.width) * static_cast<size_t>(field.height) != cells) {
        KitFree(field.cells);
        field.cells = nullptr;
    }
    if (cells > 0 && !field.cells) field.cells = static_cast<uint8_t*>(KitAlloc(cells));
    if (cells > 0) std::memcpy(field.cells, s.fieldCells, cells);
    field.width = s.fieldWidth;
    field.height = s.fieldHeight;
    field.reserved = s.fieldReserved;

    StageSchedule& schedule = *world.stageSchedule;
    if (!schedule.events) schedule.events = newRecordList();
    schedule.dispatcher = s.dispatcher;
    schedule.scheduleFrame = s.scheduleFrame;
    int32_t node = 0, used = 0;
    refillList(*world.actorList, s, node, used, s.actorCount);
    refillList(*schedule.events, s, node, used, s.eventCount);
    world.actorList->forward = s.actorsForward;
    // The old nodes were cleared by the refill, so a cursor kept from before would point at a
    // record no longer there.
    world.actorList->cursor = nullptr;
    schedule.events->forward = s.scheduleForward;
    schedule.events->cursor = nullptr;
    // Needs the refilled list: records went back in their old order, so each ordinal finds the
    // matching new node.
    for (uintptr_t& slot : play.phantomSlots) slot = decodeSlot(slot);
}
