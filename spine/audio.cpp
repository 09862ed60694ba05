// Audio control: the one-track music player with its 66-frame fade-out, the
// curved volume scale, and the shared menu background and menu sounds.
#include "spine/audio.h"

#include <cstring>
#include <initializer_list>

#include "kit/kit.h"

// Plays one looping music track at a time, kept with its state in music, and loads the shared menu
// images and sounds. A track runs from playMusic to fadeOutMusic, after which updateMusic has to
// be called once a frame until it reaches stopMusic. While starts are deferred a track is only a
// name without a handle, and startMusicIfSilent opens it later.
MusicPlayer music;

namespace {
constexpr int32_t kFadeFrames = 66;
// Track starts deferred (deferMusicStarts), and a track named but not yet
// opened because of it.
bool deferring;
// While this is true, musicState is MusicPlaying although musicHandle is still -1.
bool trackDeferred;

void openTrack(const char* path) {
    SetSoundLoadMode(SoundStreamed);
    music.musicHandle = LoadSoundFile(path, 3);
    SetSoundLevel(10000, music.musicHandle);
    StartSound(music.musicHandle, PlayLooping, 1);
}
}  // namespace

// Maps a level from 0 to 1 to a volume from 0 to 10000 that drops slowly at first: level 0.5 gives
// 1 - 0.5^4 = 0.9375, so 9375.
int32_t levelToVolume(float level) {
    float a = 1 - level;
    float b = a * a;
    float c = b * b;
    return static_cast<int32_t>((1.0 - static_cast<double>(c)) * 10000.0);
}

void setSoundLevelCurved(int32_t handle, float level) { SetSoundLevel(levelToVolume(level), handle); }

void stopMusic() {
    music.musicName[0] = 0;
    // Left set, this would make startMusicIfSilent open a second stream over a track that
    // playMusic opens directly next.
    trackDeferred = false;
    if (music.musicHandle != -1) {
        HaltSound(music.musicHandle);
        ReleaseSound(music.musicHandle);
        music.musicHandle = -1;
    }
    music.musicFadeFrame = 0;
    music.musicState = MusicStopped;
}

void playMusic(const char* path) {
    // The same track again: nothing, unless it was only named while starts
    // were deferred and they no longer are.
    if (!path || (std::strcmp(path, music.musicName) == 0 && (!trackDeferred || deferring))) return;
    // Ends the old track at once, even in mid-fade, so that its handle is released before
    // openTrack overwrites it.
    stopMusic();
    // The name needs room for its end mark, so 31 characters is the longest. A longer path leaves
    // silence, as the old track has already stopped.
    if (std::strlen(path) >= sizeof music.musicName) return;  // no such track name fits
    if (deferring) trackDeferred = true;
    else openTrack(path);
    music.musicState = MusicPlaying;
    music.musicFadeFrame = 0;
    std::strcpy(music.musicName, path);
}

void deferMusicStarts(bool defer) { deferring = defer; }

void startMusicIfSilent() {
    if (music.musicState != MusicPlaying) return;
    if (trackDeferred) {
        if (deferring) return;
        trackDeferred = false;
        openTrack(music.musicName);
        return;
    }
    if (music.musicHandle == -1) return;
    if (IsSoundPlaying(music.musicHandle) != 1) StartSound(music.musicHandle, PlayLooping, 1);
}

void fadeOutMusic() {
    if (music.musicState == MusicFadingOut) return;
    trackDeferred = false;
    if (music.musicHandle == -1) {
        music.musicState = MusicStopped;
        music.musicFadeFrame = 0;
        music.musicName[0] = 0;
        return;
    }
    SetSoundLevel(10000, music.musicHandle);
    music.musicState = MusicFadingOut;
    music.musicFadeFrame = 0;
    // The name goes when the fade begins, so asking for the same track during the fade starts it
    // afresh instead of counting as already playing.
    music.musicName[0] = 0;
}

void updateMusic() {
    if (music.musicState != MusicFadingOut) return;
    music.musicFadeFrame += 1;
    // The level falls by 1/66 a frame: frame 33 gives level 0.5 and volume 9375, frame 66 gives 0,
    // and there stopMusic releases the track.
    setSoundLevelCurved(music.musicHandle,
                        static_cast<float>(1 - music.musicFadeFrame / static_cast<double>(kFadeFrames)));
    if (music.musicFadeFrame >= kFadeFrames) stopMusic();
}

namespace {
constexpr const char* kSystemBackPath = "data/res/system/back.jpg";
constexpr const char* kPauseSheetPath = "data/res/pause/pause.png";
constexpr const char* kSystemSoundPaths[3] = {"data/res/system/seselect.ogg", "data/res/system/seok.ogg",
                                              "data/res/system/secancel.ogg"};
}  // namespace

void prepareSystemResources() {
    PrepareImageFile(kSystemBackPath);
    PrepareImageFile(kPauseSheetPath);
    for (const char* path : kSystemSoundPaths) PrepareSoundFile(path);
}

void loadSystemResources() {
    SetTransparentColor(255, 0, 255);
    music.systemBackImage = LoadImageFile(kSystemBackPath);
    music.pauseSheet = LoadImageFile(kPauseSheetPath);
    music.pauseHeading = DeriveSubImage(0, 0, 389, 57, music.pauseSheet);
    music.pausePanel = DeriveSubImage(0, 60, 230, 160, music.pauseSheet);
    music.pauseCursor = DeriveSubImage(0, 240, 30, 33, music.pauseSheet);
    int32_t* sounds[3] = {&music.selectSound, &music.okSound, &music.cancelSound};
    for (int32_t i = 0; i < 3; ++i) {
        SetSoundLoadMode(SoundDecodedAtLoad);
        *sounds[i] = LoadSoundFile(kSystemSoundPaths[i], 3);
    }
    // 9375 is what levelToVolume gives for level 0.5.
    for (int32_t* sound : sounds) SetSoundLevel(9375, *sound);
}

// The pause cells are deleted before the sheet they were cut from, and each handle goes back to -1
// to mark it as not loaded.
void releaseSystemResources() {
    for (int32_t* image : {&music.pauseCursor, &music.pausePanel, &music.pauseHeading, &music.pauseSheet,
                           &music.systemBackImage}) {
        DeleteImage(*image);
        *image = -1;
    }
    for (int32_t* sound : {&music.selectSound, &music.okSound, &music.cancelSound}) {
        ReleaseSound(*sound);
        *sound = -1;
    }
}

void playMenuSound(int32_t handle) { StartSound(handle, PlayOnce, 1); }
