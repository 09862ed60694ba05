// The scripted human player of tools/difficulty: it acts exactly a reaction
// time after what it sees, its hands miss about as often as its skill says
// (and try again a reaction time later), never change a key faster than a
// hand can, and a stage run repeats exactly from its seed.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "actors/motion.h"
#include "gameplay/block_field.h"
#include "gameplay/play_state.h"
#include "gameplay/view.h"
#include "kit/kit_headless.h"
#include "tools/datagen/datagen.h"
#include "tools/difficulty/human_player.h"
#include "tools/difficulty/stage_run.h"

namespace {

// An open field of empty cells for the player to plan in.
struct OpenField {
    std::vector<uint8_t> cells;
    BlockField field{};
    BlockField* saved;
    OpenField() : cells(40 * 40, '.'), saved(world.blockField) {
        field = {40, 40, cells.data(), 0};
        world.blockField = &field;
    }
    ~OpenField() { world.blockField = saved; }
};

// The view at (1968, 1968) standing still; the drifter at rest in its
// middle, or far to its left from frame `jump` on.
Observation seenAt(uint32_t frame, uint32_t jump) {
    Observation o{};
    o.frame = frame;
    o.viewX = o.viewY = 1968;  // the middle of a cell
    o.playerX = frame >= jump ? 1688 : 1968;
    o.playerY = 1968;
    return o;
}

TEST(HumanPlayer, ActsExactlyOneReactionTimeAfterWhatItSees) {
    OpenField open;
    for (const HumanSkill& base : kSkills) {
        HumanSkill skill = base;
        skill.missChance = 0;
        skill.judgeError = 0;
        HumanPlayer p = makeHumanPlayer(skill, 3);
        const uint32_t jump = 40;
        int64_t firstRight = -1;
        for (uint32_t f = 0; f < 80; ++f) {
            // What humanPlayerFrame does, with a made-up view.
            p.seen.push_back(seenAt(f, jump));
            uint8_t meant = 0;
            if (p.seen.size() > static_cast<size_t>(skill.delay))
                meant = humanDecide(p, p.seen[p.seen.size() - 1 - skill.delay]);
            p.meantKeys.push_back(meant);
            const bool want[3] = {(meant & 1) != 0, (meant & 2) != 0, (meant & 4) != 0};
            handsStep(p.hands, want, f, skill, p.random);
            if (p.hands.held[KeyRight] && firstRight < 0) firstRight = f;
            EXPECT_FALSE(p.hands.held[KeyLeft]) << skill.name << " frame " << f;
        }
        EXPECT_GE(skill.delay, 6);
        EXPECT_LE(skill.delay, 10);
        EXPECT_EQ(firstRight, jump + skill.delay) << skill.name;
    }
}

TEST(HumanPlayer, MissedChangesComeOneReactionTimeLaterAndAsOftenAsTheSkillSays) {
    HumanSkill skill{"test", 8, 0.25f, 0, false};
    HumanHands h{};
    for (int k = 0; k < 3; ++k) h.lastChange[k] = -1000;
    HumanRandom r{42};
    // Press and let go of lift every 100 frames (time for many misses in a
    // row); watch when each change lands.
    int32_t onTime = 0, late = 0, other = 0;
    int64_t wishAt = 0;
    bool want = false;
    for (int64_t f = 0; f < 100 * 2000; ++f) {
        if (f % 100 == 0) {
            want = !want;
            wishAt = f;
        }
        const bool before = h.held[KeyLift];
        const bool keys[3] = {false, false, want};
        handsStep(h, keys, f, skill, r);
        if (h.held[KeyLift] != before) {
            const int64_t after = f - wishAt;
            if (after == 0) onTime += 1;
            else if (after % skill.delay == 0) late += 1;
            else other += 1;
        }
    }
    EXPECT_EQ(other, 0) << "a change came neither at once nor a whole number of reaction times late";
    const double missed = static_cast<double>(h.misses) / h.attempts;
    EXPECT_NEAR(missed, 0.25, 0.03);
    EXPECT_NEAR(static_cast<double>(late) / (onTime + late), 0.25, 0.03);
    EXPECT_EQ(onTime + late, 2000) << "every change was carried out in the end";
}

TEST(HumanPlayer, AHandChangesAKeyNoFasterThanTheMinimumHold) {
    HumanSkill skill{"test", 6, 0, 0, false};
    HumanHands h{};
    for (int k = 0; k < 3; ++k) h.lastChange[k] = -1000;
    HumanRandom r{1};
    int64_t last = -1000;
    for (int64_t f = 0; f < 200; ++f) {
        const bool keys[3] = {f % 2 == 0, false, false};  // a wish that flips every frame
        const bool before = h.held[KeyLeft];
        handsStep(h, keys, f, skill, r);
        if (h.held[KeyLeft] != before) {
            EXPECT_GE(f - last, kMinimumHold) << "frame " << f;
            last = f;
        }
    }
    EXPECT_GT(h.attempts, 0);
}

class HumanPlayerOnAStage : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        const char* s = std::getenv("TORVANE_SOURCE_DIR");
        DatagenPaths paths{std::string(s ? s : ".") + "/data-src", "data/res"};
        ASSERT_EQ(generateStageFiles(paths), 0);
        buildSineTable();
        HeadlessSetSkipDrawing(true);
    }
    static void TearDownTestSuite() { HeadlessSetSkipDrawing(false); }
};

TEST_F(HumanPlayerOnAStage, ARunRepeatsFromItsSeed) {
    const HumanSkill& mid = kSkills[2];
    const StageRunResult a = playStageRun(0, mid, 7);
    const StageRunResult b = playStageRun(0, mid, 7);
    EXPECT_EQ(a.end, b.end);
    EXPECT_EQ(a.frames, b.frames);
    EXPECT_EQ(a.misses, b.misses);
    EXPECT_EQ(a.attempts, b.attempts);
    EXPECT_GT(a.frames, 300) << "the run played";
    EXPECT_GT(a.attempts, 50) << "the player pressed keys";
    // Other seeds play other games.
    bool differs = false;
    for (uint64_t seed = 8; seed < 12 && !differs; ++seed) {
        const StageRunResult c = playStageRun(0, mid, seed);
        differs = c.frames != a.frames || c.attempts != a.attempts;
    }
    EXPECT_TRUE(differs);
}

}  // namespace
