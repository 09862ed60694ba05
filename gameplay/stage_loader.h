// Loading a stage: its block map, enemy pictures and spawn schedule, and the
// per-stage reset of the player, the view and the boss bar.
#pragma once

#include <cstdint>

// Loads stage n ("data/res/game/stage<n>.txt" and "stagee<n>.txt").
void loadStage(int32_t n);
// The stage the last loadStage loaded (-1 before any): a plain copy that
// costs nothing to read.
int32_t lastLoadedStage();
// Loads stage n's enemy pictures in place of the ones loaded (a stage load
// does it; so does putting back a snapshot taken in another stage).
void reloadEnemyPictures(int32_t n);
// While on, the enemy pictures of a stage left are kept and taken again when
// a snapshot puts play back in that stage (the replay viewer); off drops them.
void keepEnemyPictures(bool keep);
// The files of stage n's enemy sheet and spawn schedule.
void enemySheetPath(int32_t n, char path[64]);
void stageSchedulePath(int32_t n, char path[64]);
