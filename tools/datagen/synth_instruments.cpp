// Instrument voices of the synthesizer: oscillators, envelopes and drums.
// Every voice starts and ends at zero amplitude, so notes never click.
#include <algorithm>
#include <cmath>

#include "tools/datagen/synth_engine.h"

namespace {

// Renders single notes as mono samples. renderNote hands drum notes to renderDrum; for other waves
// it computes an envelope level and one oscillator value per sample and multiplies them. Phases
// are counted in cycles from 0 to 1. Oscillators, filters and noise carry state from one sample to
// the next, so samples must be computed in order. That state is local to the call, so the same
// instrument, note and seed give the same result.
constexpr double kPi = 3.14159265358979323846;

struct Noise {
    uint32_t state;
    // Zero is the one state the shifts in next() can never leave, so it is replaced by 1.
    explicit Noise(uint32_t seed) : state(seed * 2654435761u + 12345u) { if (!state) state = 1; }
    float next() {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        // Maps the 32-bit state to about -1 to 1; a state of 2147483648 gives 0.
        return static_cast<float>(state) / 2147483648.0f - 1.0f;
    }
};

// Band-limited step correction for saw and pulse waves.
double polyBlep(double t, double dt) {
    // t is the phase since the jump and dt the phase step per sample, so only the samples next to
    // a jump are changed. At t = 0 the result is -1, which lifts a raw saw value of -1 to 0, the
    // middle of its jump.
    if (t < dt) {
        t /= dt;
        return t + t - t * t - 1.0;
    }
    if (t > 1.0 - dt) {
        t = (t - 1.0) / dt;
        return t * t + t + t + 1.0;
    }
    return 0.0;
}

double sawAt(double phase, double dt) { return 2.0 * phase - 1.0 - polyBlep(phase, dt); }

double pulseAt(double phase, double dt, double duty) {
    double v = phase < duty ? 1.0 : -1.0;
    v += polyBlep(phase, dt);
    // Moves the falling edge to phase 0 so the same correction fits it: with duty 0.25, phase 0.1
    // becomes 0.85.
    double shifted = phase - duty;
    if (shifted < 0) shifted += 1.0;
    v -= polyBlep(shifted, dt);
    return v;
}

struct OnePole {
    double state = 0, coef = 1;
    // The share of the way to the input covered per sample: 1000 Hz gives 1 - exp(-0.142), about
    // 0.13.
    void setCutoff(double hz) { coef = 1.0 - std::exp(-2.0 * kPi * hz / kSampleRate); }
    double lowpass(double x) { state += coef * (x - state); return state; }
    // Runs the low-pass and so advances its state; each filter in a chain needs its own object.
    double highpass(double x) { return x - lowpass(x); }
};

void renderDrum(int letter, float velocity, uint32_t seed, std::vector<float>& out) {
    Noise noise(seed);
    // Sets the length of out and calls sample once per index in rising order, which the lambdas
    // below need because they advance phase, filters and noise.
    auto fill = [&](double seconds, auto sample) {
        int64_t n = static_cast<int64_t>(seconds * kSampleRate);
        out.assign(n, 0.0f);
        for (int64_t i = 0; i < n; ++i) {
            double t = static_cast<double>(i) / kSampleRate;
            // Ramps of 0.8 ms at the start and 4 ms at the end keep the edges quiet whatever the
            // sample function returns; the first sample is exactly 0.
            double fadeIn = std::min(1.0, t / 0.0008);
            double fadeOut = std::min(1.0, (seconds - t) / 0.004);
            out[i] = static_cast<float>(sample(t) * fadeIn * fadeOut * velocity);
        }
    };
    OnePole hp, lp, hp2;
    double phase = 0;
    switch (letter) {
    case 'k': case 'K': {  // kick: falling sine with a soft click
        fill(0.42, [&](double t) {
            // Falls from 160 Hz toward 45 Hz; after 35 ms it is at about 87 Hz.
            double f = 45.0 + 115.0 * std::exp(-t / 0.035);
            // The phase is summed up step by step because the frequency changes; computing it as f
            // * t would bend the pitch wrongly.
            phase += f / kSampleRate;
            double body = std::sin(2 * kPi * phase) * std::exp(-t / 0.16);
            double click = noise.next() * std::exp(-t / 0.002) * 0.3;
            return (body + click) * (letter == 'K' ? 1.0 : 0.85);
        });
        break;
    }
    case 's': case 'S': {  // snare: noise burst plus a short tone
        // The two filters together keep a band of roughly 900 to 7000 Hz of the noise.
        hp.setCutoff(900);
        lp.setCutoff(7000);
        fill(0.26, [&](double t) {
            phase += 185.0 / kSampleRate;
            double tone = std::sin(2 * kPi * phase) * std::exp(-t / 0.05) * 0.5;
            double n = lp.lowpass(hp.highpass(noise.next())) * std::exp(-t / 0.075) * 1.1;
            return (tone + n) * (letter == 'S' ? 0.9 : 0.7);
        });
        break;
    }
    case 'h': case 'o': case 'b': {  // hats and shaker
        hp.setCutoff(letter == 'b' ? 4500 : 7000);
        // A second high-pass in series makes the cut below the corner steeper.
        hp2.setCutoff(letter == 'b' ? 4500 : 7000);
        double decay = letter == 'o' ? 0.11 : (letter == 'b' ? 0.03 : 0.022);
        double attack = letter == 'b' ? 0.012 : 0.0005;
        // Five decay times bring the envelope down to about 0.7 percent before the buffer ends;
        // for 'o' that is 0.5505 s.
        fill(decay * 5 + attack, [&](double t) {
            double env = std::min(1.0, t / attack) * std::exp(-std::max(0.0, t - attack) / decay);
            return hp2.highpass(hp.highpass(noise.next())) * env * 0.45;
        });
        break;
    }
    case 'c': {  // crash
        hp.setCutoff(3500);
        lp.setCutoff(11000);
        fill(1.6, [&](double t) {
            return lp.lowpass(hp.highpass(noise.next())) * std::exp(-t / 0.45) * 0.45;
        });
        break;
    }
    case 't': case 'm': case 'u': {  // toms: low, mid, high
        double base = letter == 't' ? 90 : (letter == 'm' ? 130 : 180);
        fill(0.4, [&](double t) {
            // Starts at one and a half times the base and settles onto it: 135 Hz down to 90 Hz
            // for 't'.
            double f = base * (1.0 + 0.5 * std::exp(-t / 0.04));
            phase += f / kSampleRate;
            return std::sin(2 * kPi * phase) * std::exp(-t / 0.13) * 0.8;
        });
        break;
    }
    case 'p': {  // clap: three quick noise bursts and a tail
        hp.setCutoff(1000);
        lp.setCutoff(5000);
        fill(0.3, [&](double t) {
            double env = 0;
            for (int k = 0; k < 3; ++k) {
                // The bursts start at 0, 11 and 22 ms. The tail also begins at 22 ms, and taking
                // the larger of the two avoids a step in loudness between them.
                double tk = t - 0.011 * k;
                if (tk >= 0 && tk < 0.011) env = std::max(env, std::exp(-tk / 0.004));
            }
            double tail = t > 0.022 ? std::exp(-(t - 0.022) / 0.07) : 0.0;
            return lp.lowpass(hp.highpass(noise.next())) * std::max(env, tail) * 1.1;
        });
        break;
    }
    case 'r': {  // rim click
        fill(0.06, [&](double t) {
            phase += 1700.0 / kSampleRate;
            return std::sin(2 * kPi * phase) * std::exp(-t / 0.008) * 0.6;
        });
        break;
    }
    default:
        // An unknown letter, including 0, yields an empty buffer.
        out.clear();
    }
}

}  // namespace

void renderNote(const Instrument& inst, const NoteEvent& note, uint32_t seed, std::vector<float>& out) {
    // Drums take only the letter, velocity and seed; note length, pitch, envelope and cutoff do
    // not apply.
    if (inst.wave == "drums") {
        renderDrum(note.drum, note.velocity, seed, out);
        return;
    }
    enum Wave { Pulse, Saw, Tri, Sine, Organ, SuperSaw, Fm, Pluck, NoiseWave };
    const std::string& w = inst.wave;
    // A name not listed here falls back to Pulse, which also serves "pulse" and "square".
    Wave wave = w == "saw" ? Saw : w == "tri" ? Tri : w == "sine" ? Sine : w == "organ" ? Organ
              : w == "supersaw" ? SuperSaw : w == "fm" ? Fm : w == "pluck" ? Pluck
              : w == "noise" ? NoiseWave : Pulse;
    double duty = w == "square" ? 0.5 : inst.duty;

    // Envelope, stepped per sample: linear attack, exponential decay toward
    // the sustain level, then a squared fall to zero over the release.
    const int64_t attackN = std::max<int64_t>(1, static_cast<int64_t>(std::max(0.001f, inst.attack) * kSampleRate));
    const int64_t releaseN = std::max<int64_t>(1, static_cast<int64_t>(std::max(0.001f, inst.release) * kSampleRate));
    // At least one sample is held, even for a note of length 0 or less.
    const int64_t held = std::max<int64_t>(1, note.length);
    // After the decay time exp(-3), about 5 percent, of the distance to the sustain level is left.
    const double decayMul = std::exp(-3.0 / (std::max(1e-4f, inst.decay) * kSampleRate));
    const int64_t total = held + releaseN;
    out.assign(total, 0.0f);

    double pitch = note.pitch + 12.0 * inst.octave;
    // Note 69 is 440 Hz and 12 semitones double it, so 81 gives 880 Hz.
    double baseFreq = 440.0 * std::pow(2.0, (pitch - 69.0) / 12.0);
    Noise noise(seed);
    OnePole lp1, lp2;
    if (inst.cutoff > 0) {
        lp1.setCutoff(inst.cutoff);
        lp2.setCutoff(inst.cutoff);
    }
    // Different starting points keep the three supersaw voices from adding up to one loud edge;
    // other waves use only the first.
    double phases[3] = {0, 0.33, 0.71};
    double modPhase = 0;
    // Detune is in cents, 1200 to the octave: 10 cents give a ratio of about 1.0058.
    const double spread = std::pow(2.0, inst.detune / 1200.0);
    const double fmMul = std::exp(-1.0 / (std::max(0.01f, inst.fmDecay) * kSampleRate));
    double fmIndex = inst.fmIndex;

    // Karplus-Strong string for plucks.
    std::vector<double> string;
    size_t stringPos = 0;
    if (wave == Pluck) {
        // The string holds one period: 44100 / 440 = 100.2 gives 100 samples. At least 2 are
        // needed so that a sample has a neighbour.
        size_t n = std::max<size_t>(2, static_cast<size_t>(kSampleRate / baseFreq + 0.5));
        string.resize(n);
        OnePole shape;
        shape.setCutoff(std::min(12000.0, baseFreq * 10));
        // The string starts as noise, filtered at ten times the note's frequency but no higher
        // than 12000 Hz.
        for (auto& v : string) v = shape.lowpass(noise.next());
    }
    const double damp = 0.5 + 0.5 * (1.0 - inst.damping);

    double decayPart = 1.0, level = 0.0, releaseFrom = 0.0;
    const double vibStep = 2 * kPi * inst.vibratoRate / kSampleRate;
    for (int64_t i = 0; i < total; ++i) {
        if (i < held) {
            if (i < attackN) level = static_cast<double>(i) / attackN;
            else {
                level = inst.sustain + (1.0 - inst.sustain) * decayPart;
                decayPart *= decayMul;
            }
            // Remembers the last held level, so the release starts from there without a step. With
            // an attack of 441 samples and a note of 100, it starts at 99 / 441, about 0.22.
            releaseFrom = level;
        } else {
            double k = static_cast<double>(i - held) / releaseN;
            level = releaseFrom * (1.0 - k) * (1.0 - k);
        }
        double freq = baseFreq;
        if (inst.vibratoDepth > 0) {
            double t = static_cast<double>(i) / kSampleRate;
            if (t > inst.vibratoDelay) {
                // The vibrato grows to its full depth over 0.2 s instead of setting in at once.
                double depth = inst.vibratoDepth * std::min(1.0, (t - inst.vibratoDelay) / 0.2);
                freq *= 1.0 + depth * std::sin(vibStep * static_cast<double>(i)) * 0.05776;  // semitone ~ 5.78%
            }
        }
        double dt = freq / kSampleRate;
        double v = 0;
        switch (wave) {
        case Pulse: v = pulseAt(phases[0], dt, duty) * 0.8; break;
        case Saw: v = sawAt(phases[0], dt) * 0.8; break;
        case Tri: v = 1.0 - 4.0 * std::fabs(phases[0] - 0.5); break;
        case Sine: v = std::sin(2 * kPi * phases[0]); break;
        case Organ: {
            double s1 = std::sin(2 * kPi * phases[0]), c1 = std::cos(2 * kPi * phases[0]);
            // Harmonics 2 and 3 come from the identities 2sc and s(3 - 4s²), which spares two more
            // sine calls per sample.
            v = s1 * 0.6 + 2 * s1 * c1 * 0.3 + s1 * (3 - 4 * s1 * s1) * 0.15;  // harmonics 1, 2, 3
            break;
        }
        case SuperSaw: {
            // One voice lies above the note and one below it by the same ratio, so the chord stays
            // centred on the pitch.
            double d1 = dt * spread, d2 = dt / spread;
            v = (sawAt(phases[0], dt) + sawAt(phases[1], d1) + sawAt(phases[2], d2)) * 0.33;
            phases[1] += d1;
            phases[2] += d2;
            if (phases[1] >= 1.0) phases[1] -= 1.0;
            if (phases[2] >= 1.0) phases[2] -= 1.0;
            break;
        }
        case Fm:
            modPhase += dt * inst.fmRatio;
            // floor removes several whole cycles at once, which a high fmRatio can add in one
            // step.
            if (modPhase >= 1.0) modPhase -= std::floor(modPhase);
            v = std::sin(2 * kPi * phases[0] + fmIndex * std::sin(2 * kPi * modPhase));
            // The falling index takes the sidebands away, so the tone moves toward a plain sine.
            fmIndex *= fmMul;
            break;
        case Pluck: {
            // The pitch of a pluck comes from the string's length alone, so vibrato has no effect
            // on it.
            size_t next = stringPos + 1 == string.size() ? 0 : stringPos + 1;
            double s0 = string[stringPos];
            double avg = (s0 + string[next]) * 0.5;
            string[stringPos] = (s0 * (1.0 - damp) + avg * damp) * 0.996;
            stringPos = next;
            v = s0;
            break;
        }
        case NoiseWave: v = noise.next() * 0.5; break;
        }
        phases[0] += dt;
        // Keeps the phase below 1, the range the edge corrections expect.
        if (phases[0] >= 1.0) phases[0] -= 1.0;
        // Filtering comes before the envelope, so the filter's memory cannot ring on past the
        // release.
        if (inst.cutoff > 0) v = lp2.lowpass(lp1.lowpass(v));
        out[i] = static_cast<float>(v * level * note.velocity);
    }
}
