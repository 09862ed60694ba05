// The sound engine shared by the three front ends: sound bookkeeping, decoding
// and the mixer. The SDL front end runs soundMix in its audio callback and the
// web one whenever it tops up the page's audio queue; the headless one (or a
// missing audio device) advances sounds by time instead.
#pragma once

#include <cstdint>

struct SoundBackend {
    int32_t deviceRate = 0;  // 0: no device, sounds advance with soundAdvanceTime
    void (*lock)() = nullptr;
    void (*unlock)() = nullptr;
    // Play type 0: waits until the given buffer of the sound stops playing.
    void (*waitUntilDone)(int32_t handle, int32_t buffer) = nullptr;
};
void soundSetBackend(const SoundBackend& backend);

// Mixes every playing buffer into out (interleaved stereo floats, frames
// frames at the device rate). Called from the audio thread.
void soundMix(float* out, int32_t frames);
// Main thread: decodes ahead for streamed sounds that are playing.
void soundPump();
// Without a device: advances every playing buffer by this much audio.
void soundAdvanceTime(uint32_t ms);
// True while the given buffer plays; milliseconds of audio it has left (a
// looping buffer reports its remaining pass).
bool soundBufferPlaying(int32_t handle, int32_t buffer);
int64_t soundBufferRemainingMs(int32_t handle, int32_t buffer);
// Releases every sound (ShutdownKit, HeadlessReset).
void soundReleaseAll();
