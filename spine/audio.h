// The music player (one looping streamed track with a 66-frame fade-out), the
// curved volume scale, and the shared menu background and menu sounds.
#pragma once

#include <cstdint>

extern int32_t musicHandle;
extern char musicName[32];
enum MusicState : int32_t { MusicStopped = 0, MusicPlaying = 1, MusicFadingOut = 2 };
extern int32_t musicState;  // a MusicState
extern int32_t musicFadeFrame;

extern int32_t systemBackImage;
extern int32_t selectSound;
extern int32_t okSound;
extern int32_t cancelSound;

int32_t levelToVolume(float level);
void setSoundLevelCurved(int32_t handle, float level);

void playMusic(const char* path);
void stopMusic();
void fadeOutMusic();
void updateMusic();

void loadSystemResources();
// Starts decoding them in the background (PrepareImageFile).
void prepareSystemResources();
void releaseSystemResources();
void playMenuSound(int32_t handle);
