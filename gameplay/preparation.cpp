// Preparing what play loads, ahead of the frame that loads it. A game start
// is prepared from the title, a stage's background changes two seconds
// before they fall due, and the next stage's enemy sheet and opening
// backgrounds when the flash that leads to it begins.
#include "gameplay/preparation.h"

#include <cstring>

#include "gameplay/backgrounds.h"
#include "gameplay/play_resources.h"
#include "gameplay/stage_files.h"
#include "gameplay/stage_loader.h"
#include "kit/kit.h"
#include "spine/record_list.h"
#include "story/novel.h"

namespace {
// Two seconds: ample for the worker, short enough that little waits.
constexpr uint32_t kLookAheadFrames = 64;

void prepareBackground(int32_t n) {
    char a[64], b[64];
    if (!backgroundPaths(n, a, b)) return;
    PrepareImageFile(a);
    PrepareImageFile(b);
}

// The backgrounds of the events due up to frame `until`.
void prepareEventsUntil(const StageSchedule& schedule, uint32_t until) {
    if (!schedule.events) return;
    for (const RecordNode* node = schedule.events->head; node; node = node->next) {
        StageEvent event;
        std::memcpy(&event, node->data, static_cast<size_t>(node->size));
        if (event.frame > until) break;
        if (event.code == 'b' && event.paramCount > 0) prepareBackground(event.params[0]);
    }
}
}  // namespace

void prepareGameOpening() {
    preparePlayResources();
    prepareNovelScene();
    prepareStageOpening(0);
}

void prepareStageOpening(int32_t n) {
    if (n < 0) return;
    char path[64];
    enemySheetPath(n, path);
    PrepareImageFile(path);
    stageSchedulePath(n, path);
    StageSchedule opening{};
    loadStageSchedule(opening, path);
    prepareEventsUntil(opening, kLookAheadFrames);
    deleteRecordList(opening.events);
}

void prepareUpcomingEvents(const StageSchedule& schedule) {
    prepareEventsUntil(schedule, schedule.scheduleFrame + kLookAheadFrames);
}
