// The play state of the running game and its play resources' handles.
#include "gameplay/play_state.h"

#include "spine/guarded_int.h"

float playerX, playerY;
float playerVelX, playerVelY;
float scrollDriftX, scrollDriftY;
GuardedInt stageNumber;
GuardedInt lives;
GuardedInt bossLife;
float bossLifeShown = -1.0f;
int32_t scoreShown;
int32_t flashLevel;
bool clearActorsRequest;
bool playerDown;
bool gameCleared;
int32_t hitCooldown;

int32_t charaSheet = -1;
int32_t playerCells[13] = {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1};
int32_t livesIconCells[3] = {-1, -1, -1};
int32_t blockSheet = -1;
int32_t blockCells[51];
int32_t enemySheet = -1;
int32_t enemyImages[30];
int32_t effectSheet = -1;
int32_t scoreDigitCells[10] = {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1};
int32_t popupDigitCells[10] = {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1};
int32_t sparkleCell = -1;
int32_t tipSheet = -1;
int32_t bannerStrips[13] = {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1};
int32_t playSounds[10] = {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1};

namespace {
// The long handle tables start as "no handle" too.
struct NoHandles {
    NoHandles() {
        for (int32_t& h : blockCells) h = -1;
        for (int32_t& h : enemyImages) h = -1;
    }
} noHandles;
}  // namespace
