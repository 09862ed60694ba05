// Preparing what play loads, ahead of the frame that loads it: the kit
// decodes the pictures and sounds in the background, and the frame that
// loads them finds them ready. Nothing here changes what is played or when.
#pragma once

#include <cstdint>

struct StageSchedule;

// What starting a game loads: the play pictures and sounds, the opening
// scene's sheet and stage 0's opening (see prepareStageOpening).
void prepareGameOpening();
// What stage n loads at once: its enemy sheet and the backgrounds its
// schedule sets in its first frames.
void prepareStageOpening(int32_t n);
// The backgrounds of the schedule's events due within the next two seconds.
void prepareUpcomingEvents(const StageSchedule& schedule);
