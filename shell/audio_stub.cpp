// Placeholder until the audio control is built.
#include "shell/audio.h"

// Defines the music and sound variables and the audio calls with no playback behind them: the
// calls change nothing, and levelToVolume gives 0 for every level.
int32_t musicHandle = -1;
char musicName[32];
int32_t musicState, musicFadeFrame;
int32_t systemBackImage = -1, selectSound = -1, okSound = -1, cancelSound = -1;
int32_t levelToVolume(float) { return 0; }
void setSoundLevelCurved(int32_t, float) {}
void playMusic(const char*) {}
void stopMusic() {}
void fadeOutMusic() {}
void updateMusic() {}
void loadSystemResources() {}
void releaseSystemResources() {}
void playMenuSound(int32_t) {}
