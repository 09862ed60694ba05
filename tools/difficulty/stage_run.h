// One stage played from its start by a scripted human player on the
// headless kit, until it is cleared, the drifter is lost, or time runs out.
#pragma once

#include <cstdint>

#include "tools/difficulty/human_player.h"

// The stages in the order a game meets them, with their names.
struct StageInfo {
    int32_t number;
    const char* name;
    int32_t frameLimit;  // a guardian not beaten by then counts as not cleared
};
constexpr int32_t kStageCount = 5;
extern const StageInfo kStagesInPlayOrder[kStageCount];

enum class RunEnd { Cleared, Lost, OutOfTime };

struct StageRunResult {
    RunEnd end;
    int32_t frames;  // frames played until the end
    int32_t misses, attempts;
    // The bumps with enemies and guardians, and the last one: frames from it
    // to the end (-1: no bump) and the drifter's speed right after it.
    int32_t bumps;
    int32_t sinceBump;
    float bumpSpeed;
};

// Plays stage `stage` from its start (the play resources are loaded and
// released around it). The seed decides the player's steering and misses,
// and the game's own random numbers (the guardians' choices).
StageRunResult playStageRun(int32_t stage, const HumanSkill& skill, uint64_t seed);
