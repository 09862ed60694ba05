// The kit's sounds: loading Ogg Vorbis (decoded at load or streamed),
// preparing them ahead, playing, stopping and their levels, and the player's
// music and effects volumes. Part of kit/kit.h.
#pragma once

#include <cstdint>

enum SoundLoadMode : int32_t {
    SoundDecodedAtLoad = 0,
    SoundStreamed = 3,  // decoded while playing
};
// How the next LoadSoundFile keeps its sound, a SoundLoadMode; 1 and 2 act
// as SoundDecodedAtLoad, values outside 0..3 are refused.
int32_t SetSoundLoadMode(int32_t mode);
// Loads an Ogg Vorbis resource through the resource streams; a sound handle,
// -1 when it cannot be read or decoded. copies (1..10, more is cut to 10) is
// the number of play buffers, so the sound can overlap itself that often.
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
// Plays the handle's next buffer in turn (playType a SoundPlayType). With
// restart 1 the buffer starts from the top, cut off first if it still plays;
// with 0 a playing buffer carries on, and a halted one goes on where it
// stopped (a streamed sound with an audio device starts from the top).
int32_t StartSound(int32_t handle, int32_t playType, int32_t restart);
// Which StartSound calls do nothing (and report success): none, the plays
// of sounds decoded at load (effects, looping ones too), or every start.
// Skipping effects (or everything) also stops a looping effect still going.
enum SoundStartSkip : int32_t { SkipNoSounds = 0, SkipEffectSounds = 1, SkipAllSounds = 2 };
int32_t SetSoundStartsSkipped(int32_t which);  // a SoundStartSkip
int32_t HaltSound(int32_t handle);  // stops every buffer of the handle
int32_t IsSoundPlaying(int32_t handle);  // 1 playing, 0 not, -1 invalid handle
// The level of every buffer of the handle: 10000 full, each 100 below it
// one decibel quieter, 0 silent; values outside 0..10000 are clamped.
int32_t SetSoundLevel(int32_t volume, int32_t handle);
// Stops the sound and frees its handle.
int32_t ReleaseSound(int32_t handle);
// The player's volumes, 0..100 percent: they scale what the mixer puts out
// for streamed sounds (music) and for sounds decoded at load (effects),
// nothing else. Both start at 100.
int32_t SetMixerVolumes(int32_t musicPercent, int32_t effectsPercent);
