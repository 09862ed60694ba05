// The music player (one looping streamed track with a 66-frame fade-out), the
// curved volume scale, and the shared menu background, pause menu sheet and
// menu sounds.
#pragma once

#include <cstdint>

enum MusicState : int32_t { MusicStopped = 0, MusicPlaying = 1, MusicFadingOut = 2 };

// The music player's track and the shared menu background, pause sheet and sounds.
struct MusicPlayer {
    int32_t musicHandle = -1;
    char musicName[32];
    int32_t musicState;  // a MusicState
    int32_t musicFadeFrame;

    int32_t systemBackImage = -1;
    // The pause menu's sheet and its cells, loaded with the menu sounds so
    // that Escape finds them ready.
    int32_t pauseSheet = -1;
    int32_t pauseHeading = -1, pausePanel = -1, pauseCursor = -1;
    int32_t selectSound = -1;
    int32_t okSound = -1;
    int32_t cancelSound = -1;
};
extern MusicPlayer music;

int32_t levelToVolume(float level);
void setSoundLevelCurved(int32_t handle, float level);

void playMusic(const char* path);
void stopMusic();
// Starts the current track if it is loaded but silent (its start was
// skipped while a replay ran ahead unseen), or opens it if it was only
// named while starts were deferred.
void startMusicIfSilent();
// While deferred (a replay runs ahead unseen and unheard), playMusic only
// names its track, as if playing: opening a streamed track takes a
// millisecond or more, and a seek may pass or put back many. The name is
// what the game and its snapshots see; startMusicIfSilent, once no longer
// deferred, opens it.
void deferMusicStarts(bool defer);
void fadeOutMusic();
void updateMusic();

void loadSystemResources();
// Starts decoding them in the background (PrepareImageFile).
void prepareSystemResources();
void releaseSystemResources();
void playMenuSound(int32_t handle);
