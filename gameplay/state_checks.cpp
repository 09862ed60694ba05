// The state checks of a watched game and the data-set digest. The play
// state is hashed field by field in a fixed order, integers as 4-byte
// little-endian values and floats by their bits, so every build of the
// game computes the same digest.
#include "gameplay/state_checks.h"

#include <cstdio>
#include <cstring>

#include "actors/actor_system.h"
#include "actors/motion.h"
#include "gameplay/play_state.h"
#include "gameplay/view.h"
#include "kit/kit.h"
#include "records/scores.h"
#include "spine/sha256.h"
#include "spine/frame_service.h"
#include "spine/guarded_int.h"
#include "spine/input.h"

namespace {
// Who is watching and what the watched game has come to. A null sink means nobody, and
// afterPlayFrame then returns at once. Assigning a fresh Watch clears the results along with the
// settings.
struct Watch {
    StateCheckSink sink = nullptr;
    void* user = nullptr;
    uint32_t stopAt = 0;
    bool live = false;  // a game played live: watched, never stopped
    bool stoppedAtLimit = false;
    uint32_t replayFramesRead = 0;
};
Watch watch;

// Collects the state as bytes for hashing. The writers don't check the room left: takeCheck fills
// 119 of the 160 bytes, so adding fields past that needs a larger array.
struct StateBytes {
    uint8_t bytes[160];
    size_t used = 0;
    void u32(uint32_t v) {
        // Lowest byte first whatever the machine's own order: 0x0102 is stored as 02 01 00 00.
        for (int i = 0; i < 4; ++i) bytes[used++] = static_cast<uint8_t>(v >> (8 * i));
    }
    void i32(int32_t v) { u32(static_cast<uint32_t>(v)); }
    void f32(float v) {
        // The bits are hashed, not the value, so 0.0 and -0.0 give different digests.
        uint32_t bits;
        std::memcpy(&bits, &v, 4);
        u32(bits);
    }
    void flag(bool v) { bytes[used++] = v ? 1 : 0; }
};

// The choice, order and width of the fields all shape the digest: adding, dropping or moving one
// makes every check differ from those recorded before.
StateCheck takeCheck(uint32_t frame) {
    StateBytes s;
    const int32_t stage = guardedGet(play.stageNumber);
    s.u32(frame);
    s.i32(stage);
    s.i32(guardedGet(play.lives));
    s.i32(guardedGet(play.bossLife));
    s.i32(guardedGet(score));
    s.u32(play.gameRandomState);
    s.f32(play.playerX);
    s.f32(play.playerY);
    s.f32(play.playerVelX);
    s.f32(play.playerVelY);
    s.f32(play.scrollDriftX);
    s.f32(play.scrollDriftY);
    s.f32(play.bossLifeShown);
    s.i32(play.scoreShown);
    s.i32(play.flashLevel);
    s.flag(play.clearActorsRequest);
    s.flag(play.playerDown);
    s.flag(play.gameCleared);
    s.i32(play.hitCooldown);
    s.f32(view.scrollX);
    s.f32(view.scrollY);
    s.f32(view.cameraTargetX);
    s.f32(view.cameraTargetY);
    s.f32(view.cameraX);
    s.f32(view.cameraY);
    s.f32(view.cameraStep);
    s.f32(view.zoom);
    s.f32(view.zoomTarget);
    s.f32(view.zoomStep);
    s.f32(view.viewCentreX);
    s.f32(view.viewCentreY);
    // Only the number of actors goes in, not their own state; a missing list counts as 0.
    s.i32(world.actorList ? world.actorList->count : 0);
    uint8_t digest[32];
    sha256Of(s.bytes, s.used, digest);
    StateCheck check{frame, stage, {}};
    std::memcpy(check.digest, digest, sizeof check.digest);
    return check;
}

// One member for the data-set digest: its name, then its length and bytes
// (4-byte little-endian length), or the length 0xFFFFFFFF when it is missing.
bool addMember(Sha256& hash, const char* path) {
    // The name's length goes in ahead of the name, so the end of one member and the start of the
    // next can't be read two ways.
    const uint32_t nameLength = static_cast<uint32_t>(std::strlen(path));
    uint8_t le[4];
    auto putLe = [&](uint32_t v) {
        for (int i = 0; i < 4; ++i) le[i] = static_cast<uint8_t>(v >> (8 * i));
        sha256Add(hash, le, 4);
    };
    putLe(nameLength);
    sha256Add(hash, path, nameLength);
    const int32_t stream = OpenStream(path);
    if (!stream) {
        putLe(0xFFFFFFFFu);
        return false;
    }
    const int64_t size = StreamSize(stream);
    // A negative size is hashed as length 0 and the loop below doesn't run; the member still
    // counts as found.
    putLe(static_cast<uint32_t>(size < 0 ? 0 : size));
    uint8_t chunk[4096];
    int64_t left = size;
    while (left > 0) {
        const int32_t got = ReadStream(chunk, static_cast<int32_t>(left < 4096 ? left : 4096), stream);
        if (got <= 0) break;
        sha256Add(hash, chunk, static_cast<size_t>(got));
        left -= got;
    }
    CloseStream(stream);
    return true;
}
}  // namespace

bool playDataDigest(uint8_t digest[32]) {
    Sha256 hash;
    sha256Begin(hash);
    bool any = addMember(hash, "data/res/game/blocktable.txt");
    // The |= runs addMember even when any is already true; a short-circuiting || would leave later
    // members out of the hash.
    any |= addMember(hash, "data/res/game/nv0.txt");
    // Stages 0 to 4 add a map and a schedule each, which makes 12 members with the two above, in
    // this fixed order.
    for (int32_t n = 0; n < 5; ++n) {
        char path[64];
        std::snprintf(path, sizeof path, "data/res/game/stage%d.txt", n);
        any |= addMember(hash, path);
        std::snprintf(path, sizeof path, "data/res/game/stagee%d.txt", n);
        any |= addMember(hash, path);
    }
    sha256End(hash, digest);
    return any;
}

void watchPlayState(StateCheckSink sink, void* user, uint32_t stopAt) {
    watch = Watch{};
    // While nobody watches, afterPlayFrame returns before clearing this flag, so one left over
    // from an unwatched game is dropped here.
    play.stageStartToCheck = false;
    watch.sink = sink;
    watch.user = user;
    watch.stopAt = stopAt;
}

void stopWatchingPlayState() {
    // This also resets playStoppedAtLimit and replayFramesReadInPlay, so their answers must be
    // fetched before watching is stopped.
    watch = Watch{};
    play.stageStartToCheck = false;
}

void watchLiveGame(StateCheckSink sink, void* user) {
    watch = Watch{};
    watch.sink = sink;
    watch.user = user;
    watch.live = true;
}

bool playStoppedAtLimit() { return watch.stoppedAtLimit; }
uint32_t replayFramesReadInPlay() { return watch.replayFramesRead; }

void beginStateChecks(uint32_t firstFrame) {
    play.firstPlayFrame = firstFrame;
    watch.stoppedAtLimit = false;
}

void noteStageStart() { play.stageStartToCheck = true; }

// Hands out the check before deciding whether to stop, so the frame that ends the game can still
// deliver one.
void afterPlayFrame(bool going) {
    if (!watch.sink) return;
    watch.replayFramesRead = input.replayFrame;
    const uint32_t frame = frameState.playFrameCounter - play.firstPlayFrame;
    // Frame 0 is a multiple of 256 too, so it gets a check. A stage start at frame 300 adds one
    // there, and the next regular one stays at 512.
    if (play.stageStartToCheck || frame % kStateCheckInterval == 0) {
        play.stageStartToCheck = false;
        watch.sink(takeCheck(frame), watch.user);
    }
    if (frameState.stopPlayback || watch.live) return;
    // A game that ends by itself exactly at stopAt takes this branch and so doesn't count as
    // stopped at the limit.
    if (!going) {
        // A watched game needs nothing after its play: the staff roll is skipped.
        frameState.stopPlayback = true;
    } else if (watch.stopAt != 0 && frame >= watch.stopAt) {
        frameState.stopPlayback = true;
        watch.stoppedAtLimit = true;
    }
}
