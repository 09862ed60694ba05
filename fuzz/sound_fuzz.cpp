// Fuzz target: sound loading through the kit's loader. The input is one
// Ogg Vorbis file, loaded decoded whole and streamed, played once and
// looped, and mixed for a few seconds of audio.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "fuzz/fuzz_files.h"
#include "kit/kit.h"
#include "kit/kit_headless.h"
#include "kit/sound_internal.h"

namespace {
// With a device the mixer pulls the audio; without one it advances by time.
void play(int32_t mode, bool device) {
    SoundBackend backend;
    backend.deviceRate = device ? 48000 : 0;
    soundSetBackend(backend);
    SetSoundLoadMode(mode);
    int32_t sound = LoadSoundFile("data/res/snd/a.ogg", 2);
    if (sound < 0) return;
    std::vector<float> mix(2 * 2048);
    StartSound(sound, 1, 1);
    StartSound(sound, 3, 0);
    SetSoundLevel(7000, sound);
    for (int i = 0; i < 40; ++i) {
        soundPump();
        if (device) soundMix(mix.data(), 2048);
        else HeadlessAdvanceAudio(50);
        if (i == 20) StartSound(sound, 1, 1);
    }
    HaltSound(sound);
    if (device) soundMix(mix.data(), 2048);
    if (IsSoundPlaying(sound) != 0) abort();
    ReleaseSound(sound);
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    enterFreshGameDirectory();
    writeGameFile("data/res/snd/a.ogg", std::string(reinterpret_cast<const char*>(data), size));
    startHeadlessGame(false);
    for (bool device : {true, false}) {
        play(0, device);
        play(3, device);
    }
    stopHeadlessGame();
    return 0;
}
