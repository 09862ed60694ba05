// Placeholder until the play loop is built.
#include "gameplay/play_loop.h"

// Gives the play variables storage as plain globals and the play functions empty bodies, so a call
// to runGame or loadPlayResources returns at once; handles without a written -1 start as zero.
float playerX, playerY, playerVelX, playerVelY, scrollDriftX, scrollDriftY;
GuardedInt stageNumber, lives, bossLife;
float bossLifeShown = -1.0f;
int32_t scoreShown, flashLevel;
bool clearActorsRequest, playerDown, gameCleared;
int32_t hitCooldown;
int32_t charaSheet = -1, playerCells[13], livesIconCells[3], blockSheet = -1, blockCells[51];
int32_t enemySheet = -1, enemyImages[30], effectSheet = -1, scoreDigitCells[10], popupDigitCells[10];
int32_t sparkleCell = -1, tipSheet = -1, bannerStrips[13], playSounds[10];
void playSoundEffect(int32_t) {}
void runGame() {}
void loadPlayResources() {}
void releasePlayResources() {}
