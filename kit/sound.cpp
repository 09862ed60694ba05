// Sounds: Ogg Vorbis decoding through the resource streams (whole at load or
// streamed while playing), play buffers used in turn, levels, and the float
// mixer with per-buffer resampling, short gain ramps against clicks and a
// soft limiter.
#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <vorbis/vorbisfile.h>

#include "kit/kit.h"
#include "kit/kit_headless.h"
#include "kit/kit_internal.h"
#include "kit/sound_internal.h"

namespace {
constexpr int32_t kMaxSounds = 4096;
constexpr int32_t kMaxCopies = 10;
constexpr int32_t kRingFrames = 1 << 17;  // streamed look-ahead, frames
constexpr int32_t kTailFrames = 1024;     // source frames kept for a fade-out
constexpr int32_t kMaxTails = 32;
constexpr double kFadeInSeconds = 0.003;
constexpr double kFadeOutSeconds = 0.008;
// Sounds outside these are refused like damaged files (the game's own are
// 44100 Hz stereo and at most a few minutes long).
constexpr long kMinRate = 4000;
constexpr long kMaxRate = 192000;
constexpr int kMaxChannels = 8;
constexpr int64_t kMaxSeconds = 20 * 60;         // streamed
constexpr int64_t kMaxWholeSeconds = 5 * 60;     // decoded whole at load

// ---- Stream callbacks for vorbisfile ------------------------------------
int32_t streamOf(void* source) { return static_cast<int32_t>(reinterpret_cast<intptr_t>(source)); }
size_t ovRead(void* out, size_t size, size_t count, void* source) {
    if (size == 0) return 0;
    size_t bytes = std::min<size_t>(size * count, 1 << 30);
    int32_t got = ReadStream(out, static_cast<int32_t>(bytes), streamOf(source));
    return got > 0 ? static_cast<size_t>(got) / size : 0;
}
int ovSeek(void* source, ogg_int64_t offset, int whence) {
    int origin = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? 1 : 2;
    return StreamSeek(streamOf(source), offset, origin) < 0 ? -1 : 0;
}
int ovClose(void* source) { return CloseStream(streamOf(source)); }
long ovTell(void* source) { return static_cast<long>(StreamTell(streamOf(source))); }
const ov_callbacks kCallbacks = {ovRead, ovSeek, ovClose, ovTell};

bool saneFormat(const vorbis_info* info) {
    return info && info->rate >= kMinRate && info->rate <= kMaxRate && info->channels >= 1 &&
           info->channels <= kMaxChannels;
}

// Whether every page of the file follows the one before it in its logical
// stream. libogg's packet assembly goes wrong when a page number skips or
// repeats in the middle of a packet (it moves a negative length and can
// crash), and no file an encoder writes has such a gap: one that does is
// refused like any damaged file. Reads the pages' headers only, then goes
// back to the start.
bool pagesInSequence(int32_t stream) {
    std::vector<std::pair<uint32_t, uint32_t>> lastPage;  // serial number, page number
    int64_t at = 0;
    const int64_t size = StreamSize(stream);
    unsigned char header[27 + 255];
    bool ok = true;
    while (ok && at + 27 <= size) {
        if (StreamSeek(stream, at, 0) < 0 || ReadStream(header, 27, stream) != 27) break;
        if (std::memcmp(header, "OggS", 4) != 0) {
            ok = false;  // pages must follow each other with nothing between
            break;
        }
        const int32_t segments = header[26];
        if (ReadStream(header + 27, segments, stream) != segments) break;  // a cut final page
        int64_t body = 0;
        for (int32_t i = 0; i < segments; ++i) body += header[27 + i];
        const uint32_t serial = uint32_t(header[14]) | uint32_t(header[15]) << 8 | uint32_t(header[16]) << 16 |
                                uint32_t(header[17]) << 24;
        const uint32_t page = uint32_t(header[18]) | uint32_t(header[19]) << 8 | uint32_t(header[20]) << 16 |
                              uint32_t(header[21]) << 24;
        auto known = std::find_if(lastPage.begin(), lastPage.end(), [&](auto& p) { return p.first == serial; });
        if (known == lastPage.end()) {
            if (lastPage.size() >= 256) ok = false;
            else lastPage.emplace_back(serial, page);
        } else {
            ok = page == known->second + 1;
            known->second = page;
        }
        at += 27 + segments + body;
    }
    return StreamSeek(stream, 0, 0) == 0 && ok;
}

// Opens a sound whose pages follow each other, whose every chained section
// has a sane format and whose stated length (when it states one) is within
// the limit.
bool openVorbis(const char* path, OggVorbis_File* file) {
    int32_t stream = OpenStream(path);
    if (stream == 0) return false;
    if (!pagesInSequence(stream)) {
        CloseStream(stream);
        return false;
    }
    if (ov_open_callbacks(reinterpret_cast<void*>(static_cast<intptr_t>(stream)), file, nullptr, 0, kCallbacks) != 0) {
        CloseStream(stream);
        return false;
    }
    bool sane = saneFormat(ov_info(file, -1));
    for (long link = 0, links = ov_streams(file); sane && link < links; ++link) sane = saneFormat(ov_info(file, link));
    ogg_int64_t total = ov_pcm_total(file, -1);
    if (sane && total > kMaxSeconds * ov_info(file, -1)->rate) sane = false;
    if (!sane) ov_clear(file);
    return sane;
}

// ---- Sounds and their play buffers --------------------------------------
struct StreamDecoder {
    OggVorbis_File file;
    bool open = false;
    bool looping = false;
    std::atomic<bool> ended{false};       // decoder reached the end, not looping
    std::atomic<uint64_t> written{0};     // frames put into the ring
    std::atomic<uint64_t> consumed{0};    // frames taken by the mixer
    float ring[kRingFrames * 2];
};

struct Voice {
    bool playing = false;
    bool looping = false;
    double position = 0;  // source frames since the start (memory and timed)
    float level = 0;      // ramped gain, mixer only
    // Streamed buffers: the decoder, and the two frames the mixer
    // interpolates between.
    StreamDecoder* decoder = nullptr;
    double fraction = 0;
    float previous[2] = {0, 0}, next[2] = {0, 0};
    bool primed = false;
};

struct Sound {
    int32_t loadMode = 0;
    int32_t copies = 1;
    int32_t rate = 44100;
    int64_t frames = 0;
    int16_t* pcm = nullptr;  // load mode 0: interleaved stereo
    std::string path;        // load mode 3: reopened per buffer
    Voice voices[kMaxCopies];
    int32_t nextBuffer = 0;
    int32_t volume = 10000;
    float gain = 1.0f;
    int32_t startCount = 0;
};

struct Tail {
    bool active = false;
    float samples[kTailFrames * 2];
    int32_t count = 0;
    double position = 0, step = 1;
    float level = 0;
};

Sound* sounds[kMaxSounds];
int32_t soundSlotsInUse;  // every loaded sound's handle is below this
Tail tails[kMaxTails];
SoundBackend backend;
int32_t loadMode = 0;
// The player's volumes as gains (audio lock): [0] effects, [1] music.
float groupGains[2] = {1.0f, 1.0f};

float groupGainOf(const Sound* s) { return groupGains[s->loadMode == 3 ? 1 : 0]; }

// Percent to gain: a square law, so the steps sound about even.
float percentToGain(int32_t percent) {
    float p = static_cast<float>(std::clamp(percent, 0, 100)) / 100.0f;
    return p * p;
}

void lockAudio() {
    if (backend.lock) backend.lock();
}
void unlockAudio() {
    if (backend.unlock) backend.unlock();
}

Sound* soundOf(int32_t handle) {
    if (handle < 0 || handle >= kMaxSounds) return nullptr;
    return sounds[handle];
}

bool decodeWhole(const char* path, Sound* sound) {
    OggVorbis_File file;
    if (!openVorbis(path, &file)) return false;
    vorbis_info* info = ov_info(&file, -1);
    sound->rate = static_cast<int32_t>(info->rate);
    const int64_t maxFrames = kMaxWholeSeconds * info->rate;
    std::vector<int16_t> pcm;
    ogg_int64_t total = ov_pcm_total(&file, -1);
    if (total > maxFrames) {
        ov_clear(&file);
        return false;
    }
    // The stated length is a hint only: the rest grows as it decodes.
    if (total > 0) pcm.reserve(static_cast<size_t>(std::min<int64_t>(total, int64_t{1} << 20)) * 2);
    for (;;) {
        float** channels;
        int section;
        long n = ov_read_float(&file, &channels, 4096, &section);
        if (n == OV_HOLE) continue;
        if (n <= 0) break;
        if (static_cast<int64_t>(pcm.size() / 2) + n > maxFrames) {  // longer than it said, or than we take
            ov_clear(&file);
            return false;
        }
        vorbis_info* now = ov_info(&file, section);
        int count = now ? now->channels : 1;
        for (long i = 0; i < n; ++i) {
            float l = channels[0][i], r = count > 1 ? channels[1][i] : l;
            pcm.push_back(static_cast<int16_t>(std::lrint(std::clamp(l, -1.0f, 1.0f) * 32767.0f)));
            pcm.push_back(static_cast<int16_t>(std::lrint(std::clamp(r, -1.0f, 1.0f) * 32767.0f)));
        }
    }
    ov_clear(&file);
    sound->frames = static_cast<int64_t>(pcm.size() / 2);
    sound->pcm = static_cast<int16_t*>(std::malloc(std::max<size_t>(pcm.size(), 2) * sizeof(int16_t)));
    if (!sound->pcm) return false;
    if (!pcm.empty()) std::memcpy(sound->pcm, pcm.data(), pcm.size() * sizeof(int16_t));  // a sound of no frames
    return true;
}

}  // namespace

bool kitDecodeSoundFile(const char* path, int16_t** pcm, int64_t* frames, int32_t* rate) {
    Sound sound;
    if (!decodeWhole(path, &sound)) return false;
    *pcm = sound.pcm;
    *frames = sound.frames;
    *rate = sound.rate;
    return true;
}

namespace {
bool probeStreamed(const char* path, Sound* sound) {
    OggVorbis_File file;
    if (!openVorbis(path, &file)) return false;
    vorbis_info* info = ov_info(&file, -1);
    sound->rate = static_cast<int32_t>(info->rate);
    ogg_int64_t total = ov_pcm_total(&file, -1);
    sound->frames = total > 0 ? total : 0;
    sound->path = path;
    ov_clear(&file);
    return true;
}

// Main thread: tops up a streamed buffer's ring from its decoder, decoding
// at most `budget` frames per call so no single frame stalls for long.
constexpr uint64_t kFillBudget = 16384;
void fillRing(StreamDecoder* d, uint64_t budget = kFillBudget) {
    if (!d->open || d->ended.load()) return;
    for (uint64_t done = 0; done < budget;) {
        uint64_t w = d->written.load(std::memory_order_relaxed);
        uint64_t free = kRingFrames - (w - d->consumed.load(std::memory_order_acquire));
        if (free < 1024) return;
        float** channels;
        int section;
        long n = ov_read_float(&d->file, &channels, static_cast<int>(std::min<uint64_t>(free, 4096)), &section);
        if (n > 0) done += static_cast<uint64_t>(n);
        if (n == OV_HOLE) continue;
        if (n <= 0) {
            if (d->looping && ov_pcm_seek(&d->file, 0) == 0 && w > 0) continue;
            d->ended.store(true, std::memory_order_release);
            return;
        }
        vorbis_info* info = ov_info(&d->file, section);
        int count = info ? info->channels : 1;
        for (long i = 0; i < n; ++i) {
            size_t slot = static_cast<size_t>((w + static_cast<uint64_t>(i)) % kRingFrames) * 2;
            d->ring[slot] = channels[0][i];
            d->ring[slot + 1] = count > 1 ? channels[1][i] : channels[0][i];
        }
        d->written.store(w + static_cast<uint64_t>(n), std::memory_order_release);
    }
}

void closeDecoder(Voice& v) {
    if (!v.decoder) return;
    if (v.decoder->open) ov_clear(&v.decoder->file);
    delete v.decoder;
    v.decoder = nullptr;
}

// Reads source frame `index` of a memory sound, wrapping when looping.
inline void memoryFrame(const Sound* s, int64_t index, bool looping, float out[2]) {
    if (index >= s->frames) {
        if (!looping || s->frames == 0) {
            out[0] = out[1] = 0;
            return;
        }
        index %= s->frames;
    }
    out[0] = s->pcm[index * 2] * (1.0f / 32768.0f);
    out[1] = s->pcm[index * 2 + 1] * (1.0f / 32768.0f);
}

// Audio side (lock held): moves a playing buffer into a fading tail.
void fadeOut(Sound* s, Voice& v) {
    if (backend.deviceRate <= 0 || v.level <= 0.0f) return;
    Tail* tail = nullptr;
    for (Tail& t : tails)
        if (!t.active) {
            tail = &t;
            break;
        }
    if (!tail) return;
    int32_t want = static_cast<int32_t>(std::min<double>(kTailFrames, kFadeOutSeconds * s->rate + 3));
    int32_t count = 0;
    if (s->pcm) {
        int64_t base = static_cast<int64_t>(v.position);
        for (; count < want; ++count) memoryFrame(s, base + count, v.looping, tail->samples + count * 2);
        tail->position = v.position - static_cast<double>(base);
    } else if (v.decoder && v.primed) {
        tail->samples[0] = v.previous[0];
        tail->samples[1] = v.previous[1];
        tail->samples[2] = v.next[0];
        tail->samples[3] = v.next[1];
        count = 2;
        uint64_t r = v.decoder->consumed.load(), w = v.decoder->written.load();
        for (; count < want && r < w; ++count, ++r) {
            size_t slot = static_cast<size_t>(r % kRingFrames) * 2;
            tail->samples[count * 2] = v.decoder->ring[slot];
            tail->samples[count * 2 + 1] = v.decoder->ring[slot + 1];
        }
        tail->position = v.fraction;
    }
    if (count < 2) return;
    tail->count = count;
    tail->step = static_cast<double>(s->rate) / backend.deviceRate;
    tail->level = v.level;
    tail->active = true;
}

// Stops one buffer at once (lock held by the caller).
void stopVoice(Sound* s, Voice& v) {
    if (v.playing) fadeOut(s, v);
    v.playing = false;
    v.level = 0;
}

// Main thread: makes a buffer play from its start.
void startVoiceFromTop(Sound* s, Voice& v, bool looping) {
    if (s->loadMode == 3 && backend.deviceRate > 0) {
        if (!v.decoder) {
            v.decoder = new StreamDecoder();
            v.decoder->open = openVorbis(s->path.c_str(), &v.decoder->file);
        } else if (v.decoder->open) {
            ov_pcm_seek(&v.decoder->file, 0);
        }
        v.decoder->looping = looping;
        v.decoder->ended.store(!v.decoder->open);
        v.decoder->written.store(0);
        v.decoder->consumed.store(0);
        fillRing(v.decoder);
    }
    lockAudio();
    v.position = 0;
    v.fraction = 0;
    v.primed = false;
    v.looping = looping;
    v.level = 0;
    v.playing = true;
    unlockAudio();
}

float softLimit(float x) {
    constexpr float knee = 0.8f;
    float a = std::fabs(x);
    if (a <= knee) return x;
    float y = knee + (1.0f - knee) * std::tanh((a - knee) / (1.0f - knee));
    return x < 0 ? -y : y;
}

// Mixes one buffer of a sound; returns false when the buffer has ended.
bool mixVoice(Sound* s, Voice& v, float* out, int32_t frames) {
    const double step = static_cast<double>(s->rate) / backend.deviceRate;
    // Music rises over the time a cut track takes to fall, so that a track
    // change is an even crossfade rather than both at once for a moment.
    const double riseSeconds = s->loadMode == 3 ? kFadeOutSeconds : kFadeInSeconds;
    const float rise = static_cast<float>(1.0 / (riseSeconds * backend.deviceRate));
    const float fall = static_cast<float>(1.0 / (kFadeOutSeconds * backend.deviceRate));
    const float target = s->gain * groupGainOf(s);
    for (int32_t i = 0; i < frames; ++i) {
        float frame[2];
        if (s->pcm) {
            if (!v.looping && v.position >= static_cast<double>(s->frames)) return false;
            if (v.looping && s->frames > 0 && v.position >= static_cast<double>(s->frames))
                v.position = std::fmod(v.position, static_cast<double>(s->frames));
            int64_t index = static_cast<int64_t>(v.position);
            float t = static_cast<float>(v.position - static_cast<double>(index));
            float a[2], b[2];
            memoryFrame(s, index, v.looping, a);
            memoryFrame(s, index + 1, v.looping, b);
            frame[0] = a[0] + (b[0] - a[0]) * t;
            frame[1] = a[1] + (b[1] - a[1]) * t;
            v.position += step;
        } else {
            StreamDecoder* d = v.decoder;
            if (!d) return false;
            bool starved = false;
            auto take = [&](float f[2]) {
                uint64_t r = d->consumed.load(std::memory_order_relaxed);
                if (r >= d->written.load(std::memory_order_acquire)) return false;
                size_t slot = static_cast<size_t>(r % kRingFrames) * 2;
                f[0] = d->ring[slot];
                f[1] = d->ring[slot + 1];
                d->consumed.store(r + 1, std::memory_order_release);
                return true;
            };
            if (!v.primed) {
                if (!take(v.previous) || !take(v.next)) {
                    if (d->ended.load() && d->consumed.load() >= d->written.load()) return false;
                    return true;  // nothing decoded yet: wait
                }
                v.primed = true;
            }
            while (v.fraction >= 1.0) {
                v.previous[0] = v.next[0];
                v.previous[1] = v.next[1];
                if (!take(v.next)) {
                    if (d->ended.load(std::memory_order_acquire) && d->consumed.load() >= d->written.load()) return false;
                    starved = true;  // decoder behind: hold the last frame
                    v.next[0] = v.previous[0];
                    v.next[1] = v.previous[1];
                }
                v.fraction -= 1.0;
            }
            float t = static_cast<float>(v.fraction);
            frame[0] = v.previous[0] + (v.next[0] - v.previous[0]) * t;
            frame[1] = v.previous[1] + (v.next[1] - v.previous[1]) * t;
            if (!starved) v.fraction += step;
            v.position += step;
        }
        if (v.level < target) v.level = std::min(target, v.level + rise);
        else if (v.level > target) v.level = std::max(target, v.level - fall);
        out[i * 2] += frame[0] * v.level;
        out[i * 2 + 1] += frame[1] * v.level;
    }
    return true;
}

void mixTail(Tail& t, float* out, int32_t frames) {
    const float fall = static_cast<float>(1.0 / (kFadeOutSeconds * backend.deviceRate));
    for (int32_t i = 0; i < frames; ++i) {
        int32_t index = static_cast<int32_t>(t.position);
        if (index + 1 >= t.count || t.level <= 0) {
            t.active = false;
            return;
        }
        float f = static_cast<float>(t.position - index);
        const float* a = t.samples + index * 2;
        out[i * 2] += (a[0] + (a[2] - a[0]) * f) * t.level;
        out[i * 2 + 1] += (a[1] + (a[3] - a[1]) * f) * t.level;
        t.position += t.step;
        t.level -= fall;
    }
}
}  // namespace

void soundSetBackend(const SoundBackend& b) { backend = b; }

void soundMix(float* out, int32_t frames) {
    std::memset(out, 0, sizeof(float) * 2 * static_cast<size_t>(frames));
    if (backend.deviceRate <= 0) return;
    for (Sound* s : sounds) {
        if (!s) continue;
        for (int32_t b = 0; b < s->copies; ++b) {
            Voice& v = s->voices[b];
            if (v.playing && !mixVoice(s, v, out, frames)) v.playing = false;
        }
    }
    for (Tail& t : tails)
        if (t.active) mixTail(t, out, frames);
    for (int32_t i = 0; i < frames * 2; ++i) out[i] = softLimit(out[i]);
}

void soundPump() {
    if (backend.deviceRate <= 0) return;
    for (Sound* s : sounds) {
        if (!s || s->loadMode != 3) continue;
        for (int32_t b = 0; b < s->copies; ++b)
            if (s->voices[b].playing && s->voices[b].decoder) fillRing(s->voices[b].decoder);
    }
}

void soundAdvanceTime(uint32_t ms) {
    if (backend.deviceRate > 0) return;
    for (int32_t h = 0; h < soundSlotsInUse; ++h) {
        Sound* s = sounds[h];
        if (!s) continue;
        for (int32_t b = 0; b < s->copies; ++b) {
            Voice& v = s->voices[b];
            if (!v.playing) continue;
            v.position += static_cast<double>(ms) * s->rate / 1000.0;
            if (v.position < static_cast<double>(s->frames)) continue;
            if (v.looping && s->frames > 0) v.position = std::fmod(v.position, static_cast<double>(s->frames));
            else v.playing = false;
        }
    }
}

bool soundBufferPlaying(int32_t handle, int32_t buffer) {
    Sound* s = soundOf(handle);
    if (!s || buffer < 0 || buffer >= s->copies) return false;
    lockAudio();
    bool playing = s->voices[buffer].playing;
    unlockAudio();
    return playing;
}

int64_t soundBufferRemainingMs(int32_t handle, int32_t buffer) {
    Sound* s = soundOf(handle);
    if (!s || buffer < 0 || buffer >= s->copies) return 0;
    lockAudio();
    double left = static_cast<double>(s->frames) - s->voices[buffer].position;
    unlockAudio();
    if (left <= 0) return 0;
    return static_cast<int64_t>(std::ceil(left * 1000.0 / s->rate));
}

void soundReleaseAll() {
    kitKeepDecodedSounds(false);
    for (int32_t h = 0; h < kMaxSounds; ++h)
        if (sounds[h]) ReleaseSound(h);
    lockAudio();
    for (Tail& t : tails) t.active = false;
    groupGains[0] = groupGains[1] = 1.0f;
    unlockAudio();
    loadMode = 0;
}

namespace {
// Sounds decoded at load, kept by path while SetDecodedMediaKept is on; a
// later load of the same path copies the samples.
// A sound decoded whole (its samples), or a streamed one probed (its rate
// and length only: pcm nullptr), kept while decoded media are kept.
struct KeptSound {
    std::string path;
    int16_t* pcm;
    int64_t frames;
    int32_t rate;
    bool streamed;
};
std::vector<KeptSound> keptSounds;
bool keepingSounds;

const KeptSound* keptSound(const char* path, bool streamed) {
    for (const KeptSound& k : keptSounds)
        if (k.path == path && k.streamed == streamed) return &k;
    return nullptr;
}

bool copyPcm(const int16_t* from, int64_t frames, int16_t** to) {
    const size_t bytes = static_cast<size_t>(frames > 0 ? frames : 1) * 2 * sizeof(int16_t);
    *to = static_cast<int16_t*>(std::malloc(bytes));
    if (!*to) return false;
    std::memcpy(*to, from, bytes);
    return true;
}
}  // namespace

void kitKeepDecodedSounds(bool keep) {
    keepingSounds = keep;
    if (keep) return;
    for (KeptSound& k : keptSounds) std::free(k.pcm);
    keptSounds.clear();
}

int32_t SetSoundLoadMode(int32_t mode) {
    if (mode < 0 || mode > 3) return -1;
    loadMode = mode;
    return 0;
}

int32_t LoadSoundFile(const char* path, int32_t copies) {
    if (!path) return -1;
    int32_t handle = -1;
    for (int32_t h = 0; h < kMaxSounds; ++h)
        if (!sounds[h]) {
            handle = h;
            break;
        }
    if (handle < 0) return -1;
    auto* sound = new Sound();
    sound->loadMode = loadMode == 3 ? 3 : 0;
    sound->copies = std::clamp(copies, 1, kMaxCopies);
    bool ok;
    if (kitMeasureOnly()) {
        // Nothing to hear: a silent sound of no length (the file must exist).
        const int32_t stream = OpenStream(path);
        ok = stream != 0;
        if (ok) CloseStream(stream);
        sound->rate = 44100;
        sound->frames = 0;
        sound->loadMode = 0;
        sound->pcm = static_cast<int16_t*>(std::calloc(2, sizeof(int16_t)));
    } else {
        const int64_t began = frameLogOn() ? kitNowNs() : 0;
        const bool streamed = sound->loadMode == 3;
        const KeptSound* kept = keepingSounds ? keptSound(path, streamed) : nullptr;
        const bool prepared = !kept && !streamed &&
                              kitTakePreparedSound(path, &sound->pcm, &sound->frames, &sound->rate);
        if (kept) {
            sound->frames = kept->frames;
            sound->rate = kept->rate;
            if (streamed) sound->path = path;  // opened again when it starts, as probed
            ok = streamed || copyPcm(kept->pcm, kept->frames, &sound->pcm);
        } else if (prepared) {
            ok = sound->pcm != nullptr;
        } else {
            ok = streamed ? probeStreamed(path, sound) : decodeWhole(path, sound);
        }
        if (ok && keepingSounds && !kept && streamed) {
            keptSounds.push_back({path, nullptr, sound->frames, sound->rate, true});
        } else if (ok && keepingSounds && !kept) {
            int16_t* copy = nullptr;
            if (copyPcm(sound->pcm, sound->frames, &copy))
                keptSounds.push_back({path, copy, sound->frames, sound->rate, false});
        }
        if (began)
            frameLogLoaded(sound->loadMode == 3 ? "stream" : prepared ? "prepared sound" : "sound", path,
                           kitNowNs() - began);
    }
    if (!ok) {
        std::free(sound->pcm);
        delete sound;
        return -1;
    }
    lockAudio();
    sounds[handle] = sound;
    soundSlotsInUse = std::max(soundSlotsInUse, handle + 1);
    unlockAudio();
    return handle;
}

namespace {
int32_t soundStartsSkipped = SkipNoSounds;
}  // namespace

int32_t SetSoundStartsSkipped(int32_t which) {
    if (which < SkipNoSounds || which > SkipAllSounds) return -1;
    soundStartsSkipped = which;
    if (which == SkipNoSounds) return 0;
    // A looping effect already going stops with the effects: it would
    // otherwise go on for as long as its start is skipped.
    lockAudio();
    for (int32_t h = 0; h < soundSlotsInUse; ++h) {
        Sound* s = sounds[h];
        if (!s || s->loadMode != 0) continue;
        for (int32_t b = 0; b < s->copies; ++b)
            if (s->voices[b].playing && s->voices[b].looping) stopVoice(s, s->voices[b]);
    }
    unlockAudio();
    return 0;
}

int32_t StartSound(int32_t handle, int32_t playType, int32_t restart) {
    Sound* s = soundOf(handle);
    if (!s || (playType != 0 && playType != 1 && playType != 3)) return -1;
    if (soundStartsSkipped == SkipAllSounds) return 0;
    if (soundStartsSkipped == SkipEffectSounds && s->loadMode == 0) return 0;
    int32_t buffer = s->nextBuffer;
    s->nextBuffer = (s->nextBuffer + 1) % s->copies;
    ++s->startCount;
    Voice& v = s->voices[buffer];
    bool looping = playType == 3;
    lockAudio();
    bool playing = v.playing;
    if (playing && restart) stopVoice(s, v);
    bool resumable = !playing && !restart && (s->loadMode == 0 || backend.deviceRate <= 0) && v.position > 0 &&
                     v.position < static_cast<double>(s->frames);
    if (resumable) {  // a halted buffer goes on where it stopped
        v.looping = looping;
        v.level = 0;
        v.playing = true;
    }
    unlockAudio();
    if (playing && !restart) return 0;  // keeps playing where it is
    if (!resumable) startVoiceFromTop(s, v, looping);
    if (playType == 0 && backend.waitUntilDone) backend.waitUntilDone(handle, buffer);
    return 0;
}

int32_t HaltSound(int32_t handle) {
    Sound* s = soundOf(handle);
    if (!s) return -1;
    lockAudio();
    for (int32_t b = 0; b < s->copies; ++b) stopVoice(s, s->voices[b]);
    unlockAudio();
    return 0;
}

int32_t IsSoundPlaying(int32_t handle) {
    Sound* s = soundOf(handle);
    if (!s) return -1;
    int32_t playing = 0;
    lockAudio();
    for (int32_t b = 0; b < s->copies; ++b) playing |= s->voices[b].playing ? 1 : 0;
    unlockAudio();
    return playing;
}

int32_t SetSoundLevel(int32_t volume, int32_t handle) {
    Sound* s = soundOf(handle);
    if (!s) return -1;
    volume = std::clamp(volume, 0, 10000);
    float gain = volume == 0 ? 0.0f : static_cast<float>(std::pow(10.0, (volume - 10000) / 2000.0));
    lockAudio();
    s->volume = volume;
    s->gain = gain;
    unlockAudio();
    return 0;
}

int32_t SetMixerVolumes(int32_t musicPercent, int32_t effectsPercent) {
    lockAudio();
    groupGains[1] = percentToGain(musicPercent);
    groupGains[0] = percentToGain(effectsPercent);
    unlockAudio();
    return 0;
}

int32_t ReleaseSound(int32_t handle) {
    Sound* s = soundOf(handle);
    if (!s) return -1;
    lockAudio();
    for (int32_t b = 0; b < s->copies; ++b) stopVoice(s, s->voices[b]);
    sounds[handle] = nullptr;
    unlockAudio();
    for (int32_t b = 0; b < kMaxCopies; ++b) closeDecoder(s->voices[b]);
    std::free(s->pcm);
    delete s;
    return 0;
}

int32_t HeadlessGetSoundInfo(int32_t handle, HeadlessSoundInfo* info) {
    Sound* s = soundOf(handle);
    if (!s || !info) return -1;
    lockAudio();
    *info = HeadlessSoundInfo{};
    info->copies = s->copies;
    info->nextBuffer = s->nextBuffer;
    for (int32_t b = 0; b < s->copies; ++b) {
        info->playingBuffers += s->voices[b].playing ? 1 : 0;
        info->looping += s->voices[b].playing && s->voices[b].looping ? 1 : 0;
    }
    info->volume = s->volume;
    info->gain = s->gain;
    info->mixGain = s->gain * groupGainOf(s);
    info->startCount = s->startCount;
    info->loadMode = s->loadMode;
    info->frames = s->frames;
    unlockAudio();
    return 0;
}

int64_t soundHeldBytes() {
    int64_t total = 0;
    for (int32_t h = 0; h < soundSlotsInUse; ++h)
        if (sounds[h] && sounds[h]->pcm) total += sounds[h]->frames * 2 * static_cast<int64_t>(sizeof(int16_t));
    return total;
}
