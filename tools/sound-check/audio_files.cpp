// Reading the recorded output (raw interleaved stereo floats) and decoding
// the data set's tracks the way the kit keeps them.
#include <cmath>
#include <cstdio>
#include <algorithm>

#include <vorbis/vorbisfile.h>

#include "tools/sound-check/sound_check.h"

namespace soundcheck {

// Turns files into interleaved stereo floats and reads a decoded track at fractional positions.
// readRaw loads the recording, whole or only its end. decodeTrack fills Track::pcm and then
// derives the RMS and peak from it through toDb, which gives -200 for zero amplitude so that
// silence stays a finite level. trackFrame reads that pcm, so decoding must come first. The caller
// sets the looping and decodedAtLoad flags beforehand.
double toDb(double amplitude) { return amplitude > 0 ? 20.0 * std::log10(amplitude) : -200.0; }

bool readRaw(const std::string& path, Audio& out, int64_t lastFrames, int64_t align, int64_t* skipped) {
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return false;
    std::fseek(f, 0, SEEK_END);
    long bytes = std::ftell(f);
    if (bytes < 0) {
        std::fclose(f);
        return false;
    }
    const int64_t frameBytes = 2 * sizeof(float);
    // Whole frames only: an incomplete frame at the end of the file is dropped.
    const int64_t frames = bytes / frameBytes;
    int64_t skip = 0;
    // Rounded down to a multiple of align, so slightly more than lastFrames may be kept: of 100000
    // frames with 48000 wanted and align 1024, 52000 / 1024 gives 50 blocks, 51200 frames are
    // skipped and 48800 read.
    if (lastFrames > 0 && frames > lastFrames) skip = (frames - lastFrames) / align * align;
    if (skipped) *skipped = skip;
    std::fseek(f, static_cast<long>(skip * frameBytes), SEEK_SET);
    out.samples.assign(static_cast<size_t>(frames - skip) * 2, 0.0f);
    size_t got = std::fread(out.samples.data(), sizeof(float), out.samples.size(), f);
    std::fclose(f);
    return got == out.samples.size();
}

bool decodeTrack(const std::string& path, Track& track) {
    OggVorbis_File file;
    if (ov_fopen(path.c_str(), &file) != 0) return false;
    vorbis_info* info = ov_info(&file, -1);
    if (!info || info->rate != kSourceRate) {
        ov_clear(&file);
        return false;
    }
    track.pcm.samples.clear();
    for (;;) {
        float** channels;
        int section;
        long n = ov_read_float(&file, &channels, 4096, &section);
        // A hole is a negative code but only a gap in the data, so it must be tested before the
        // end check below.
        if (n == OV_HOLE) continue;
        if (n <= 0) break;
        vorbis_info* now = ov_info(&file, section);
        int count = now ? now->channels : 1;
        for (long i = 0; i < n; ++i) {
            float l = channels[0][i], r = count > 1 ? channels[1][i] : l;
            if (track.decodedAtLoad) {  // the kit keeps these as 16-bit samples
                // Scaled up by 32767 but down by 32768, so a full-scale 1.0 comes back as about
                // 0.99997.
                l = static_cast<float>(std::lrint(std::clamp(l, -1.0f, 1.0f) * 32767.0f)) * (1.0f / 32768.0f);
                r = static_cast<float>(std::lrint(std::clamp(r, -1.0f, 1.0f) * 32767.0f)) * (1.0f / 32768.0f);
            }
            track.pcm.samples.push_back(l);
            track.pcm.samples.push_back(r);
        }
    }
    ov_clear(&file);
    double sum = 0, peak = 0;
    for (float s : track.pcm.samples) {
        sum += static_cast<double>(s) * s;
        peak = std::max(peak, static_cast<double>(std::fabs(s)));
    }
    track.rmsDb = toDb(std::sqrt(sum / std::max<size_t>(1, track.pcm.samples.size())));
    track.peakDb = toDb(peak);
    return track.pcm.frames() > 1;
}

void trackFrame(const Track& track, double x, float out[2]) {
    const int64_t n = track.pcm.frames();
    int64_t k = static_cast<int64_t>(x);
    float t = static_cast<float>(x - static_cast<double>(k));
    auto at = [&](int64_t index, int ch) -> float {
        // Only k + 1 can get here past the end: a looping track blends its last frame into its
        // first, a one-shot into silence.
        if (index >= n) {
            if (!track.looping) return 0.0f;
            index %= n;
        }
        return track.pcm.samples[static_cast<size_t>(index * 2 + ch)];
    };
    if (!track.looping && k >= n) {
        out[0] = out[1] = 0;
        return;
    }
    if (track.looping) k %= n;
    for (int ch = 0; ch < 2; ++ch) {
        float a = at(k, ch), b = at(k + 1, ch);
        out[ch] = a + (b - a) * t;
    }
}

}  // namespace soundcheck
