// sound-check: checks a recording of the game's mixed output (SDL's disk
// audio driver: raw interleaved stereo 32-bit floats at 48000 Hz) against the
// data set's music files. Prints its figures; exits 1 when a check fails.
//
//   sound-check RAW --res DIR [--expect TRACK]... [--expect-fade] [--plot PNG]
//   sound-check RAW --res DIR --starts [--tail SECONDS] [--only TRACK]
//
// DIR is the plain data set (data/res). The tracks it knows are the looping
// music of title/ and game/ and the logo's one-shot jingle. --expect names a
// track (path under DIR) that must be heard; --expect-fade asks for at least
// one fade. --starts only lists where each track started ("START SECONDS
// TRACK" lines), for a script that waits for a screen by its music; with
// --tail only in the last SECONDS of the recording and with --only only for
// that track (quick enough to ask every second while the recording grows).
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "tools/sound-check/sound_check.h"

using namespace soundcheck;

int main(int argc, char** argv) {
    std::string raw, res, plot;
    std::vector<std::string> expected;
    bool expectFade = false, startsOnly = false;
    double tail = 0;
    std::string only;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if (a == "--res" && i + 1 < argc) res = argv[++i];
        else if (a == "--plot" && i + 1 < argc) plot = argv[++i];
        else if (a == "--expect" && i + 1 < argc) expected.push_back(argv[++i]);
        else if (a == "--expect-fade") expectFade = true;
        else if (a == "--starts") startsOnly = true;
        else if (a == "--tail" && i + 1 < argc) tail = std::atof(argv[++i]);
        else if (a == "--only" && i + 1 < argc) only = argv[++i];
        else if (raw.empty() && a[0] != '-') raw = a;
        else {
            std::fprintf(stderr, "usage: sound-check RAW --res DIR [--expect TRACK]... [--expect-fade] [--plot PNG]\n");
            return 2;
        }
    }
    if (raw.empty() || res.empty()) {
        std::fprintf(stderr, "usage: sound-check RAW --res DIR [--expect TRACK]... [--expect-fade] [--plot PNG]\n");
        return 2;
    }
    Audio output;
    // The tail from a device buffer's start, so that starts stay on buffers.
    const int64_t tailFrames = startsOnly && tail > 0 ? static_cast<int64_t>(tail * kDeviceRate) : 0;
    int64_t skip = 0;
    if (!readRaw(raw, output, tailFrames, kDeviceBlock, &skip) || output.frames() == 0) {
        std::fprintf(stderr, "sound-check: cannot read %s (or it is empty)\n", raw.c_str());
        return 1;
    }
    // The tracks: looping and streamed, except the logo's jingle, which is
    // played once from memory.
    struct Known {
        const char* name;
        bool looping;
    };
    const Known known[] = {{"circle/circle.ogg", false}, {"title/title.ogg", true}, {"game/bgmnov.ogg", true},
                           {"game/bgm0.ogg", true},      {"game/bgm1.ogg", true},   {"game/bgm2.ogg", true},
                           {"game/bgm3.ogg", true},      {"game/bgm4.ogg", true}};
    std::vector<Track> tracks;
    for (const Known& k : known) {
        if (startsOnly && !only.empty() && only != k.name) continue;
        Track t;
        t.name = k.name;
        t.looping = k.looping;
        t.decodedAtLoad = !k.looping;
        if (!decodeTrack(res + "/" + k.name, t)) {
            std::fprintf(stderr, "sound-check: cannot decode %s/%s\n", res.c_str(), k.name);
            return 1;
        }
        tracks.push_back(std::move(t));
    }
    if (startsOnly) {
        for (const TrackStart& s : findStarts(output, tracks))
            std::printf("START %.3f %s\n", seconds(s.at + skip), tracks[s.track].name.c_str());
        return 0;
    }
    Report report = analyse(output, tracks);
    for (const std::string& name : expected) {
        bool heard = false;
        for (const TrackStart& s : report.starts) heard = heard || tracks[s.track].name == name;
        if (!heard) report.failures.push_back(name + " was not heard");
    }
    if (expectFade && report.fades.empty()) report.failures.push_back("no fade was heard");
    printReport(report, tracks);
    if (!plot.empty() && !writePlot(plot, output, report, tracks))
        std::fprintf(stderr, "sound-check: cannot write %s\n", plot.c_str());
    return report.failures.empty() ? 0 : 1;
}
