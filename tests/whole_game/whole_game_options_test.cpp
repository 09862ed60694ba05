// The player's own keys and the gentler options change nothing in play: the
// whole-game replay's buttons, pressed live on the keyboard (the default keys
// or keys of the player's own), with reduced flashing and at every game
// speed, play the very same game: the same records, and the same end as the
// line `torvane-tool replay` prints for the replay.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "actors/motion.h"
#include "build_config.h"
#include "gameplay/play_loop.h"
#include "gameplay/play_state.h"
#include "kit/kit.h"
#include "kit/kit_headless.h"
#include "records/protected_file.h"
#include "records/replay.h"
#include "records/scores.h"
#include "spine/frame_service.h"
#include "spine/input.h"
#include "spine/presentation.h"
#include "tests/support/packed_game.h"
#include "tests/support/whole_game_expected.h"

namespace {
namespace fs = std::filesystem;

// The keys of the six game buttons (down, left, right, up, lift, cancel).
using Keys = std::vector<int32_t>;
const Keys kDefaultKeys = {KEY_DOWN, KEY_LEFT, KEY_RIGHT, KEY_UP, KEY_Z, KEY_X};
// S, A, D, W, Space, Q.
const Keys kOwnKeys = {31, 30, 32, 17, 57, 16};

// Presses, before each captured frame, the keys of the buttons the replay
// held on that frame; seeds the game as the replay was seeded.
struct LiveDriver {
    std::vector<ReplayRecord> records;
    int32_t seed = 0;
    Keys keys;
    bool seeded = false;
    size_t next = 0;
    int32_t bits = 0;
    uint32_t lastFrame = 0;
};

void driveHook(uint32_t, void* user) {
    auto& d = *static_cast<LiveDriver*>(user);
    HeadlessReleaseAllKeys();
    if (!input.recording) return;
    if (!d.seeded) {
        // The opening scene draws nothing from the game's generator, so
        // seeding it on the first frame is seeding it at the start.
        play.gameRandomState = static_cast<uint32_t>(d.seed);
        gameRecord.replaySeed = d.seed;
        d.seeded = true;
    }
    // The play is over once cleared: leave the staff roll. A game that went
    // another way (one waiting for a press that never comes) is cut off well
    // after the replay's end, to fail rather than hang.
    if (play.gameCleared || input.replayFrame > d.lastFrame + 2000) frameState.returnToTitle = true;
    while (d.next < d.records.size() && d.records[d.next].frame <= input.replayFrame) d.bits = d.records[d.next++].bits;
    for (int32_t i = 0; i < 6; ++i)
        if (d.bits & (1 << i)) HeadlessSetKey(d.keys[i], true);
}

struct Variant {
    const char* name;
    Keys keys;
    bool reduceFlashing;
    int32_t speed;
};

class WholeGameOptions : public ::testing::TestWithParam<Variant> {
protected:
    void SetUp() override {
        // The data set the whole-game test packed.
        ASSERT_TRUE(linkPackedData(std::getenv("WHOLE_GAME_DATA"))) << "run by ctest, which names the packed data set";
        ASSERT_TRUE(startPackedGame({.measureOnly = true}));
        presentation = PresentationOptions();
    }
    void TearDown() override {
        presentation = PresentationOptions();
        stopPackedGame();
    }
};

std::vector<ReplayRecord> recordsOf(const RecordList* list, uint32_t before) {
    std::vector<ReplayRecord> out;
    for (const RecordNode* node = list ? list->head : nullptr; node; node = node->next) {
        const auto* r = static_cast<const ReplayRecord*>(node->data);
        if (r->frame < before) out.push_back(*r);
    }
    return out;
}

TEST_P(WholeGameOptions, PlaysTheSameGameAsTheReplay) {
    const Variant& v = GetParam();
    const WholeGameExpected e = wholeGameExpected();
    ASSERT_TRUE(e.ok) << e.file;
    LiveDriver driver;
    ASSERT_TRUE(startPlayback(e.replay.c_str(), e.records, false));
    driver.records = recordsOf(input.replayRecords, UINT32_MAX);
    driver.seed = gameRecord.replaySeed;
    endPlayback();
    ASSERT_EQ(driver.records.size(), static_cast<size_t>(e.records));
    driver.keys = v.keys;
    driver.lastFrame = e.frames;

    // The keys, flashing and speed as the options page sets them.
    const int32_t actionButtons[6] = {ActionDown, ActionLeft, ActionRight, ActionUp, ActionLift, ActionCancel};
    for (int32_t i = 0; i < 6; ++i) ASSERT_TRUE(assignKey(actionButtons[i], v.keys[i]));
    presentation.reduceFlashing = v.reduceFlashing;
    presentation.gameSpeed = v.speed;

    HeadlessSetFrameHook(driveHook, &driver);
    const uint32_t clockBefore = timeGetTime();
    const GameOutcome played = playGame();
    const uint32_t elapsed = timeGetTime() - clockBefore;
    HeadlessSetFrameHook(nullptr, nullptr);
    ASSERT_TRUE(input.recording);
    const std::vector<ReplayRecord> recorded = recordsOf(input.replayRecords, played.frames);
    endGame();
    frameState.returnToTitle = false;

    EXPECT_TRUE(driver.seeded);
    EXPECT_TRUE(played.cleared);
    EXPECT_EQ(played.frames, e.frames);
    EXPECT_EQ(played.score, e.score);
    EXPECT_EQ(played.stage, e.stage);
    // The same buttons on the same frames: the same replay.
    std::vector<ReplayRecord> wanted;
    for (const ReplayRecord& r : driver.records)
        if (r.frame < played.frames) wanted.push_back(r);
    ASSERT_EQ(recorded.size(), wanted.size());
    for (size_t i = 0; i < wanted.size(); ++i) {
        EXPECT_EQ(recorded[i].frame, wanted[i].frame) << i;
        EXPECT_EQ(recorded[i].bits, wanted[i].bits) << i;
    }
    // A slower speed only lengthens the wall time between frames (the
    // headless clock is virtual, so every frame takes exactly its interval):
    // 31 ms at full speed, 31 divided by the speed when slower.
    const uint32_t perFrame = static_cast<uint32_t>((3100 + v.speed / 2) / v.speed);
    EXPECT_GE(elapsed, played.frames * perFrame);
    EXPECT_LE(elapsed, (played.frames + 10) * perFrame);
}

INSTANTIATE_TEST_SUITE_P(
    KeysFlashingAndSpeeds, WholeGameOptions,
    ::testing::Values(Variant{"DefaultKeys", kDefaultKeys, false, 100}, Variant{"OwnKeys", kOwnKeys, false, 100},
                      Variant{"ReducedFlashing", kDefaultKeys, true, 100}, Variant{"Speed90", kDefaultKeys, false, 90},
                      Variant{"Speed80", kDefaultKeys, false, 80}, Variant{"Speed70", kDefaultKeys, false, 70},
                      Variant{"Speed60", kOwnKeys, true, 60}),
    [](const ::testing::TestParamInfo<Variant>& info) { return info.param.name; });

}  // namespace
