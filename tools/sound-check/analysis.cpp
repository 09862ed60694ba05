// The analysis: where each track starts, the music predicted from its file,
// its gain window by window, the residual (the effects), and the checks on
// level, clipping, joins, fades and effects.
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "tools/sound-check/sound_check.h"

namespace soundcheck {
namespace {

constexpr double kStep = static_cast<double>(kSourceRate) / kDeviceRate;

std::string where(int64_t frame) {
    char text[32];
    std::snprintf(text, sizeof text, "%.3f s", seconds(frame));
    return text;
}

// How well music explains the output over a probe (one second after
// kProbeSkip from `at`): the fitted gain and the correlation. Effects over
// the probe lower the correlation but leave the gain where it is, as they
// have nothing in common with the music.
struct ProbeFit {
    double gain = 0, correlation = 0;
};
ProbeFit fitProbe(const float* o, const float* music) {
    double oh = 0, hh = 0, oo = 0;
    for (int32_t i = kProbeSkip * 2; i < (kProbeSkip + kProbeLength) * 2; ++i) {
        oh += static_cast<double>(o[i]) * music[i];
        hh += static_cast<double>(music[i]) * music[i];
        oo += static_cast<double>(o[i]) * o[i];
    }
    ProbeFit f;
    if (hh < 1e-6 * kProbeLength || oo <= 0) return f;  // silence cannot be placed
    f.gain = oh / hh;
    f.correlation = oh / std::sqrt(oo * hh);
    return f;
}

// Fits the head of every track at every device buffer start. A candidate
// that the track already playing explains at least as well is that track
// going on (songs repeat their own phrases), not a start.
std::vector<TrackStart> findStartsIn(const Audio& out, const std::vector<Track>& tracks) {
    std::vector<TrackStart> candidates;
    const int64_t n = out.frames();
    const int32_t end = kProbeSkip + kProbeLength;
    std::vector<float> head(static_cast<size_t>(end) * 2);
    for (size_t t = 0; t < tracks.size(); ++t) {
        for (int32_t i = 0; i < end; ++i) trackFrame(tracks[t], i * kStep, &head[static_cast<size_t>(i) * 2]);
        for (int64_t at = 0; at + end <= n; at += kDeviceBlock) {
            ProbeFit f = fitProbe(&out.samples[static_cast<size_t>(at) * 2], head.data());
            const double offDb = std::fabs(toDb(f.gain));
            if ((offDb <= kStartGainDb && f.correlation >= kStartCorrelation) ||
                (offDb <= kFarStartGainDb && f.correlation >= kFarStartCorrelation))
                candidates.push_back({static_cast<int32_t>(t), at, toDb(f.gain), f.correlation});
        }
    }
    std::sort(candidates.begin(), candidates.end(), [](const TrackStart& a, const TrackStart& b) {
        return a.at != b.at ? a.at < b.at : a.fit > b.fit;
    });
    std::vector<TrackStart> starts;
    std::vector<float> going(static_cast<size_t>(end) * 2);
    for (const TrackStart& c : candidates) {
        if (!starts.empty()) {
            const TrackStart& now = starts.back();
            if (c.at == now.at) continue;  // another track fits worse at the same place
            for (int32_t i = 0; i < end; ++i)
                trackFrame(tracks[now.track], static_cast<double>(c.at - now.at + i) * kStep,
                           &going[static_cast<size_t>(i) * 2]);
            ProbeFit g = fitProbe(&out.samples[static_cast<size_t>(c.at) * 2], going.data());
            if (g.correlation >= c.fit) continue;
            // Candidates within one probe of each other overlap: the one
            // that correlates best is the start (a song's head also echoes
            // the end of the sound before it, and a block late fits well too).
            if (c.at - now.at < kProbeLength) {
                if (c.fit > now.fit) starts.back() = c;
                continue;
            }
        }
        starts.push_back(c);
    }
    return starts;
}

double rmsOf(const std::vector<float>& v, int64_t from, int64_t to) {  // interleaved frames
    double s = 0;
    for (int64_t i = from * 2; i < to * 2; ++i) s += static_cast<double>(v[i]) * v[i];
    return to > from ? std::sqrt(s / (2.0 * static_cast<double>(to - from))) : 0.0;
}

double percentile(std::vector<float>& v, double p) {
    if (v.empty()) return 0;
    size_t k = std::min(v.size() - 1, static_cast<size_t>(static_cast<double>(v.size()) * p / 100.0));
    std::nth_element(v.begin(), v.begin() + static_cast<long>(k), v.end());
    return v[k];
}

}  // namespace

std::vector<TrackStart> findStarts(const Audio& output, const std::vector<Track>& tracks) {
    return findStartsIn(output, tracks);
}

Report analyse(const Audio& output, const std::vector<Track>& tracks) {
    Report r;
    const int64_t n = output.frames();
    const std::vector<float>& o = output.samples;
    r.seconds = seconds(n);
    r.starts = findStartsIn(output, tracks);

    // The music as the mixer would play it at gain 1, segment by segment.
    std::vector<float> p(o.size(), 0.0f);
    std::vector<int32_t> segmentOf(static_cast<size_t>(n), -1);
    for (size_t s = 0; s < r.starts.size(); ++s) {
        const TrackStart& st = r.starts[s];
        const int64_t until = s + 1 < r.starts.size() ? r.starts[s + 1].at : n;
        for (int64_t i = st.at; i < until; ++i) {
            trackFrame(tracks[st.track], static_cast<double>(i - st.at) * kStep, &p[static_cast<size_t>(i) * 2]);
            segmentOf[i] = static_cast<int32_t>(s);
        }
    }

    // The music's gain per window, fitted, then drawn as a line through the
    // window centres so that ramps and fades are followed.
    const int64_t windows = (n + kGainWindow - 1) / kGainWindow;
    std::vector<double> gain(static_cast<size_t>(windows), 0.0);
    std::vector<double> musicPower(static_cast<size_t>(windows), 0.0);
    std::vector<char> clean(static_cast<size_t>(windows), 0);  // the music explains the window
    for (int64_t w = 0; w < windows; ++w) {
        int64_t a = w * kGainWindow, b = std::min(n, a + kGainWindow);
        double op = 0, pp = 0;
        for (int64_t i = a * 2; i < b * 2; ++i) {
            op += static_cast<double>(o[i]) * p[i];
            pp += static_cast<double>(p[i]) * p[i];
        }
        musicPower[w] = pp / (2.0 * static_cast<double>(b - a));
        gain[w] = pp > 1e-12 * static_cast<double>(b - a) ? std::max(0.0, op / pp) : 0.0;
        double oo = 0;
        for (int64_t i = a * 2; i < b * 2; ++i) oo += static_cast<double>(o[i]) * o[i];
        const double explained = gain[w] * gain[w] * pp;
        clean[w] = explained > 0 && std::max(0.0, oo - 2 * gain[w] * op + explained) < kCleanRatio * explained;
    }
    auto gainAt = [&](int64_t i) {
        double c = (static_cast<double>(i) + 0.5) / kGainWindow - 0.5;
        int64_t w = static_cast<int64_t>(std::floor(c));
        double f = c - static_cast<double>(w);
        int64_t w0 = std::clamp<int64_t>(w, 0, windows - 1), w1 = std::clamp<int64_t>(w + 1, 0, windows - 1);
        // No line across a track start: the old track's gain ends there.
        if (segmentOf[w0 * kGainWindow] != segmentOf[i]) return gain[w1];
        if (segmentOf[std::min(n - 1, w1 * kGainWindow)] != segmentOf[i]) return gain[w0];
        return gain[w0] * (1 - f) + gain[w1] * f;
    };
    // Where the gain jumps between neighbouring windows (a start's rise, a
    // cut's fall, the last steps of a fade) the line through the windows
    // misses the mixer's ramp by a little: residual there belongs to the join.
    std::vector<char> transition(static_cast<size_t>(windows), 0);
    for (int64_t w = 1; w < windows; ++w) {
        const double hi = std::max(gain[w], gain[w - 1]), lo = std::min(gain[w], gain[w - 1]);
        // Judged where the music explains the output, on one side at least:
        // under loud effects a 5 ms gain is too rough to tell.
        if ((clean[w] || clean[w - 1]) && hi > 0 && lo < hi * kTransitionRatio)
            for (int64_t k = std::max<int64_t>(0, w - 2); k <= std::min(windows - 1, w + 1); ++k) transition[k] = 1;
    }
    r.music.assign(o.size(), 0.0f);
    r.residual.assign(o.size(), 0.0f);
    for (int64_t i = 0; i < n; ++i) {
        float g = static_cast<float>(gainAt(i));
        for (int ch = 0; ch < 2; ++ch) {
            size_t k = static_cast<size_t>(i) * 2 + ch;
            r.music[k] = p[k] * g;
            r.residual[k] = o[k] - r.music[k];
        }
    }

    // Clipping and the limiter.
    for (int64_t i = 0; i < n * 2; ++i) {
        float a = std::fabs(o[i]);
        if (a >= kFullScale) ++r.samplesAtFullScale;
        if (a > kLimiterKnee) ++r.samplesAboveKnee;
        if (a > r.peak) {
            r.peak = a;
            r.peakAt = i / 2;
        }
    }
    if (r.samplesAtFullScale > 0)
        r.failures.push_back(std::to_string(r.samplesAtFullScale) + " samples at or beyond full scale (first peak " +
                             where(r.peakAt) + ")");

    // Effects: where the residual stands above the floor.
    const double floorAmp = std::pow(10.0, kEffectFloorDb / 20);
    const double relativeFloor = std::pow(10.0, kEffectRelativeFloorDb / 20);
    // The music's RMS over the masking window around a frame.
    std::vector<double> musicEnergy(static_cast<size_t>(n) + 1, 0.0);
    for (int64_t i = 0; i < n; ++i) {
        const double l = r.music[static_cast<size_t>(i) * 2], rr = r.music[static_cast<size_t>(i) * 2 + 1];
        musicEnergy[i + 1] = musicEnergy[i] + l * l + rr * rr;
    }
    auto musicAround = [&](int64_t centre) {
        const int64_t a = std::max<int64_t>(0, centre - kMaskingWindow / 2), b = std::min(n, centre + kMaskingWindow / 2);
        return b > a ? std::sqrt(std::max(0.0, musicEnergy[b] - musicEnergy[a]) / (2.0 * static_cast<double>(b - a))) : 0.0;
    };
    const int64_t ew = (n + kEffectWindow - 1) / kEffectWindow;
    std::vector<char> loud(static_cast<size_t>(ew), 0);
    for (int64_t w = 0; w < ew; ++w) {
        int64_t a = w * kEffectWindow, b = std::min(n, a + kEffectWindow);
        const double level = rmsOf(r.residual, a, b);
        loud[w] = level > floorAmp && level > musicAround((a + b) / 2) * relativeFloor;
    }
    std::vector<char> inEffect(static_cast<size_t>(n), 0), inRamp(static_cast<size_t>(n), 0);
    const int64_t gapWindows = kEffectGapMs * kDeviceRate / 1000 / kEffectWindow;
    for (int64_t w = 0; w < ew;) {
        if (!loud[w]) {
            ++w;
            continue;
        }
        int64_t last = w;
        for (int64_t k = w + 1; k < ew && k <= last + gapWindows; ++k)
            if (loud[k]) last = k;
        EffectEvent e;
        e.start = w * kEffectWindow;
        e.end = std::min(n, (last + 1) * kEffectWindow);
        w = last + 1;
        bool ramp = e.end - e.start < kMaxRampResidualMs * kDeviceRate / 1000;
        if (ramp) {
            ramp = false;
            for (int64_t i = e.start; i < e.end && !ramp; i += kGainWindow) ramp = transition[i / kGainWindow];
        }
        if (ramp) {  // judged as a join (by the output's own steps) instead
            for (int64_t i = e.start; i < e.end; ++i) inRamp[i] = 1;
            continue;
        }
        if (e.end - e.start < kMinEffectMs * kDeviceRate / 1000) continue;  // a click, if anything: see below
        // Its loudest 50 ms against the music under it.
        double best = -1;
        for (int64_t a = e.start; a < e.end; a += kEffectWindow) {
            int64_t b = std::min(n, a + kEffectLoudestWindow);
            double level = rmsOf(r.residual, a, b);
            if (level > best) {
                best = level;
                e.levelDb = toDb(level);
                const int64_t centre = (a + b) / 2;
                e.musicDb = toDb(musicAround(centre));
            }
        }
        e.overMusic = e.musicDb > kSilenceFloorDb + 40;  // music audible under it
        e.marginDb = e.overMusic ? e.levelDb - e.musicDb : 200;
        for (int64_t i = e.start; i < e.end; ++i) inEffect[i] = 1;
        r.effects.push_back(e);
    }

    // Ordinary steps of the music as heard, outside effects; the output's
    // steps, and those the music does not explain.
    std::vector<float> musicSteps;
    musicSteps.reserve(static_cast<size_t>(n) * 2);
    std::vector<float> unexplained(static_cast<size_t>(n), 0.0f);
    for (int64_t i = 1; i < n; ++i) {
        for (int ch = 0; ch < 2; ++ch) {
            size_t k = static_cast<size_t>(i) * 2 + ch;
            float step = std::fabs(o[k] - o[k - 2]);
            if (step > r.worstStep) {
                r.worstStep = step;
                r.worstStepAt = i;
            }
            unexplained[i] = std::max(unexplained[i], std::fabs(r.residual[k] - r.residual[k - 2]));
            if (!inEffect[i] && segmentOf[i] >= 0 && segmentOf[i] == segmentOf[i - 1]) {
                float ms = std::fabs(r.music[k] - r.music[k - 2]);
                if (ms > 0) musicSteps.push_back(ms);
                r.largestMusicStep = std::max(r.largestMusicStep, ms);
            }
        }
        if (!inEffect[i] && !inRamp[i] && unexplained[i] > r.worstUnexplainedStep) {
            r.worstUnexplainedStep = unexplained[i];
            r.worstUnexplainedAt = i;
        }
    }
    r.ordinaryStep = static_cast<float>(percentile(musicSteps, kOrdinaryStepPercentile));
    if (r.ordinaryStep > 0 && r.worstUnexplainedStep > r.ordinaryStep)
        r.failures.push_back("a step of " + std::to_string(r.worstUnexplainedStep) +
                             " that the music does not explain, outside any effect, at " + where(r.worstUnexplainedAt));

    // Joins: track starts (and the cut of the track before), loop seams,
    // effect onsets and ends.
    // At a start or a cut the mixer ramps the music in or out, which the
    // gain line follows only roughly: there the output's own steps count
    // where a missing ramp would jump (the start's first frame, the cut's
    // last sound), and the ramped music's steps are small.
    auto outputStep = [&](int64_t from, int64_t to) {
        float worst = 0;
        for (int64_t i = std::max<int64_t>(1, from); i < std::min(n, to); ++i)
            for (int ch = 0; ch < 2; ++ch)
                worst = std::max(worst, std::fabs(o[static_cast<size_t>(i) * 2 + ch] - o[static_cast<size_t>(i - 1) * 2 + ch]));
        return worst;
    };
    auto joinStep = [&](int64_t from, int64_t to) {
        float worst = 0;
        for (int64_t i = std::max<int64_t>(1, from); i < std::min(n, to); ++i) worst = std::max(worst, unexplained[i]);
        return worst;
    };
    for (size_t s = 0; s < r.starts.size(); ++s) {
        const TrackStart& st = r.starts[s];
        // A start without its ramp would jump at the buffer's first frame.
        r.joins.push_back({"start of " + tracks[st.track].name, st.at, outputStep(st.at - 1, st.at + 2)});
        if (!tracks[st.track].looping) continue;
        const int64_t until = s + 1 < r.starts.size() ? r.starts[s + 1].at : n;
        const double period = static_cast<double>(tracks[st.track].pcm.frames()) / kStep;
        for (int m = 1;; ++m) {
            int64_t seam = st.at + static_cast<int64_t>(std::llround(period * m));
            if (seam >= until) break;
            r.joins.push_back({"loop seam of " + tracks[st.track].name, seam,
                               joinStep(seam - kJoinReach, seam + kJoinReach)});
        }
    }
    const float onsetAmp = static_cast<float>(floorAmp);
    for (const EffectEvent& e : r.effects) {
        int64_t onset = e.start, last = e.end - 1;
        for (int64_t i = std::max<int64_t>(0, e.start - kEffectWindow); i < e.end; ++i)
            if (std::fabs(r.residual[i * 2]) > onsetAmp || std::fabs(r.residual[i * 2 + 1]) > onsetAmp) {
                onset = i;
                break;
            }
        for (int64_t i = std::min(n - 1, e.end + kEffectWindow); i > onset; --i)
            if (std::fabs(r.residual[i * 2]) > onsetAmp || std::fabs(r.residual[i * 2 + 1]) > onsetAmp) {
                last = i;
                break;
            }
        r.joins.push_back({"effect onset", onset, joinStep(onset - 8, onset + kJoinReach)});
        r.joins.push_back({"effect end", last, joinStep(last - kJoinReach, last + 8)});
    }

    // Fades: in a segment, the music's gain falls from about 0 dB by more
    // than 40 dB and does not come back.
    const double fadeEnd = std::pow(10.0, kFadeEndDb / 20);
    const double floorSilence = std::pow(10.0, kSilenceFloorDb / 20);
    for (size_t s = 0; s < r.starts.size(); ++s) {
        const int64_t from = r.starts[s].at, until = s + 1 < r.starts.size() ? r.starts[s + 1].at : n;
        const int64_t w0 = from / kGainWindow + 1, w1 = until / kGainWindow;  // whole windows only
        int64_t lastLoud = -1, firstQuiet = -1;
        for (int64_t w = w0; w < w1; ++w) {
            if (musicPower[w] < 1e-10) continue;  // the music itself is silent here
            if (gain[w] >= std::pow(10.0, -1.0 / 20) && clean[w]) {
                lastLoud = w;
                firstQuiet = -1;
            } else if (gain[w] < fadeEnd && firstQuiet < 0 && lastLoud >= 0) {
                firstQuiet = w;
            }
        }
        if (lastLoud < 0 || firstQuiet < 0) continue;
        Fade f;
        f.start = (lastLoud + 1) * kGainWindow;
        // The next sound: the next track, or the next effect after the fade.
        f.quietUntil = until;
        for (const EffectEvent& e : r.effects)
            if (e.start > firstQuiet * kGainWindow && e.start < f.quietUntil) {
                f.quietUntil = e.start;
                break;
            }
        // The fade ends where the output falls below the floor for good.
        f.end = -1;
        for (int64_t i = f.quietUntil - 1; i >= f.start; --i)
            if (!inEffect[i] && (std::fabs(o[i * 2]) > floorSilence || std::fabs(o[i * 2 + 1]) > floorSilence)) {
                f.end = i + 1;
                break;
            }
        if (f.end < 0) f.end = f.start;
        f.segmentEnd = until;
        if (f.end - f.start < kMinFadeMs * kDeviceRate / 1000) {  // cut off, not faded
            r.joins.push_back({"cut of " + tracks[r.starts[s].track].name, f.end,
                               outputStep(f.end - 2, f.end + 2)});  // where it ends: at once, or ramped
            continue;
        }
        double loudest = 0;
        for (int64_t i = f.end; i < f.quietUntil; ++i)
            if (!inEffect[i]) loudest = std::max<double>(loudest, std::max(std::fabs(o[i * 2]), std::fabs(o[i * 2 + 1])));
        f.floorDb = toDb(loudest);
        // Digital silence: from the last sample that is not zero.
        f.silentFrom = f.quietUntil;
        for (int64_t i = f.quietUntil - 1; i >= f.end && !inEffect[i] && o[i * 2] == 0.0f && o[i * 2 + 1] == 0.0f; --i)
            f.silentFrom = i;
        double last = 0;  // the level the music had left when it stopped
        for (int64_t i = std::max(f.start, f.silentFrom - kDeviceRate / 50); i < f.silentFrom; ++i)
            if (!inEffect[i]) last = std::max<double>(last, std::max(std::fabs(o[i * 2]), std::fabs(o[i * 2 + 1])));
        f.lastDb = toDb(last);
        r.fades.push_back(f);
        // Quiet until the next sound; when the recording ends first, for a
        // while at least.
        const int64_t minQuiet = f.quietUntil == n ? kMinQuietMs * kDeviceRate / 1000 : 1;
        if (f.end + minQuiet > f.quietUntil)
            r.failures.push_back("the fade from " + where(f.start) + " does not fall below " +
                                 std::to_string(static_cast<int>(kSilenceFloorDb)) + " dBFS before the next sound at " +
                                 where(f.quietUntil));
        else
            r.joins.push_back({"end of fade", f.end, joinStep(f.end - kJoinReach, f.end + kJoinReach)});
    }
    auto inFade = [&](int64_t a, int64_t b) {
        for (const Fade& f : r.fades)
            if (a < f.segmentEnd && b > f.start) return true;  // the track is gone after its fade
        return false;
    };
    // An effect sounding at a join brings its own steps: there the larger of
    // the music's ordinary step and the effect's own is allowed. A track
    // that starts with an effect (a menu sound as a game begins: the two
    // often fall in the same device buffer) sums the two, as the output
    // does; elsewhere a fault's own residual would pass for an effect and
    // excuse itself.
    for (EffectEvent& e : r.effects) {
        std::vector<float> steps;
        for (int64_t i = std::max<int64_t>(1, e.start); i < e.end; ++i)
            for (int ch = 0; ch < 2; ++ch)
                steps.push_back(std::fabs(r.residual[static_cast<size_t>(i) * 2 + ch] -
                                          r.residual[static_cast<size_t>(i - 1) * 2 + ch]));
        e.ordinaryStep = static_cast<float>(percentile(steps, kOrdinaryStepPercentile));
    }
    for (Join& j : r.joins) {
        j.allowed = r.ordinaryStep;
        for (const EffectEvent& e : r.effects)
            if (e.start < j.at + kJoinReach && e.end > j.at - kJoinReach)
                j.allowed = j.what.rfind("start of", 0) == 0 ? j.allowed + e.ordinaryStep
                                                             : std::max(j.allowed, e.ordinaryStep);
        if (j.allowed > 0 && j.step > j.allowed)
            r.failures.push_back("a click at the " + j.what + " at " + where(j.at) + ": step " +
                                 std::to_string(j.step) + " beyond the ordinary " + std::to_string(j.allowed) +
                                 " of what sounds there");
    }

    // The level: one-second windows of music, effects left out.
    for (size_t s = 0; s < r.starts.size(); ++s) {
        const TrackStart& st = r.starts[s];
        const int64_t until = s + 1 < r.starts.size() ? r.starts[s + 1].at : n;
        for (int64_t a = st.at + kDeviceBlock; a + kLevelWindow <= until; a += kLevelWindow) {
            const int64_t b = a + kLevelWindow;
            if (inFade(a, b)) continue;
            // The gain over the music alone where half the second is free of
            // effects; else over all of it (effects have nothing in common
            // with the music, so over a second they leave the gain alone).
            int64_t free = 0;
            for (int64_t i = a; i < b; ++i) free += inEffect[i] ? 0 : 1;
            const bool skipEffects = free >= kLevelWindow / 2;
            if (!skipEffects && rmsOf(r.residual, a, b) > rmsOf(r.music, a, b)) continue;  // drowned by effects
            double op = 0, pp = 0;
            for (int64_t i = a; i < b; ++i) {
                if (skipEffects && inEffect[i]) continue;
                for (int ch = 0; ch < 2; ++ch) {
                    const size_t k = static_cast<size_t>(i) * 2 + ch;
                    op += static_cast<double>(o[k]) * p[k];
                    pp += static_cast<double>(p[k]) * p[k];
                }
            }
            const double used = static_cast<double>(skipEffects ? free : kLevelWindow);
            if (pp < 1e-8 * used) continue;
            LevelWindow l;
            l.track = st.track;
            l.at = a;
            l.gainDb = toDb(op / pp);
            l.trackRmsDb = toDb(std::sqrt(pp / (2.0 * used)));
            l.rmsDb = l.trackRmsDb + l.gainDb;
            l.op = op;
            l.pp = pp;
            l.judged = skipEffects;
            r.levels.push_back(l);
            // Judged alone only when half of it is free of effects; under
            // effects a half second's gain is too rough, and the window
            // counts toward its stretch only.
            if (skipEffects && std::fabs(l.gainDb) > std::fabs(r.worstLevelErrorDb)) {
                r.worstLevelErrorDb = l.gainDb;
                r.worstLevelAt = a;
            }
        }
    }
    if (std::fabs(r.worstLevelErrorDb) > kWindowGainToleranceDb)
        r.failures.push_back("the music is " + std::to_string(r.worstLevelErrorDb) + " dB off its level at " +
                             where(r.worstLevelAt));
    for (size_t s = 0; s < r.starts.size(); ++s) {  // each stretch of a track as a whole
        double op = 0, pp = 0;
        for (const LevelWindow& l : r.levels)
            if (l.at >= r.starts[s].at && (s + 1 == r.starts.size() || l.at < r.starts[s + 1].at)) {
                op += l.op;
                pp += l.pp;
            }
        if (pp <= 0) continue;
        const double db = toDb(op / pp);
        r.stretchGainDb.push_back({static_cast<int32_t>(s), db});
        if (std::fabs(db) > kMusicGainToleranceDb)
            r.failures.push_back(tracks[r.starts[s].track].name + " from " + where(r.starts[s].at) + " is " +
                                 std::to_string(db) + " dB off its level");
    }

    // Effects over music.
    for (const EffectEvent& e : r.effects)
        if (e.overMusic && e.marginDb < kEffectMarginDb)
            r.failures.push_back("an effect at " + where(e.start) + " is " + std::to_string(-e.marginDb) +
                                 " dB under the music");
    return r;
}

}  // namespace soundcheck
