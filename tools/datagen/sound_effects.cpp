// Sound effects: layered tones and noises with pitch sweeps and envelopes,
// read from data-src/sounds/effects.txt. Looping effects are rendered so
// that their end runs into their start.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <sstream>

#include "tools/datagen/synth_engine.h"

namespace {

// Turns a text description of sound effects into stereo samples in two steps. parseEffects builds
// a list of effects, attaching each layer line to the effect most recently opened, and stops at
// the first bad line. renderEffect then synthesizes one effect by adding its layers into a shared
// buffer, where a layer passes through oscillator, filters, envelope and pan in that order. Reverb
// or loop cross-fading follows once the layers are mixed, and level normalising comes last. Noise
// is seeded by layer position, so repeated renders use the same random sequence.
constexpr double kPi = 3.14159265358979323846;

// Returns false for an unknown key, which the parser reports. Values are read with atof, so text
// that is not a number becomes 0 without an error.
bool setLayer(EffectLayer& l, const std::string& key, const std::string& val) {
    float f = static_cast<float>(std::atof(val.c_str()));
    if (key == "wave") l.wave = val;
    else if (key == "start") l.start = f;
    else if (key == "len") l.length = f;
    else if (key == "f") l.freq = f;
    else if (key == "f2") l.freqEnd = f;
    else if (key == "a") l.attack = f;
    else if (key == "d") l.decay = f;
    else if (key == "s") l.sustain = f;
    else if (key == "r") l.release = f;
    else if (key == "vol") l.volume = f;
    else if (key == "pan") l.pan = f;
    else if (key == "duty") l.duty = f;
    else if (key == "lp") l.lowpass = f;
    else if (key == "lp2") l.lowpassEnd = f;
    else if (key == "hp") l.highpass = f;
    else if (key == "vib") l.vibratoDepth = f;
    else if (key == "vibrate") l.vibratoRate = f;
    else if (key == "trem") l.tremoloDepth = f;
    else if (key == "tremrate") l.tremoloRate = f;
    else return false;
    return true;
}

// A xorshift generator for noise between about -1 and 1. The state must not be zero, since shifts
// and xors would then give zero for ever.
struct Rng {
    uint32_t s;
    float next() {
        s ^= s << 13;
        s ^= s >> 17;
        s ^= s << 5;
        return static_cast<float>(s) / 2147483648.0f - 1.0f;
    }
};

}  // namespace

// On failure, error names the line, and effects still holds what was parsed before it.
bool parseEffects(const std::string& text, std::vector<Effect>& effects, std::string& error) {
    std::istringstream in(text);
    std::string raw;
    int lineNo = 0;
    while (std::getline(in, raw)) {
        ++lineNo;
        for (size_t h = 0; h < raw.size(); ++h)  // a comment starts with '#' at a word start (F#4 is a note)
            if (raw[h] == '#' && (h == 0 || raw[h - 1] == ' ' || raw[h - 1] == '\t')) {
                raw.erase(h);
                break;
            }
        std::istringstream ls(raw);
        std::vector<std::string> toks;
        std::string t;
        while (ls >> t) toks.push_back(t);
        if (toks.empty()) continue;
        // Sets the message and yields false, so a caller can report and leave in one return
        // statement.
        auto bad = [&](const std::string& what) {
            error = "effects.txt:" + std::to_string(lineNo) + ": " + what;
            return false;
        };
        // An effect line without an output name fails this test and ends up reported as an unknown
        // line.
        if (toks[0] == "effect" && toks.size() >= 2) {
            Effect e;
            e.output = toks[1];
            for (size_t i = 2; i < toks.size(); ++i) {
                // loop is a bare flag and has to be caught before the search for an equals sign.
                if (toks[i] == "loop") { e.loop = true; continue; }
                size_t eq = toks[i].find('=');
                if (eq == std::string::npos) return bad("bad option " + toks[i]);
                std::string k = toks[i].substr(0, eq);
                float v = static_cast<float>(std::atof(toks[i].c_str() + eq + 1));
                if (k == "length") e.length = v;
                else if (k == "peak") e.peak = v;
                else if (k == "reverb") e.reverb = v;
                else return bad("bad option " + toks[i]);
            }
            effects.push_back(e);
        } else if (toks[0] == "layer") {
            if (effects.empty()) return bad("layer before effect");
            EffectLayer l;
            for (size_t i = 1; i < toks.size(); ++i) {
                size_t eq = toks[i].find('=');
                if (eq == std::string::npos || !setLayer(l, toks[i].substr(0, eq), toks[i].substr(eq + 1)))
                    return bad("bad layer option " + toks[i]);
            }
            effects.back().layers.push_back(l);
        } else {
            return bad("unknown line " + toks[0]);
        }
    }
    return true;
}

Stereo renderEffect(const Effect& effect) {
    const int64_t frames = static_cast<int64_t>(effect.length * kSampleRate);
    // A looping effect is rendered with an overlap that is cross-faded into its head.
    const int64_t overlap = effect.loop ? frames / 4 : 0;
    // With 400 frames a loop renders 500; the extra 100 continue the sound past the loop point for
    // the cross-fade below.
    const int64_t total = frames + overlap;
    Stereo out;
    out.samples.assign(2 * total, 0.0f);
    uint32_t seed = 1;
    for (const auto& l : effect.layers) {
        // The multiplier is odd, so a nonzero seed cannot wrap to a zero state. Raising the seed
        // per layer gives layers different noise.
        Rng rng{0x9E3779B9u * ++seed};
        double phase = 0;
        double lpState = 0, lpState2 = 0, hpState = 0;
        int64_t begin = static_cast<int64_t>(l.start * kSampleRate);
        int64_t held = static_cast<int64_t>(l.length * kSampleRate);
        // The minimum of one millisecond keeps the release division below away from zero.
        int64_t rel = static_cast<int64_t>(std::max(0.001f, l.release) * kSampleRate);
        // In a loop a layer sounds until the buffer ends, whatever its length says; length then
        // sets just the duration of the sweeps.
        int64_t span = effect.loop ? total - begin : held + rel;
        // Equal-power panning: pan 0 gives about 1 on both sides, pan -1 gives 1.4142 left and 0
        // right.
        double angle = (std::clamp(l.pan, -1.0f, 1.0f) + 1.0) * kPi / 4;
        float gl = static_cast<float>(std::cos(angle) * 1.4142), gr = static_cast<float>(std::sin(angle) * 1.4142);
        for (int64_t i = 0; i < span && begin + i < total; ++i) {
            double t = static_cast<double>(i) / kSampleRate;
            // Sweep progress reaches 1 when the held part ends and stays there, so the release
            // keeps the final pitch and cutoff.
            double x = std::min(1.0, static_cast<double>(i) / std::max<int64_t>(1, held));
            double freq = l.freq;
            // The sweep is geometric, moving by equal musical intervals in equal times: 400 to 100
            // Hz passes 200 Hz at the halfway point.
            if (l.freqEnd > 0) freq = l.freq * std::pow(l.freqEnd / l.freq, x);
            // Vibrato depth is in semitones, hence the division by 12.
            if (l.vibratoDepth > 0) freq *= std::pow(2.0, l.vibratoDepth * std::sin(2 * kPi * l.vibratoRate * t) / 12.0);
            double env;
            if (effect.loop) {
                // Loops get no attack or release, which would be heard as a dip at each repeat.
                env = 1.0;
            } else {
                double aT = std::max(0.0008f, l.attack);
                auto sus = [&](double tt) {
                    if (tt < aT) return tt / aT;
                    // After the attack the level falls exponentially towards sustain: with sustain
                    // 0.5 it is about 0.68 after one decay time.
                    return l.sustain + (1.0 - l.sustain) * std::exp(-(tt - aT) / std::max(1e-4f, l.decay));
                };
                double heldT = static_cast<double>(held) / kSampleRate;
                if (t < heldT) env = sus(t);
                else {
                    double k = (t - heldT) / (static_cast<double>(rel) / kSampleRate);
                    // The release starts from the level reached at the end of the hold, even if
                    // that is still in the attack, so there is no step. Halfway through, a quarter
                    // of that level is left.
                    env = k >= 1 ? 0.0 : sus(heldT) * (1 - k) * (1 - k);
                }
            }
            // A depth of 0.4 swings the level between 1 and 0.6.
            if (l.tremoloDepth > 0) env *= 1.0 - l.tremoloDepth * 0.5 * (1.0 - std::cos(2 * kPi * l.tremoloRate * t));
            double dt = freq / kSampleRate;
            double v;
            if (l.wave == "sine") v = std::sin(2 * kPi * phase);
            else if (l.wave == "tri") v = 1.0 - 4.0 * std::fabs(phase - 0.5);
            else if (l.wave == "square") v = phase < 0.5 ? 0.7 : -0.7;
            else if (l.wave == "pulse") v = phase < l.duty ? 0.7 : -0.7;
            else if (l.wave == "saw") v = (2.0 * phase - 1.0) * 0.7;
            else v = rng.next();  // noise
            // Adding up the phase, instead of computing it from time, keeps the wave continuous
            // while the frequency changes.
            phase += dt;
            phase -= std::floor(phase);
            double cutoff = l.lowpass;
            if (l.lowpassEnd > 0 && l.lowpass > 0) cutoff = l.lowpass * std::pow(l.lowpassEnd / l.lowpass, x);
            if (cutoff > 0) {
                double c = 1.0 - std::exp(-2.0 * kPi * cutoff / kSampleRate);
                // Two one-pole filters in series give a steeper cut than one. Their states carry
                // over between samples, so a moving cutoff causes no restart.
                lpState += c * (v - lpState);
                lpState2 += c * (lpState - lpState2);
                v = lpState2;
            }
            if (l.highpass > 0) {
                double c = 1.0 - std::exp(-2.0 * kPi * l.highpass / kSampleRate);
                // The high-pass is the signal minus its own low-passed copy.
                hpState += c * (v - hpState);
                v -= hpState;
            }
            float s = static_cast<float>(v * env * l.volume);
            out.samples[2 * (begin + i)] += s * gl;
            out.samples[2 * (begin + i) + 1] += s * gr;
        }
    }
    // Loops skip the reverb, whose build-up and tail would not match at the seam.
    if (effect.reverb > 0 && !effect.loop) {
        Stereo wet = out;
        applyReverb(wet, 0.6f, 0.5f);
        for (size_t k = 0; k < out.samples.size(); ++k) out.samples[k] += wet.samples[k] * effect.reverb * 3.0f;
        // Let the reverb die away before the end.
        int64_t fade = std::min<int64_t>(total, kSampleRate / 20);
        for (int64_t k = 0; k < fade; ++k) {
            float g = static_cast<float>(k) / fade;
            // Runs backwards from the last frame, which gets gain 0.
            out.samples[2 * (total - 1 - k)] *= g;
            out.samples[2 * (total - 1 - k) + 1] *= g;
        }
    }
    if (effect.loop) {
        // Linear cross-fade of the overlap into the head (periodic tones stay
        // exact): the last frame then runs straight on into the first.
        for (int64_t k = 0; k < overlap; ++k) {
            // In the 400-frame example, frame 0 becomes frame 400, the natural successor of frame
            // 399; by frame 50 the mix is half and half.
            float head = static_cast<float>(k) / overlap, tailGain = 1.0f - head;
            for (int ch = 0; ch < 2; ++ch)
                out.samples[2 * k + ch] = out.samples[2 * k + ch] * head + out.samples[2 * (frames + k) + ch] * tailGain;
        }
        out.samples.resize(2 * frames);
    }
    // Comes after the resize so that the discarded overlap has no influence on the level.
    normalise(out, effect.peak, 100.0f);
    return out;
}
