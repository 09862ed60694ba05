// The sound check's figures as text, and its picture: the waveform, and the
// music, effects and output levels over time with the track starts and fades.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>

#include <png.h>

#include "tools/sound-check/sound_check.h"

namespace soundcheck {

// Presents a finished Report as text on stdout (printReport) and as a PNG picture (writePlot),
// without changing it. The verdict comes from r.failures alone, so every failure must be added
// before printReport runs. Track numbers in the report are indices into tracks, which must
// therefore be in the order the analysis used. writePlot also needs the very recording the report
// was made from, since it reads the output, the predicted music and the residual at the same
// sample indices.
void printReport(const Report& r, const std::vector<Track>& tracks) {
    std::printf("sound check: %.2f s of output at %d Hz\n", r.seconds, kDeviceRate);
    std::printf("tracks heard (their files: RMS and peak as generated):\n");
    for (const TrackStart& s : r.starts) {
        const Track& t = tracks[s.track];
        std::printf("  %8.3f s  %-20s start gain %+.2f dB (correlation %.3f); file RMS %.1f dBFS, peak %.1f dBFS\n",
                    seconds(s.at), t.name.c_str(), s.gainDb, s.fit, t.rmsDb, t.peakDb);
    }
    // Level per track: the mean and the range of the one-second windows.
    std::map<int32_t, std::vector<const LevelWindow*>> byTrack;
    // Grouped by track, so a track that played several times gets a single line here, while the
    // stretches below are listed one by one. The pointers refer into r.levels, which stays
    // unchanged meanwhile.
    for (const LevelWindow& l : r.levels) byTrack[l.track].push_back(&l);
    std::printf("music level (0.5 s windows, effects left out; intended: the track at gain 0 dB, within %.1f dB "
                "over each stretch, %.1f dB in each window):\n",
                kMusicGainToleranceDb, kWindowGainToleranceDb);
    for (auto& [index, db] : r.stretchGainDb)
        std::printf("  %-20s from %8.3f s: gain %+.2f dB\n", tracks[r.starts[index].track].name.c_str(),
                    seconds(r.starts[index].at), db);
    for (auto& [track, list] : byTrack) {
        double lo = 1e9, hi = -1e9, rlo = 1e9, rhi = -1e9, sum = 0;
        size_t judged = 0;
        for (const LevelWindow* l : list) {
            // Only judged windows count towards the gain range; the heard level and its range take
            // in every window of the track.
            if (l->judged) {
                ++judged;
                lo = std::min(lo, l->gainDb);
                hi = std::max(hi, l->gainDb);
            }
            rlo = std::min(rlo, l->rmsDb);
            rhi = std::max(rhi, l->rmsDb);
            // The mean is taken over power, not over decibels: windows at -10 and -20 dBFS give
            // (0.1 + 0.01) / 2 = 0.055, or -12.6 dBFS, where averaging the decibels would give
            // -15.
            sum += std::pow(10.0, l->rmsDb / 10);
        }
        // With no judged window, lo and hi still hold their starting values of plus and minus 1e9,
        // so zeros are printed instead.
        if (judged == 0) lo = hi = 0;
        std::printf("  %-20s %3zu windows (%zu mostly free of effects: gain %+.2f..%+.2f dB); heard at %.1f dBFS RMS "
                    "(windows %.1f..%.1f)\n",
                    tracks[track].name.c_str(), list.size(), judged, lo, hi, 10 * std::log10(sum / list.size()), rlo,
                    rhi);
    }
    // The percentage is of single samples, two per frame, hence the factor 2; the lower bound of 1
    // avoids a division by zero for an empty run.
    std::printf("clipping: peak %.4f (%.2f dBFS) at %.3f s; %lld samples at full scale; %lld (%.4f %%) above the "
                "limiter's knee %.2f\n",
                r.peak, toDb(r.peak), seconds(r.peakAt), static_cast<long long>(r.samplesAtFullScale),
                static_cast<long long>(r.samplesAboveKnee),
                100.0 * static_cast<double>(r.samplesAboveKnee) / std::max(1.0, r.seconds * kDeviceRate * 2),
                kLimiterKnee);
    std::printf("steps: the music's ordinary step (%.1f percentile) %.4f, its largest %.4f; largest output step "
                "%.4f at %.3f s; largest step the music does not explain outside effects %.4f at %.3f s\n",
                kOrdinaryStepPercentile, r.ordinaryStep, r.largestMusicStep, r.worstStep, seconds(r.worstStepAt),
                r.worstUnexplainedStep, seconds(r.worstUnexplainedAt));
    float worstJoin = 0;
    const Join* worst = nullptr;
    std::map<std::string, int> kinds;
    for (const Join& j : r.joins) {
        // Joins are counted by the text before " of ", so "start of x" and "start of y" both count
        // as "start". Without " of ", find gives npos and the whole text is the key.
        kinds[j.what.substr(0, j.what.find(" of "))] += 1;
        // With >= the worst join is set even when every step is 0; among equal steps the last one
        // is reported.
        if (j.step >= worstJoin) {
            worstJoin = j.step;
            worst = &j;
        }
        // Joins at effects get no line of their own, but they are in the counts and can be the
        // worst join.
        if (j.what.find("effect") == std::string::npos)
            std::printf("  join: %-32s at %8.3f s: step %.4f (allowed %.4f)\n", j.what.c_str(), seconds(j.at), j.step,
                        j.allowed);
    }
    std::printf("joins: %zu checked (", r.joins.size());
    for (auto& [k, c] : kinds) std::printf(" %s %d", k.c_str(), c);
    if (worst) std::printf(" ); worst %.4f at the %s at %.3f s\n", worst->step, worst->what.c_str(), seconds(worst->at));
    else std::printf(" )\n");
    for (const Fade& f : r.fades)
        std::printf("fade: from %.3f s (gain under -1 dB) to %.3f s (output under %.0f dBFS: %.2f s), then at most "
                    "%.1f dBFS (%.1f dBFS in its last 20 ms) and digital silence from %.3f s until the next sound at "
                    "%.3f s (%.2f s of quiet)\n",
                    seconds(f.start), seconds(f.end), kSilenceFloorDb, seconds(f.end - f.start), f.floorDb, f.lastDb,
                    seconds(f.silentFrom), seconds(f.quietUntil), seconds(f.quietUntil - f.end));
    double lowest = 1e9;
    int overMusic = 0;
    for (const EffectEvent& e : r.effects)
        if (e.overMusic) {
            ++overMusic;
            lowest = std::min(lowest, e.marginDb);
        }
    std::printf("effects: %zu heard, %d over music; margin over the music under them (loudest 50 ms): lowest "
                "%+.1f dB (at least %+.1f dB wanted)\n",
                r.effects.size(), overMusic, overMusic ? lowest : 0.0, kEffectMarginDb);
    // The text is built in a temporary string that lives until the end of the printf call, so its
    // c_str() is still valid there. The levels in it are rounded to whole decibels.
    for (const EffectEvent& e : r.effects)
        std::printf("  effect %8.3f..%8.3f s: %.1f dBFS%s\n", seconds(e.start), seconds(e.end), e.levelDb,
                    e.overMusic ? (", music " + std::to_string(static_cast<int>(std::lround(e.musicDb))) +
                                   " dBFS, margin " + std::to_string(static_cast<int>(std::lround(e.marginDb))) + " dB")
                                      .c_str()
                                : " over silence");
    if (r.failures.empty()) std::printf("sound check: passed\n");
    for (const std::string& f : r.failures) std::printf("FAILED: %s\n", f.c_str());
}

bool writePlot(const std::string& path, const Audio& out, const Report& r, const std::vector<Track>& tracks) {
    const int64_t n = out.frames();
    // One column per 1920 frames, or 25 a second: a minute of output is 1500 pixels wide. Runs
    // under 8 s or over 160 s are fitted into 200 or 4000 columns instead.
    const int width = static_cast<int>(std::clamp<int64_t>(n / (kDeviceRate / 25), 200, 4000));
    const int height = 420, wave = 180;
    std::vector<uint8_t> rgb(static_cast<size_t>(width) * height * 3, 255);
    // Drops points outside the picture, so the drawing loops below need no bounds checks of their
    // own. Colours are 0xRRGGBB.
    auto put = [&](int x, int y, uint32_t c) {
        if (x < 0 || x >= width || y < 0 || y >= height) return;
        uint8_t* px = &rgb[(static_cast<size_t>(y) * width + x) * 3];
        px[0] = c >> 16;
        px[1] = (c >> 8) & 255;
        px[2] = c & 255;
    };
    // Rounding down leaves fewer than width frames undrawn at the end of a long run. The minimum
    // of 1 keeps the divisions by per valid when there are fewer frames than columns.
    const int64_t per = std::max<int64_t>(1, n / width);
    // Levels lie below the waveform at 2.2 rows per dB: 0 dB is row 200, -50 dB row 310 and -90 dB
    // row 398. Anything quieter, including toDb's -200 for silence, is drawn at the -90 line,
    // clear of the ticks that begin at row 412.
    auto dbY = [&](double db) { return wave + 20 + static_cast<int>((-std::clamp(db, -90.0, 0.0)) * 2.2); };
    for (int db = 0; db >= -90; db -= 10)
        for (int x = 0; x < width; x += 2) put(x, dbY(db), 0xDDDDDD);
    for (int x = 0; x < width; ++x) {
        const int64_t a = x * per, b = std::min(n, a + per);
        // Starting both at zero makes each column's bar touch the centre line, even where all the
        // samples have one sign.
        float lo = 0, hi = 0;
        double so = 0, sm = 0, sr = 0;
        for (int64_t i = a; i < b; ++i)
            for (int ch = 0; ch < 2; ++ch) {
                size_t k = static_cast<size_t>(i) * 2 + ch;
                lo = std::min(lo, out.samples[k]);
                hi = std::max(hi, out.samples[k]);
                so += static_cast<double>(out.samples[k]) * out.samples[k];
                // music and residual are indexed per sample like the output, so they must hold two
                // values per frame.
                sm += static_cast<double>(r.music[k]) * r.music[k];
                sr += static_cast<double>(r.residual[k]) * r.residual[k];
            }
        // Columns past the end of a very short run have no frames; counting at least one gives
        // them level zero instead of a division by zero.
        const double cnt = 2.0 * static_cast<double>(std::max<int64_t>(1, b - a));
        // Rows count downwards, so the highest sample gives the upper end: +1 is row 0, 0 is row
        // 90 and -1 is row 180.
        for (int y = static_cast<int>(wave / 2 - hi * wave / 2); y <= static_cast<int>(wave / 2 - lo * wave / 2); ++y)
            put(x, y, 0x607080);
        // The drawing order decides what shows where the curves meet: music (blue) covers output
        // (black), and residual (red) covers both.
        put(x, dbY(toDb(std::sqrt(so / cnt))), 0x000000);
        put(x, dbY(toDb(std::sqrt(sm / cnt))), 0x2050E0);
        put(x, dbY(toDb(std::sqrt(sr / cnt))), 0xE03020);
        if (x % 25 == 0)  // a tick each second
            for (int y = height - 8; y < height; ++y) put(x, y, 0x000000);
    }
    // Each fade is an orange band in the ten rows between the waveform and the 0 dB line, so it
    // hides neither.
    for (const Fade& f : r.fades)
        for (int64_t x = f.start / per; x <= f.end / per; ++x)
            for (int y = wave; y < wave + 10; ++y) put(static_cast<int>(x), y, 0xF0A000);
    // Every other row is left alone, so the curves still show through a start's green line.
    for (const TrackStart& s : r.starts)
        for (int y = 0; y < height; y += 2) put(static_cast<int>(s.at / per), y, 0x20A040);
    (void)tracks;
    // libpng's simplified writer wants the structure zeroed and its version set. The stride of
    // width * 3 matches rgb, whose rows have no padding; a nonzero result means success.
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(width);
    image.height = static_cast<png_uint_32>(height);
    image.format = PNG_FORMAT_RGB;
    return png_image_write_to_file(&image, path.c_str(), 0, rgb.data(), width * 3, nullptr) != 0;
}

}  // namespace soundcheck
