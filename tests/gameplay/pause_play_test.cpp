// A pause in the middle of play changes nothing about play: ages of actors
// and stage events count play frames only, so a game paused at any moment,
// for any length, goes on frame by frame exactly as it does unpaused (as its
// recording does when played back). A pause that spans the very frame on
// which a stage change falls due must still change the stage.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "actors/actor_system.h"
#include "actors/motion.h"
#include "gameplay/play_loop.h"
#include "gameplay/play_resources.h"
#include "gameplay/play_state.h"
#include "kit/kit.h"
#include "kit/kit_headless.h"
#include "play_fixture.h"
#include "spine/frame_service.h"
#include "spine/guarded_int.h"
#include "spine/input.h"
#include "spine/record_list.h"

namespace {

// Snipers, a gunner, a stalker and a bobber (all age-driven), then a stage
// change at schedule frame 40 whose white flash runs play frames 40-69 and
// which loads stage 3 on the frame its age reaches 30.
const char* const kSchedule =
    "7 1\n"
    "0 L 0 2 e\n"
    "2 H 0 3 e\n"
    "3 M 0 1 e\n"
    "5 O 0 2 e\n"
    "10 L 1 3 e\n"
    "20 e 0 e\n"
    "0 t 3 e\n";

struct Pause {
    int32_t atFrame;  // play frame during which Escape goes down (-1: none)
    int32_t length;   // pause-menu frames before X closes it
};

struct PauseState {
    Pause pause;
    int32_t playFrame = 0;
    int32_t menuFrames = 0;
};

void pauseHook(uint32_t, void* user) {
    auto& s = *static_cast<PauseState*>(user);
    if (frameState.paused) {
        s.menuFrames += 1;
        HeadlessSetKey(KEY_ESCAPE, false);
        HeadlessSetKey(KEY_X, s.menuFrames == s.pause.length);
        return;
    }
    HeadlessSetKey(KEY_X, false);
    HeadlessSetKey(KEY_ESCAPE, s.playFrame == s.pause.atFrame);
}

// One line per play frame: the stage, the flash, the player and every live
// actor's record bytes.
std::string frameTrace() {
    std::string line = std::to_string(guardedGet(play.stageNumber)) + " " + std::to_string(play.flashLevel) + " ";
    uint32_t bits[4];
    std::memcpy(&bits[0], &play.playerX, 4);
    std::memcpy(&bits[1], &play.playerY, 4);
    std::memcpy(&bits[2], &play.playerVelX, 4);
    std::memcpy(&bits[3], &play.playerVelY, 4);
    for (uint32_t b : bits) line += std::to_string(b) + " ";
    for (RecordNode* n = world.actorList->head; n; n = n->next) {
        const auto* bytes = static_cast<const uint8_t*>(n->data) + sizeof(ActorBehaviour);
        uint64_t hash = 1469598103934665603ull;
        for (int32_t i = 0; i < n->size - static_cast<int32_t>(sizeof(ActorBehaviour)); ++i) {
            hash = (hash ^ bytes[i]) * 1099511628211ull;
        }
        line += std::to_string(hash) + ",";
    }
    return line;
}

class PausePlay : public PlayTest {
protected:
    void SetUp() override {
        resetFrameService();
        resetInput();
        PlayTest::SetUp();
        HeadlessSetSkipDrawing(true);
    }
    void TearDown() override {
        HeadlessSetFrameHook(nullptr, nullptr);
        HeadlessSetSkipDrawing(false);
        PlayTest::TearDown();
    }

    std::vector<std::string> playWith(Pause pause, int32_t* menuFrames) {
        releasePlayResources();
        loadPlayResources();
        play.hitCooldown = 0;
        const std::string floor = mapText({"..............", "..s...........", "aaaaaaaaaaaaaa"});
        writeStage(3, mapText({"..............", "....s.........", "aaaaaaaaaaaaaa"}));
        loadFixtureStage(0, floor, kSchedule);
        SeedRandom(7);
        play.gameRandomState = 12345;
        PauseState state{pause};
        HeadlessSetFrameHook(pauseHook, &state);
        std::vector<std::string> trace;
        for (state.playFrame = 0; state.playFrame < 140; ++state.playFrame) {
            if (!runPlayFrame()) break;
            trace.push_back(frameTrace());
        }
        HeadlessSetFrameHook(nullptr, nullptr);
        HeadlessReleaseAllKeys();
        *menuFrames = state.menuFrames;
        return trace;
    }
};

TEST_F(PausePlay, PlayGoesOnInStepWhereverAPauseFalls) {
    int32_t menuFrames = 0;
    const std::vector<std::string> unpaused = playWith({-1, 0}, &menuFrames);
    ASSERT_EQ(unpaused.size(), 140u);
    ASSERT_EQ(unpaused[68].rfind("0 ", 0), 0u) << "the flash must still run on frame 68";
    ASSERT_EQ(unpaused[70].rfind("3 ", 0), 0u) << "stage 3 must be loaded by frame 70";

    const Pause pauses[] = {
        {4, 3},    // snipers and the gunner alive, flash not begun
        {30, 45},  // long, before the flash
        {50, 7},   // during the flash
        {68, 2},   // across the frame on which the stage changes
        {69, 40},
        {71, 5},   // just after the change
    };
    for (const Pause& p : pauses) {
        resetFrameService();
        resetInput();
        const std::vector<std::string> pausedRun = playWith(p, &menuFrames);
        EXPECT_EQ(menuFrames, p.length) << "pause at " << p.atFrame;
        ASSERT_EQ(pausedRun.size(), unpaused.size()) << "pause at " << p.atFrame;
        for (size_t f = 0; f < unpaused.size(); ++f) {
            ASSERT_EQ(pausedRun[f], unpaused[f]) << "pause at " << p.atFrame << " for " << p.length
                                              << " frames: play differs at frame " << f;
        }
    }
}

}  // namespace
