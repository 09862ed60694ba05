// generateSounds: renders every song of data-src/music and every effect of
// data-src/sounds/effects.txt into Ogg Vorbis files under data/res, and checks
// that each looping file runs from its end into its start without a jump.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <thread>

#include "tools/datagen/datagen.h"
#include "tools/datagen/synth_engine.h"

namespace fs = std::filesystem;

namespace {

// Turns song and effect sources into Ogg files and fails the run if one cannot be made or clicks
// when looped. generateSounds first parses the sources into a job list, stopping at the first
// error, before rendering starts. Two threads then take jobs from a shared counter; each job is
// rendered, encoded, decoded again, written and measured at its loop seam. Reports are kept per
// job and printed after both threads finish, so their order does not depend on timing.
bool readText(const fs::path& path, std::string& out) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::ostringstream s;
    s << in.rdbuf();
    out = s.str();
    return true;
}

// An FNV-1a hash of the output path, so the same path gets the same stream serial on each run. The
// mask keeps it within a non-negative 32-bit int, the type the encoder passes on.
uint32_t serialFor(const std::string& name) {
    uint32_t h = 2166136261u;
    for (unsigned char c : name) h = (h ^ c) * 16777619u;
    return h & 0x7FFFFFFF;
}

// Creates missing parent folders first, because opening an output stream does not.
bool writeFile(const fs::path& path, const std::vector<unsigned char>& data) {
    fs::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
    return static_cast<bool>(out);
}

// One output file to produce. isSong decides whether song or effect is rendered; output and loop
// are copied out so that the later steps treat both kinds alike.
struct Job {
    std::string name;    // source name, for messages
    std::string output;  // path under data/res
    bool loop = false;
    Song song;
    Effect effect;
    bool isSong = false;
};

}  // namespace

int generateSounds(const DatagenPaths& paths) {
    std::vector<Job> jobs;
    fs::path musicDir = fs::path(paths.source) / "music";
    std::vector<fs::path> songFiles;
    if (fs::is_directory(musicDir))
        for (auto& e : fs::directory_iterator(musicDir))
            if (e.path().extension() == ".song") songFiles.push_back(e.path());
    // Directory iteration has no defined order, so sorting keeps the job order stable.
    std::sort(songFiles.begin(), songFiles.end());
    for (auto& p : songFiles) {
        std::string text, error;
        if (!readText(p, text)) {
            std::fprintf(stderr, "datagen: cannot read %s\n", p.c_str());
            return 1;
        }
        Job j;
        j.isSong = true;
        j.name = p.filename().string();
        if (!parseSong(text, j.name, j.song, error)) {
            std::fprintf(stderr, "datagen: %s\n", error.c_str());
            return 1;
        }
        j.output = j.song.output;
        j.loop = j.song.loop;
        jobs.push_back(std::move(j));
    }
    std::string effectsText, error;
    std::vector<Effect> effects;
    if (!readText(fs::path(paths.source) / "sounds" / "effects.txt", effectsText) ||
        !parseEffects(effectsText, effects, error)) {
        // A failed read leaves error empty, while a failed parse fills it, which tells the two
        // cases apart.
        std::fprintf(stderr, "datagen: sound effects: %s\n", error.empty() ? "cannot read effects.txt" : error.c_str());
        return 1;
    }
    for (auto& e : effects) {
        Job j;
        j.name = e.output;
        j.output = e.output;
        j.loop = e.loop;
        j.effect = e;
        jobs.push_back(std::move(j));
    }

    // Songs first (the long ones), spread over two workers.
    std::atomic<size_t> nextJob{0};
    std::atomic<bool> failed{false};
    std::mutex printLock;
    // Sized up front so that each worker can write its own slot without a lock; growing the vector
    // here would be a data race.
    std::vector<std::string> reports(jobs.size());
    auto worker = [&]() {
        for (;;) {
            // fetch_add hands each index to one worker only, and an index past the end tells that
            // worker to stop.
            size_t i = nextJob.fetch_add(1);
            if (i >= jobs.size()) return;
            Job& j = jobs[i];
            auto t0 = std::chrono::steady_clock::now();
            Stereo pcm = j.isSong ? renderSong(j.song) : renderEffect(j.effect);
            auto t1 = std::chrono::steady_clock::now();
            std::vector<unsigned char> ogg;
            Stereo decoded;
            bool encoded = encodeVorbis(pcm, serialFor(j.output), j.isSong ? 0.4f : 0.5f, ogg);
            auto t2 = std::chrono::steady_clock::now();
            // The checks run left to right, so a file is written only after its data has been
            // decoded successfully.
            if (!encoded || !decodeVorbis(ogg, decoded) ||
                !writeFile(fs::path(paths.output) / j.output, ogg)) {
                std::lock_guard<std::mutex> lock(printLock);
                std::fprintf(stderr, "datagen: cannot encode or write %s\n", j.output.c_str());
                failed = true;
                // One failed job does not stop the others; its report stays empty and is skipped
                // when printing.
                continue;
            }
            // Measured on the decoded signal, so that changes made by the lossy encoding count
            // too.
            SeamReport seam = measureSeam(decoded);
            char line[256];
            auto ms = [](auto a, auto b) { return std::chrono::duration<double, std::milli>(b - a).count(); };
            std::snprintf(line, sizeof line, "%-22s %7.2f s %s  (synth %.0f ms, encode %.0f ms)", j.output.c_str(),
                          seam.seconds, j.loop ? "loop" : "once", ms(t0, t1), ms(t1, t2));
            std::string report = line;
            if (j.loop) {
                std::snprintf(line, sizeof line, "  seam jump %.4f (99.9%% of steps below %.4f)", seam.jump, seam.typicalStep);
                report += line;
                // The seam may step no further than typicalStep: a jump of 0.03 against 0.02 fails
                // the run, though the file is already written and its report is still kept.
                if (seam.jump > seam.typicalStep) {
                    std::lock_guard<std::mutex> lock(printLock);
                    std::fprintf(stderr, "datagen: %s clicks at its loop seam\n", j.output.c_str());
                    failed = true;
                }
            }
            reports[i] = report;
        }
    };
    // The calling thread is the other worker. Both use this function's locals by reference, so the
    // join must come before the reports are read.
    std::thread second(worker);
    worker();
    second.join();
    for (auto& r : reports)
        if (!r.empty()) std::printf("%s\n", r.c_str());
    return failed ? 1 : 0;
}
