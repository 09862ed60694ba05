// The kit's sounds: loading Ogg Vorbis (decoded at load or streamed),
// preparing them ahead, playing, stopping and their levels, and the player's
// music and effects volumes. Part of kit/kit.h.
#pragma once

#include <cstdint>

enum SoundLoadMode : int32_t {
    SoundDecodedAtLoad = 0,
    SoundStreamed = 3,  // decoded while playing
};
int32_t SetSoundLoadMode(int32_t mode);  // a SoundLoadMode
int32_t LoadSoundFile(const char* path, int32_t copies);
// As PrepareImageFile, for a sound that will be loaded SoundDecodedAtLoad.
int32_t PrepareSoundFile(const char* path);
// While set (1), pictures and sounds decoded at load are kept by path, and a
// later load of the same path takes them instead of decoding again (a
// replay played again from its start for a seek); 0 drops what is kept.
int32_t SetDecodedMediaKept(int32_t keep);
// Drops every prepared picture and sound not taken yet.
int32_t ForgetPreparedMedia();
enum SoundPlayType : int32_t {
    PlayAndWait = 0,  // returns once the sound has finished
    PlayOnce = 1,     // once, in the background
    PlayLooping = 3,
};
int32_t StartSound(int32_t handle, int32_t playType, int32_t restart);  // a SoundPlayType
// Which StartSound calls do nothing (and report success): none, the
// one-shot plays of sounds decoded at load (effects), or every start.
enum SoundStartSkip : int32_t { SkipNoSounds = 0, SkipEffectSounds = 1, SkipAllSounds = 2 };
int32_t SetSoundStartsSkipped(int32_t which);  // a SoundStartSkip
int32_t HaltSound(int32_t handle);
int32_t IsSoundPlaying(int32_t handle);  // 1 playing, 0 not, -1 invalid handle
int32_t SetSoundLevel(int32_t volume, int32_t handle);  // 0..10000
int32_t ReleaseSound(int32_t handle, int32_t flags);
// The player's volumes, 0..100 percent: they scale what the mixer puts out
// for streamed sounds (music) and for sounds decoded at load (effects),
// nothing else. Both start at 100.
int32_t SetMixerVolumes(int32_t musicPercent, int32_t effectsPercent);
