// Song sources: a small text format of voices, patterns, chords and an order,
// turned into note events for the mixer. See data-src/music/README.md.
#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <map>
#include <sstream>

#include "tools/datagen/synth_engine.h"

namespace {

// Reads a song text and expands it into timed note events. parseSong first goes through the lines,
// split here into words with lone bar marks dropped, and collects settings, voices, named patterns
// and the playing order. It then walks that order, works out the chord of each step and lets each
// voice turn its tokens into notes: written note names, drum letters, or grooves that pick tones
// from the current chord. A note's length is known when something ends it, so sounding notes are
// kept per voice across pattern borders and closed by the next strike, a rest, a silent pattern or
// the song's end.
std::vector<std::string> splitTokens(const std::string& line) {
    std::vector<std::string> out;
    std::istringstream in(line);
    std::string tok;
    while (in >> tok)
        if (tok != "|") out.push_back(tok);
    return out;
}

// "C4" -> 60, "F#3" -> 54, "Bb5" -> 82; -1 when it is no note name.
int parseNoteName(const std::string& s, size_t* used = nullptr) {
    // Semitones above C, indexed from the letter A, which is why the table does not start at 0.
    static const int semis[7] = {9, 11, 0, 2, 4, 5, 7};  // A B C D E F G
    if (s.empty()) return -1;
    char c = static_cast<char>(std::toupper(static_cast<unsigned char>(s[0])));
    if (c < 'A' || c > 'G') return -1;
    int n = semis[c - 'A'];
    size_t i = 1;
    if (i < s.size() && s[i] == '#') { ++n; ++i; }
    else if (i < s.size() && s[i] == 'b') { --n; ++i; }
    size_t start = i;
    bool neg = false;
    // A minus sign is part of the octave, so "C-1" is 0.
    if (i < s.size() && s[i] == '-') { neg = true; ++i; }
    if (i >= s.size() || !std::isdigit(static_cast<unsigned char>(s[i]))) {
        // Callers that pass used also accept a name without an octave. They get the bare pitch
        // class, and used points just behind the letter and accidental, so "Am" leaves "m" to be
        // read as the chord quality.
        if (used) { *used = start; return n; }  // pitch class only
        return -1;
    }
    int oct = 0;
    while (i < s.size() && std::isdigit(static_cast<unsigned char>(s[i]))) oct = oct * 10 + (s[i++] - '0');
    if (neg) oct = -oct;
    if (used) *used = i;
    return n + 12 * (oct + 1);
}

struct Chord {
    // Stays -1 until a chord has been read; parseSong refuses to play an automatic voice in that
    // state.
    int root = -1;  // pitch class
    int bass = -1;  // pitch class of a slash bass, or -1
    // Semitones above the root, where 14 is the ninth an octave up.
    std::vector<int> intervals;
    // The bass counts too, so going from C to C/G is a chord change and makes held notes strike
    // again.
    bool operator==(const Chord& o) const { return root == o.root && bass == o.bass && intervals == o.intervals; }
};

bool parseChord(const std::string& tok, Chord& chord) {
    size_t used = 0;
    std::string head = tok, slash;
    size_t sp = tok.find('/');
    // The part before the slash is the chord, the part behind it the bass: "Am/G" gives root 9 and
    // bass 7.
    if (sp != std::string::npos) { head = tok.substr(0, sp); slash = tok.substr(sp + 1); }
    int root = parseNoteName(head, &used);
    if (root < 0) return false;
    std::string q = head.substr(used);
    static const std::map<std::string, std::vector<int>> qualities = {
        {"", {0, 4, 7}},        {"m", {0, 3, 7}},         {"7", {0, 4, 7, 10}},
        {"m7", {0, 3, 7, 10}},  {"maj7", {0, 4, 7, 11}},  {"sus4", {0, 5, 7}},
        {"sus2", {0, 2, 7}},    {"dim", {0, 3, 6}},       {"aug", {0, 4, 8}},
        {"add9", {0, 4, 7, 14}}, {"madd9", {0, 3, 7, 14}}, {"6", {0, 4, 7, 9}},
        {"m6", {0, 3, 7, 9}},   {"5", {0, 7}},            {"9", {0, 4, 7, 10, 14}},
        {"m9", {0, 3, 7, 10, 14}}, {"7sus4", {0, 5, 7, 10}}, {"dim7", {0, 3, 6, 9}},
    };
    auto it = qualities.find(q);
    // The whole rest of the name has to match a quality; there is no partial match.
    if (it == qualities.end()) return false;
    // Folds the note into 0 to 11: "B#" comes back as 12 and becomes 0.
    chord.root = ((root % 12) + 12) % 12;
    chord.intervals = it->second;
    chord.bass = -1;
    if (!slash.empty()) {
        size_t u2 = 0;
        int b = parseNoteName(slash, &u2);
        // The bass has to be a note name and nothing more, hence the check that all of it was
        // used.
        if (b < 0 || u2 != slash.size()) return false;
        chord.bass = ((b % 12) + 12) % 12;
    }
    return true;
}

float parseFloat(const std::string& s) { return static_cast<float>(std::atof(s.c_str())); }

// Sets one key=value option of a voice line, and returns false for an unknown key or a base that
// is no note name. The base note goes out through its own parameter because it belongs to the
// song's parsing, not to the instrument; parseSong keeps it in voiceBase.
bool applyVoiceOption(SongVoice& v, const std::string& key, const std::string& val, int& base) {
    Instrument& in = v.inst;
    // Converted before the key is known. The text options oct, style and base ignore it and read
    // val themselves.
    float f = parseFloat(val);
    if (key == "duty") in.duty = f;
    else if (key == "a") in.attack = f;
    else if (key == "d") in.decay = f;
    else if (key == "s") in.sustain = f;
    else if (key == "r") in.release = f;
    else if (key == "vol") in.volume = f;
    else if (key == "pan") in.pan = f;
    else if (key == "echo") in.echoSend = f;
    else if (key == "rev") in.reverbSend = f;
    else if (key == "vib") in.vibratoDepth = f;
    else if (key == "vibrate") in.vibratoRate = f;
    else if (key == "vibdelay") in.vibratoDelay = f;
    else if (key == "cut") in.cutoff = f;
    else if (key == "detune") in.detune = f;
    else if (key == "ratio") in.fmRatio = f;
    else if (key == "index") in.fmIndex = f;
    else if (key == "fmdecay") in.fmDecay = f;
    else if (key == "damp") in.damping = f;
    else if (key == "oct") in.octave = std::atoi(val.c_str());
    else if (key == "style") v.style = val;
    else if (key == "base") {
        int n = parseNoteName(val);
        if (n < 0) return false;
        base = n;
    } else return false;
    return true;
}

struct Pattern {
    int bars = 1;
    std::vector<std::string> chords;                     // one token per beat
    std::map<std::string, std::vector<std::string>> lines;   // voice -> tokens per step
    std::map<std::string, std::vector<std::string>> grooves; // voice -> groove override
    std::vector<std::string> muted;
    std::vector<std::string> touched;  // voices written in this pattern (a "like" copy is replaced)
};

struct ActiveNote {
    // An index into song.notes, not a pointer, since the vector moves its elements as it grows.
    size_t event;
    Chord chord;
    // The groove token without its accent mark, kept so that a chord change can play it again.
    std::string token;
};

}  // namespace

// Returns false at the first problem, with the reason in error as name:line: message. Problems
// found while expanding the order carry the number of the last line read.
bool parseSong(const std::string& text, const std::string& name, Song& song, std::string& error) {
    std::map<std::string, Pattern> patterns;
    std::vector<std::string> order;
    std::map<std::string, int> voiceBase;
    float swing = 0;
    // Non-null between a "pattern" line and its "end", when lines are read as pattern content. It
    // points into the map, whose elements stay in place as more patterns are added.
    Pattern* current = nullptr;
    std::istringstream in(text);
    std::string raw;
    int lineNo = 0;
    auto fail = [&](const std::string& msg) {
        error = name + ":" + std::to_string(lineNo) + ": " + msg;
        return false;
    };
    while (std::getline(in, raw)) {
        ++lineNo;
        for (size_t h = 0; h < raw.size(); ++h)  // a comment starts with '#' at a word start (F#4 is a note)
            if (raw[h] == '#' && (h == 0 || raw[h - 1] == ' ' || raw[h - 1] == '\t')) {
                raw.erase(h);
                break;
            }
        auto toks = splitTokens(raw);
        if (toks.empty()) continue;
        const std::string& cmd = toks[0];
        std::vector<std::string> rest(toks.begin() + 1, toks.end());
        if (current) {
            if (cmd == "end") { current = nullptr; continue; }
            if (cmd == "like" && rest.size() == 1) {
                auto src = patterns.find(rest[0]);
                if (src == patterns.end() || &src->second == current) return fail("like names unknown pattern " + rest[0]);
                // The copy takes everything but the length, which stays as this pattern's own
                // header gave it. It overwrites lines already written here, so "like" belongs
                // first.
                int bars = current->bars;
                *current = src->second;
                current->bars = bars;
                // With the list empty, the first line for a voice replaces the copied one, and
                // further lines for that voice are appended.
                current->touched.clear();
                continue;
            }
            // Returns true on the first mention of a key in this pattern, which tells the caller
            // to drop what was copied.
            auto touch = [&](const std::string& key) {
                if (std::find(current->touched.begin(), current->touched.end(), key) != current->touched.end()) return false;
                current->touched.push_back(key);
                return true;
            };
            if (cmd == "chords") {
                if (touch("chords")) current->chords.clear();
                current->chords.insert(current->chords.end(), rest.begin(), rest.end());
                continue;
            }
            if (cmd == "mute") { current->muted.insert(current->muted.end(), rest.begin(), rest.end()); continue; }
            if (cmd == "unmute") {
                for (auto& r : rest) current->muted.erase(std::remove(current->muted.begin(), current->muted.end(), r), current->muted.end());
                continue;
            }
            if (cmd == "double" && rest.size() == 2) {
                // Copies the line as it stands now; later additions to the source voice don't
                // follow. Marking the target as touched makes its own later lines extend the copy.
                current->lines[rest[1]] = current->lines[rest[0]];
                touch(rest[1]);
                continue;
            }
            if (cmd == "groove") {
                if (rest.empty()) return fail("groove needs a voice");
                // Replaces the voice's groove for this pattern. With no tokens after the name the
                // override is empty, and the voice is silent here.
                current->grooves[rest[0]] = std::vector<std::string>(rest.begin() + 1, rest.end());
                continue;
            }
            // Any other first word is taken as a voice name, and the rest as its tokens, one per
            // step. Long lines can be split, as repeats are appended.
            auto& line = current->lines[cmd];
            if (touch(cmd)) line.clear();
            line.insert(line.end(), rest.begin(), rest.end());
            continue;
        }
        if (cmd == "title") {
            song.title.clear();
            for (auto& t : rest) song.title += (song.title.empty() ? "" : " ") + t;
        } else if (cmd == "output" && rest.size() == 1) song.output = rest[0];
        else if (cmd == "tempo" && rest.size() == 1) song.tempo = parseFloat(rest[0]);
        else if (cmd == "steps" && rest.size() == 2) {
            song.stepsPerBeat = std::atoi(rest[0].c_str());
            song.stepsPerBar = std::atoi(rest[1].c_str());
        } else if (cmd == "loop") song.loop = true;
        else if (cmd == "once" && rest.size() == 1) { song.loop = false; song.lengthSeconds = parseFloat(rest[0]); }
        else if (cmd == "reverb" && rest.size() == 2) { song.reverbMix = parseFloat(rest[0]); song.roomSize = parseFloat(rest[1]); }
        else if (cmd == "echo" && rest.size() == 2) { song.echoBeats = parseFloat(rest[0]); song.echoFeedback = parseFloat(rest[1]); }
        else if (cmd == "swing" && rest.size() == 1) swing = parseFloat(rest[0]);
        else if (cmd == "voice" && rest.size() >= 2) {
            SongVoice v;
            v.name = rest[0];
            v.inst.wave = rest[1];
            // Set before the options are read, so a style option can still change it.
            if (v.inst.wave == "drums") v.style = "drums";
            // The default base is 48, the same as base=C3.
            int base = 48;
            for (size_t i = 2; i < rest.size(); ++i) {
                size_t eq = rest[i].find('=');
                if (eq == std::string::npos || !applyVoiceOption(v, rest[i].substr(0, eq), rest[i].substr(eq + 1), base))
                    return fail("bad voice option " + rest[i]);
            }
            voiceBase[v.name] = base;
            song.voices.push_back(v);
        } else if (cmd == "groove" && !rest.empty()) {
            // The voice has to be declared above its groove line.
            auto it = std::find_if(song.voices.begin(), song.voices.end(), [&](auto& v) { return v.name == rest[0]; });
            if (it == song.voices.end()) return fail("groove for unknown voice " + rest[0]);
            it->groove.assign(rest.begin() + 1, rest.end());
        } else if (cmd == "pattern" && rest.size() == 2) {
            current = &patterns[rest[0]];
            *current = Pattern{};
            current->bars = std::atoi(rest[1].c_str());
        } else if (cmd == "order") order.insert(order.end(), rest.begin(), rest.end());
        else return fail("unknown line: " + cmd);
    }
    if (order.empty()) return fail("no order");
    // These values are divisors below, for the step length and the beat of a step.
    if (song.stepsPerBeat <= 0 || song.stepsPerBar <= 0 || song.tempo <= 0) return fail("bad tempo or steps");

    // Rounded to whole frames once, and step times are then multiples of it, so voices and
    // patterns can't drift apart. Tempo 120 with 4 steps per beat makes a step of 0.125 seconds.
    song.stepFrames = static_cast<int64_t>(std::llround(kSampleRate * 60.0 / (song.tempo * song.stepsPerBeat)));
    int64_t swingFrames = static_cast<int64_t>(std::llround(swing * song.stepFrames));
    song.notes.clear();
    song.noteVoice.clear();

    std::vector<std::vector<ActiveNote>> active(song.voices.size());
    int64_t step0 = 0;
    // Odd steps start late by the swing. The parity is that of the step in the whole song, not in
    // the pattern. With steps of 6000 frames and swing 0.25, step 3 starts at 3 * 6000 + 1500 =
    // 19500.
    auto stepStart = [&](int64_t step) { return step * song.stepFrames + ((step & 1) ? swingFrames : 0); };
    // Ends the voice's sounding notes at the given frame, replacing their provisional length, with
    // at least one frame left.
    auto closeAll = [&](size_t vi, int64_t at) {
        for (auto& a : active[vi]) song.notes[a.event].length = std::max<int64_t>(1, at - song.notes[a.event].start);
        active[vi].clear();
    };

    for (const auto& pname : order) {
        auto pit = patterns.find(pname);
        if (pit == patterns.end()) return fail("order names unknown pattern " + pname);
        const Pattern& p = pit->second;
        int steps = p.bars * song.stepsPerBar;
        // Chord of each step.
        std::vector<Chord> chords(steps);
        {
            Chord cur;
            for (int s = 0; s < steps; ++s) {
                size_t beat = static_cast<size_t>(s / song.stepsPerBeat);
                // Chord tokens count beats, not steps: with 4 steps per beat, the third token
                // takes effect at step 8. A "." or "-" keeps the chord before it, and so does a
                // list that runs out early. Each pattern starts without a chord.
                if (s % song.stepsPerBeat == 0 && beat < p.chords.size()) {
                    const std::string& t = p.chords[beat];
                    if (t != "." && t != "-" && !parseChord(t, cur)) return fail("bad chord " + t + " in " + pname);
                }
                chords[s] = cur;
            }
        }
        for (size_t vi = 0; vi < song.voices.size(); ++vi) {
            const SongVoice& v = song.voices[vi];
            bool muted = std::find(p.muted.begin(), p.muted.end(), v.name) != p.muted.end();
            // These styles play a groove of chord tones; the others play the tokens written in the
            // pattern.
            bool automatic = v.style == "bass" || v.style == "arp" || v.style == "pad";
            const std::vector<std::string>* tokens = nullptr;
            if (automatic) {
                auto g = p.grooves.find(v.name);
                tokens = g != p.grooves.end() ? &g->second : &v.groove;
                // A groove has nothing to pick from without chords, so the voice rests in this
                // pattern.
                if (p.chords.empty()) tokens = nullptr;
            } else {
                auto l = p.lines.find(v.name);
                if (l != p.lines.end()) tokens = &l->second;
            }
            if (muted || !tokens || tokens->empty()) {
                // Without this, a note held from the pattern before would sound on through the
                // silent one.
                closeAll(vi, stepStart(step0));
                continue;
            }
            int base = voiceBase[v.name];
            for (int s = 0; s < steps; ++s) {
                int64_t at = stepStart(step0 + s);
                // A line shorter than the pattern repeats from its start, so a one-bar groove
                // fills all bars. Each pattern begins again at the first token.
                std::string tok = (*tokens)[static_cast<size_t>(s) % tokens->size()];
                float vel = 0.8f;
                // A trailing "!" plays at 1.0 and "?" at 0.5 instead of 0.8. The mark is taken off
                // here so the tests below see the bare token.
                if (!tok.empty() && (tok.back() == '!' || tok.back() == '?') && tok.size() > 1) {
                    vel = tok.back() == '!' ? 1.0f : 0.5f;
                    tok.pop_back();
                }
                if (tok == "-") {
                    // A hold lets the note ring, except when an automatic voice is sounding and
                    // the chord has changed. The last token then plays again on the new chord: a
                    // held "1" moves from C to A when the chord goes from C to Am. The new note
                    // stores the new chord, so it strikes once per change.
                    if (automatic && !active[vi].empty() && !(active[vi][0].chord == chords[s])) {
                        tok = active[vi][0].token;  // re-strike on the new chord
                    } else continue;
                }
                // Runs before new notes are added, so notes of one step can sound together but
                // don't overlap those of an earlier step. A rest needs just this.
                closeAll(vi, at);
                if (tok == ".") continue;
                auto addNote = [&](float pitch, int drum) {
                    NoteEvent e;
                    e.start = at;
                    e.pitch = pitch;
                    e.velocity = vel;
                    e.drum = drum;
                    // One step for now; closeAll sets the real length for voices that hold notes.
                    e.length = song.stepFrames;
                    song.notes.push_back(e);
                    song.noteVoice.push_back(static_cast<int>(vi));
                    active[vi].push_back({song.notes.size() - 1, chords[s], tok});
                };
                if (v.style == "drums") {
                    // Each letter is a hit on the same step, with or without "+" between them, so
                    // "ks" and "k+s" are the same. An "x" is accepted but adds no note.
                    for (char c : tok) {
                        if (c == '+') continue;
                        if (!std::strchr("kKsShobctmuprx", c)) return fail(std::string("unknown drum ") + c + " in " + pname);
                        if (c == 'x') continue;
                        addNote(0, c);
                    }
                    // Forgotten without closeAll, so drum notes keep their length of one step.
                    active[vi].clear();  // drums ring on their own
                } else if (!automatic) {
                    size_t from = 0;
                    // The test includes the end of the token so that a trailing "+", as in "C4+",
                    // yields an empty part and is reported as a bad note.
                    while (from <= tok.size()) {
                        size_t plus = tok.find('+', from);
                        std::string part = tok.substr(from, plus == std::string::npos ? std::string::npos : plus - from);
                        int n = parseNoteName(part);
                        if (n < 0) return fail("bad note " + part + " for " + v.name + " in " + pname);
                        addNote(static_cast<float>(n), 0);
                        if (plus == std::string::npos) break;
                        from = plus + 1;
                    }
                } else {
                    const Chord& c = chords[s];
                    if (c.root < 0) return fail("automatic voice without chord in " + pname);
                    // The second +12 and % are needed because a remainder in C++ can be negative:
                    // for base 48 and root 9, -39 % 12 is -3, which becomes 9 and gives 57.
                    int root = base + (((c.root - base) % 12) + 12) % 12;  // root in [base, base+12)
                    auto tone = [&](int index) {  // 1-based chord tone
                        int n = static_cast<int>(c.intervals.size());
                        int k = index - 1;
                        // Indexes past the chord's last tone go on an octave higher: on a major
                        // triad, 5 is the second tone plus 12, so root + 16.
                        int oct = k / n;
                        int pitch = root + c.intervals[k % n] + 12 * oct;
                        // In the bass style, a slash bass takes the place of the first tone; the
                        // other tones still count from the root.
                        if (index == 1 && v.style == "bass" && c.bass >= 0)
                            pitch = base + (((c.bass - base) % 12) + 12) % 12;
                        return pitch;
                    };
                    if (tok == "C") {
                        for (size_t k = 0; k < c.intervals.size(); ++k) addNote(static_cast<float>(tone(static_cast<int>(k) + 1)), 0);
                        // A pad also plays the slash bass, in the octave below base: C/G with base
                        // 48 adds 36 + 7 = 43.
                        if (c.bass >= 0 && v.style == "pad") addNote(static_cast<float>(base - 12 + (((c.bass - base) % 12) + 12) % 12), 0);
                    } else {
                        int shift = 0;
                        size_t i = 0;
                        while (i < tok.size() && (tok[i] == '+' || tok[i] == '_')) shift += tok[i++] == '+' ? 12 : -12;
                        // What follows the octave marks is the tone number, so "+1" is the first
                        // tone an octave up and "_3" the third an octave down. atoi gives 0 for
                        // text that is no number, which the next check reports.
                        int idx = std::atoi(tok.c_str() + i);
                        if (idx <= 0) return fail("bad groove token " + tok + " for " + v.name);
                        addNote(static_cast<float>(tone(idx) + shift), 0);
                    }
                }
            }
        }
        // Moves on after all voices are done, so each of them starts the pattern at the same step.
        step0 += steps;
    }
    song.loopFrames = step0 * song.stepFrames;
    // Notes still held after the last pattern end exactly at the loop point.
    for (size_t vi = 0; vi < song.voices.size(); ++vi) closeAll(vi, song.loopFrames);
    return true;
}
