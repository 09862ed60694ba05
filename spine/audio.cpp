// Audio control: the one-track music player with its 66-frame fade-out, the
// curved volume scale, and the shared menu background and menu sounds.
#include "spine/audio.h"

#include <cstring>
#include <initializer_list>

#include "kit/kit.h"

int32_t musicHandle = -1;
char musicName[32];
int32_t musicState;
int32_t musicFadeFrame;

int32_t systemBackImage = -1;
int32_t selectSound = -1;
int32_t okSound = -1;
int32_t cancelSound = -1;

namespace {
constexpr int32_t kFadeFrames = 66;
}

int32_t levelToVolume(float level) {
    float a = 1 - level;
    float b = a * a;
    float c = b * b;
    return static_cast<int32_t>((1.0 - static_cast<double>(c)) * 10000.0);
}

void setSoundLevelCurved(int32_t handle, float level) { SetSoundLevel(levelToVolume(level), handle); }

void stopMusic() {
    musicName[0] = 0;
    if (musicHandle != -1) {
        HaltSound(musicHandle);
        ReleaseSound(musicHandle, 0);
        musicHandle = -1;
    }
    musicFadeFrame = 0;
    musicState = MusicStopped;
}

void playMusic(const char* path) {
    if (!path || std::strcmp(path, musicName) == 0) return;
    stopMusic();
    if (std::strlen(path) >= sizeof musicName) return;  // no such track name fits
    SetSoundLoadMode(SoundStreamed);
    musicHandle = LoadSoundFile(path, 3, -1);
    SetSoundLevel(10000, musicHandle);
    StartSound(musicHandle, PlayLooping, 1);
    musicState = MusicPlaying;
    musicFadeFrame = 0;
    std::strcpy(musicName, path);
}

void fadeOutMusic() {
    if (musicState == MusicFadingOut) return;
    if (musicHandle == -1) {
        musicState = MusicStopped;
        musicFadeFrame = 0;
        musicName[0] = 0;
        return;
    }
    SetSoundLevel(10000, musicHandle);
    musicState = MusicFadingOut;
    musicFadeFrame = 0;
    musicName[0] = 0;
}

void updateMusic() {
    if (musicState != MusicFadingOut) return;
    musicFadeFrame += 1;
    setSoundLevelCurved(musicHandle, static_cast<float>(1 - musicFadeFrame / static_cast<double>(kFadeFrames)));
    if (musicFadeFrame >= kFadeFrames) stopMusic();
}

namespace {
constexpr const char* kSystemBackPath = "data/res/system/back.jpg";
constexpr const char* kSystemSoundPaths[3] = {"data/res/system/seselect.ogg", "data/res/system/seok.ogg",
                                              "data/res/system/secancel.ogg"};
}  // namespace

void prepareSystemResources() {
    PrepareImageFile(kSystemBackPath);
    for (const char* path : kSystemSoundPaths) PrepareSoundFile(path);
}

void loadSystemResources() {
    SetTransparentColor(255, 0, 255);
    systemBackImage = LoadImageFile(kSystemBackPath, 0);
    int32_t* sounds[3] = {&selectSound, &okSound, &cancelSound};
    for (int32_t i = 0; i < 3; ++i) {
        SetSoundLoadMode(SoundDecodedAtLoad);
        *sounds[i] = LoadSoundFile(kSystemSoundPaths[i], 3, -1);
    }
    for (int32_t* sound : sounds) SetSoundLevel(9375, *sound);
}

void releaseSystemResources() {
    DeleteImage(systemBackImage, 0);
    systemBackImage = -1;
    for (int32_t* sound : {&selectSound, &okSound, &cancelSound}) {
        ReleaseSound(*sound, 0);
        *sound = -1;
    }
}

void playMenuSound(int32_t handle) { StartSound(handle, PlayOnce, 1); }
