// Loading a stage: its block map, enemy pictures and spawn schedule, and the
// per-stage reset of the player, the view and the boss bar.
#include "gameplay/stage_loader.h"

#include <cstdio>

#include "actors/actor_system.h"
#include "gameplay/block_field.h"
#include "gameplay/play_state.h"
#include "gameplay/preparation.h"
#include "gameplay/stage_files.h"
#include "gameplay/view.h"
#include "kit/kit.h"
#include "spine/guarded_int.h"
#include "spine/record_list.h"

namespace {
void reloadEnemyPictures(int32_t n) {
    for (int32_t& cell : enemyImages) {
        if (cell != -1) DeleteImage(cell, 0);
        cell = -1;
    }
    if (enemySheet != -1) DeleteImage(enemySheet, 0);
    char path[64];
    enemySheetPath(n, path);
    SetTransparentColor(255, 0, 255);
    enemySheet = LoadImageFile(path, 0);
    for (int32_t i = 0; i < 30; ++i) {
        enemyImages[i] = DeriveSubImage((i % 6) * 96 + 2, (i / 6) * 96 + 2, 94, 94, enemySheet);
    }
}
}  // namespace

void enemySheetPath(int32_t n, char path[64]) { std::snprintf(path, 64, "data/res/game/enemy%d.png", n); }
void stageSchedulePath(int32_t n, char path[64]) { std::snprintf(path, 64, "data/res/game/stagee%d.txt", n); }

void loadStage(int32_t n) {
    char path[64];
    std::snprintf(path, sizeof path, "stage %d", n);
    NoteFrameEvent(path);
    std::snprintf(path, sizeof path, "data/res/game/stage%d.txt", n);
    if (blockField) loadBlockField(path, *blockField);

    int32_t col, row;
    if (blockField && findStartCell(*blockField, col, row)) {
        float cx = static_cast<float>(col * 96 + 48);
        float cy = static_cast<float>(row * 96 + 48);
        playerX = scrollX = cx;
        playerY = scrollY = cy;
    }
    scrollDriftX = scrollDriftY = 0.0f;
    playerDown = false;

    reloadEnemyPictures(n);

    if (actorList) clearList(*actorList);

    stageSchedulePath(n, path);
    if (stageSchedule) {
        loadStageSchedule(*stageSchedule, path);
        prepareUpcomingEvents(*stageSchedule);
    }

    viewCentreX = 320.0f;
    viewCentreY = 240.0f;
    cameraTargetX = cameraX = playerX;
    cameraTargetY = cameraY = playerY;
    cameraStep = 0.0f;
    zoom = zoomTarget = 1.0f;
    zoomStep = 0.0f;

    guardedSet(stageNumber, n);
    flashLevel = 0;
    guardedSet(bossLife, -1);
    playerVelX = playerVelY = 0.0f;
}
