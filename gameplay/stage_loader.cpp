// Loading a stage: its block map, enemy pictures and spawn schedule, and the
// per-stage reset of the player, the view and the boss bar.
#include "gameplay/stage_loader.h"

#include <cstdio>
#include <cstring>

#include "actors/actor_system.h"
#include "gameplay/block_field.h"
#include "gameplay/play_state.h"
#include "gameplay/preparation.h"
#include "gameplay/stage_files.h"
#include "gameplay/state_checks.h"
#include "gameplay/view.h"
#include "kit/kit.h"
#include "spine/guarded_int.h"
#include "spine/record_list.h"

namespace {
// Enemy pictures of stages left, kept while keepEnemyPictures is on.
struct EnemyPictures {
    // A stage of -1 marks the slot as free for reloadEnemyPictures to fill.
    int32_t stage = -1;
    int32_t sheet = -1;
    int32_t images[30];
};
bool keepingPictures;
// When all eight slots are taken, reloadEnemyPictures deletes the outgoing pictures instead of
// keeping them.
EnemyPictures keptEnemies[8];
int32_t shownEnemyStage = -1;  // the stage whose pictures playRes holds

// Deletes the cut pictures before the sheet they were cut from and leaves -1 in each handle, so a
// second call on the same handles deletes nothing.
void dropEnemyPictures(int32_t& sheet, int32_t (&images)[30]) {
    for (int32_t& cell : images) {
        if (cell != -1) DeleteImage(cell);
        cell = -1;
    }
    if (sheet != -1) DeleteImage(sheet);
    sheet = -1;
}
}  // namespace

void keepEnemyPictures(bool keep) {
    keepingPictures = keep;
    if (keep) return;
    for (EnemyPictures& k : keptEnemies) {
        dropEnemyPictures(k.sheet, k.images);
        k.stage = -1;
    }
}

// Puts the outgoing pictures away first, then looks for kept ones of stage n, and reads the file
// only when there are none. With keeping on and a slot free, reloading the stage already shown
// therefore stores its pictures and takes them straight back.
void reloadEnemyPictures(int32_t n) {
    EnemyPictures* free = nullptr;
    for (EnemyPictures& k : keptEnemies) {
        if (k.stage == -1 && !free) free = &k;
    }
    if (keepingPictures && free && playRes.enemySheet != -1 && shownEnemyStage >= 0) {
        free->stage = shownEnemyStage;
        free->sheet = playRes.enemySheet;
        std::memcpy(free->images, playRes.enemyImages, sizeof free->images);
        // The slot holds these handles now; blanking them here keeps playRes from naming them as
        // well.
        playRes.enemySheet = -1;
        for (int32_t& cell : playRes.enemyImages) cell = -1;
    } else {
        dropEnemyPictures(playRes.enemySheet, playRes.enemyImages);
    }
    // Set before the search, because the early return for kept pictures must record the new stage
    // too.
    shownEnemyStage = n;
    for (EnemyPictures& k : keptEnemies) {
        if (!keepingPictures || k.stage != n) continue;
        playRes.enemySheet = k.sheet;
        std::memcpy(playRes.enemyImages, k.images, sizeof k.images);
        k.stage = -1;
        k.sheet = -1;
        return;
    }
    char path[64];
    enemySheetPath(n, path);
    SetTransparentColor(255, 0, 255);
    playRes.enemySheet = LoadImageFile(path);
    for (int32_t i = 0; i < 30; ++i) {
        // Six cells to a row at a pitch of 96, each cut 2 in from the cell's corner: i = 8 is
        // column 2, row 1, so its cut starts at (194, 98).
        playRes.enemyImages[i] = DeriveSubImage((i % 6) * 96 + 2, (i / 6) * 96 + 2, 94, 94, playRes.enemySheet);
    }
}

void enemySheetPath(int32_t n, char path[64]) { std::snprintf(path, 64, "data/res/game/enemy%d.png", n); }
void stageSchedulePath(int32_t n, char path[64]) { std::snprintf(path, 64, "data/res/game/stagee%d.txt", n); }

int32_t lastLoadedStage() { return play.stageLoadedLast; }

// The order matters: the map is read before the start cell is sought in it, the player is placed
// before the camera copies that position, and the schedule is loaded before prepareUpcomingEvents
// looks at it.
void loadStage(int32_t n) {
    play.stageLoadedLast = n;
    char path[64];
    std::snprintf(path, sizeof path, "stage %d", n);
    NoteFrameEvent(path);
    noteStageStart();
    std::snprintf(path, sizeof path, "data/res/game/stage%d.txt", n);
    if (world.blockField) loadBlockField(path, *world.blockField);

    int32_t col, row;
    // Without a block field or an 's' in it, the player and the scroll centre keep the position
    // they had.
    if (world.blockField && findStartCell(*world.blockField, col, row)) {
        // The middle of a 96-unit cell: column 3 gives 3 * 96 + 48 = 336.
        float cx = static_cast<float>(col * 96 + 48);
        float cy = static_cast<float>(row * 96 + 48);
        play.playerX = view.scrollX = cx;
        play.playerY = view.scrollY = cy;
    }
    play.scrollDriftX = play.scrollDriftY = 0.0f;
    play.playerDown = false;

    reloadEnemyPictures(n);

    if (world.actorList) clearList(*world.actorList);

    stageSchedulePath(n, path);
    if (world.stageSchedule) {
        loadStageSchedule(*world.stageSchedule, path);
        prepareUpcomingEvents(*world.stageSchedule);
    }

    view.viewCentreX = 320.0f;
    view.viewCentreY = 240.0f;
    // Position and target are set alike with a step of 0, so the camera starts on the player
    // instead of gliding over from the last stage.
    view.cameraTargetX = view.cameraX = play.playerX;
    view.cameraTargetY = view.cameraY = play.playerY;
    view.cameraStep = 0.0f;
    view.zoom = view.zoomTarget = 1.0f;
    view.zoomStep = 0.0f;

    guardedSet(play.stageNumber, n);
    play.flashLevel = 0;
    guardedSet(play.bossLife, -1);
    play.playerVelX = play.playerVelY = 0.0f;
}
