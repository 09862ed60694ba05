// One stage played by a scripted human player: see stage_run.h.
#include "tools/difficulty/stage_run.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "actors/motion.h"
#include "gameplay/play_loop.h"
#include "gameplay/play_resources.h"
#include "gameplay/play_state.h"
#include "gameplay/stage_loader.h"
#include "gameplay/view.h"
#include "kit/kit_headless.h"
#include "spine/frame_service.h"
#include "spine/guarded_int.h"
#include "spine/input.h"

// The normal stages end by their own schedule (the limit only stops a run
// that went wrong); the guardians get four minutes.
const StageInfo kStagesInPlayOrder[kStageCount] = {
    {0, "Windy Meadow", 6000},
    {3, "Guardian", 7742},
    {1, "Sunken Ruins", 5000},
    {2, "Crystal Caves", 5000},
    {4, "The Phantom", 7742},
};

// Each pass lets the scripted player set its input, runs one game frame, then reads the outcome
// from the global play state. Both early ends break out of the loop, so every run reaches the
// shared totals and the release below.
StageRunResult playStageRun(int32_t stage, const HumanSkill& skill, uint64_t seed) {
    // Stands for a stage number that is not in the table.
    int32_t limit = 6000;
    for (const StageInfo& s : kStagesInPlayOrder) {
        if (s.number == stage) limit = s.frameLimit;
    }
    resetFrameService();
    resetInput();
    HeadlessReleaseAllKeys();
    // A 2 left over from an earlier run could otherwise count as a bump on the first frame.
    play.hitCooldown = 0;
    loadPlayResources();
    // Only the low 32 bits survive the cast: seed 0 gives 12345, seed 1 gives 2654448106.
    play.gameRandomState = static_cast<uint32_t>(seed * 2654435761u + 12345u);
    loadStage(stage);
    HumanPlayer player = makeHumanPlayer(skill, seed);
    // This result stands if the loop runs out, with frames equal to the limit.
    StageRunResult result{RunEnd::OutOfTime, limit, 0, 0, 0, -1, 0};
    int32_t bumps = 0, lastBump = -1;
    float bumpSpeed = 0;
    for (int32_t f = 0; f < limit; ++f) {
        humanPlayerFrame(player);
        const bool going = runPlayFrame();
        if (play.hitCooldown == 2) {  // a bump this frame (it sets the cooldown to 2)
            bumps += 1;
            lastBump = f;
            bumpSpeed = std::hypot(play.playerVelX, play.playerVelY);
        }
        // Tested before the clear, so a frame that meets both conditions counts as lost.
        if (play.playerDown) {
            // Where and how, for whoever tunes the stages.
            if (std::getenv("DIFFICULTY_TRACE"))
                std::fprintf(stderr,
                             "stage %d skill %s seed %llu: lost at frame %d at (%.0f, %.0f) moving (%.1f, %.1f), "
                             "view (%.0f, %.0f); last bump %d frames before, leaving at %.1f\n",
                             stage, skill.name, static_cast<unsigned long long>(seed), f, play.playerX, play.playerY,
                             play.playerVelX, play.playerVelY, view.scrollX, view.scrollY,
                             lastBump < 0 ? -1 : f - lastBump, bumpSpeed);
            result = {RunEnd::Lost, f + 1, 0, 0, 0, -1, 0};
            break;
        }
        if (!going || play.gameCleared || guardedGet(play.stageNumber) != stage) {
            result = {RunEnd::Cleared, f + 1, 0, 0, 0, -1, 0};
            break;
        }
    }
    result.bumps = bumps;
    // The last frame's index is frames - 1: an end at f = 99 gives frames = 100, and a bump at 90
    // gives 9. A bump on the final frame gives 0.
    result.sinceBump = lastBump < 0 ? -1 : result.frames - 1 - lastBump;
    result.bumpSpeed = bumpSpeed;
    result.misses = player.hands.misses;
    result.attempts = player.hands.attempts;
    releasePlayResources();
    HeadlessReleaseAllKeys();
    return result;
}
