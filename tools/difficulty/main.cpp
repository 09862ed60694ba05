// torvane-difficulty: measures how hard each stage is. Scripted players with
// human limits (human_player.h), of five skills and many seeds, play every
// stage from its start on the real data set, headless; the tool writes each
// run to a CSV file and each stage's clear rate and median survival time by
// skill as a Markdown table.
//
//   torvane-difficulty --game DIR [--runs N] [--jobs J] [--stage S] [--csv FILE] [--markdown FILE]
//
// DIR holds data/res.am (the packed data set) or a data/res/ tree. N runs per stage and skill
// (default 40; run i uses seed i + 1), shared among J processes (default 2).
// --stage S plays only stage S (for tuning it; its table has only that row).
// The CSV has one line per run:
// stage,skill,seed,end,frames,misses,attempts,bumps,since_bump,bump_speed
// (the bumps, frames from the last one to the end or -1, the speed it left
// the drifter with).
// The Markdown file gets the table between the lines
// "<!-- measured: begin -->" and "<!-- measured: end -->" (the rest of the
// file is left as it is; a file without them gets them at its end).
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <tuple>
#include <string>
#include <vector>

#include "actors/motion.h"
#include "build_config.h"
#include "kit/kit.h"
#include "kit/kit_headless.h"
#include "tools/difficulty/stage_run.h"

namespace {

constexpr double kSecondsPerFrame = 0.031;
const char* const kBegin = "<!-- measured: begin -->";
const char* const kEnd = "<!-- measured: end -->";
const char* const kCsvHeader = "stage,skill,seed,end,frames,misses,attempts,bumps,since_bump,bump_speed\n";

struct Run {
    int32_t stage, skill;
    uint64_t seed;
    StageRunResult result;
};

const char* endName(RunEnd e) {
    return e == RunEnd::Cleared ? "cleared" : e == RunEnd::Lost ? "lost" : "timeout";
}

int usage() {
    std::fprintf(stderr,
                 "usage: torvane-difficulty --game DIR [--runs N] [--jobs J] [--stage S] [--csv FILE] "
                 "[--markdown FILE]\n");
    return 2;
}

// Plays the runs whose index is `job` modulo `jobs`, writing a CSV line for
// each to `out`.
void playShare(int32_t job, int32_t jobs, int32_t runs, int32_t only, FILE* out) {
    int32_t index = 0;
    for (const StageInfo& s : kStagesInPlayOrder) {
        if (only >= 0 && s.number != only) continue;
        for (int32_t k = 0; k < kSkillCount; ++k) {
            for (int32_t i = 0; i < runs; ++i, ++index) {
                if (index % jobs != job) continue;
                const uint64_t seed = static_cast<uint64_t>(i) + 1;
                const StageRunResult r = playStageRun(s.number, kSkills[k], seed);
                std::fprintf(out, "%d,%d,%llu,%s,%d,%d,%d,%d,%d,%.1f\n", s.number, k + 1,
                             static_cast<unsigned long long>(seed), endName(r.end), r.frames, r.misses, r.attempts,
                             r.bumps, r.sinceBump, r.bumpSpeed);
            }
        }
    }
    std::fflush(out);
}

bool parseRun(const std::string& line, Run& run) {
    int stage = 0, skill = 0, frames = 0, misses = 0, attempts = 0, bumps = 0, sinceBump = -1;
    float bumpSpeed = 0;
    unsigned long long seed = 0;
    char end[16] = {};
    if (std::sscanf(line.c_str(), "%d,%d,%llu,%15[a-z],%d,%d,%d,%d,%d,%f", &stage, &skill, &seed, end, &frames,
                    &misses, &attempts, &bumps, &sinceBump, &bumpSpeed) != 10)
        return false;
    const RunEnd e = !std::strcmp(end, "cleared") ? RunEnd::Cleared
                     : !std::strcmp(end, "lost")  ? RunEnd::Lost
                                                  : RunEnd::OutOfTime;
    run = {stage, skill - 1, seed, {e, frames, misses, attempts, bumps, sinceBump, bumpSpeed}};
    return skill >= 1 && skill <= kSkillCount;
}

double median(std::vector<int32_t> v) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2.0;
}

struct Cell {
    int32_t runs = 0, cleared = 0, timeouts = 0;
    std::vector<int32_t> survival;  // frames until lost, cleared or out of time
    double clearRate() const { return runs ? 100.0 * cleared / runs : 0; }
};

std::string table(const std::vector<Run>& all, int32_t runs, std::vector<std::vector<Cell>>& cells) {
    cells.assign(kStageCount, std::vector<Cell>(kSkillCount));
    for (const Run& r : all) {
        for (int32_t s = 0; s < kStageCount; ++s) {
            if (kStagesInPlayOrder[s].number != r.stage) continue;
            Cell& c = cells[s][r.skill];
            c.runs += 1;
            c.cleared += r.result.end == RunEnd::Cleared;
            c.timeouts += r.result.end == RunEnd::OutOfTime;
            c.survival.push_back(r.result.frames);
        }
    }
    std::ostringstream t;
    t << kBegin << "\n";
    t << "Clear rate and median survival time (seconds from the stage's start until the drifter is lost, "
         "or until the clear) of "
      << runs << " runs per stage and skill, with seeds 1 to " << runs << ".\n\n";
    t << "| Stage (in play order) |";
    for (const HumanSkill& k : kSkills) t << " " << k.name << " |";
    t << "\n|---|";
    for (int32_t k = 0; k < kSkillCount; ++k) t << "---|";
    t << "\n";
    char text[64];
    for (int32_t s = 0; s < kStageCount; ++s) {
        if (!cells[s][0].runs) continue;
        t << "| " << kStagesInPlayOrder[s].number << " " << kStagesInPlayOrder[s].name << " |";
        for (int32_t k = 0; k < kSkillCount; ++k) {
            const Cell& c = cells[s][k];
            std::snprintf(text, sizeof text, " %.0f %% · %.0f s |", c.clearRate(),
                          median(c.survival) * kSecondsPerFrame);
            t << text;
        }
        t << "\n";
    }
    // What ends the lost runs: a bump shortly before (2 seconds), or not.
    t << "\nLost runs, all stages, and how many came within 2 s of a bump (the drifter leaves a bump at twice the "
         "speed between the two, and friction takes 0.1 pixels a frame off it); the bumps a run meets:\n\n";
    t << "| | ";
    for (const HumanSkill& k : kSkills) t << k.name << " | ";
    t << "\n|---|";
    for (int32_t k = 0; k < kSkillCount; ++k) t << "---|";
    t << "\n| lost runs |";
    std::vector<int32_t> lost(kSkillCount), afterBump(kSkillCount), played(kSkillCount), bumps(kSkillCount);
    std::vector<std::vector<float>> speeds(kSkillCount);
    for (const Run& r : all) {
        played[r.skill] += 1;
        bumps[r.skill] += r.result.bumps;
        if (r.result.end != RunEnd::Lost) continue;
        lost[r.skill] += 1;
        if (r.result.sinceBump >= 0 && r.result.sinceBump <= 65) {
            afterBump[r.skill] += 1;
            speeds[r.skill].push_back(r.result.bumpSpeed);
        }
    }
    for (int32_t k = 0; k < kSkillCount; ++k) t << " " << lost[k] << " |";
    t << "\n| lost within 2 s of a bump |";
    for (int32_t k = 0; k < kSkillCount; ++k) {
        std::snprintf(text, sizeof text, " %d (%.0f %%) |", afterBump[k], lost[k] ? 100.0 * afterBump[k] / lost[k] : 0.0);
        t << text;
    }
    t << "\n| median speed it left the drifter with |";
    for (int32_t k = 0; k < kSkillCount; ++k) {
        std::vector<float>& v = speeds[k];
        std::sort(v.begin(), v.end());
        std::snprintf(text, sizeof text, " %.1f px/frame |", v.empty() ? 0.0 : static_cast<double>(v[v.size() / 2]));
        t << text;
    }
    t << "\n| bumps a run |";
    for (int32_t k = 0; k < kSkillCount; ++k) {
        std::snprintf(text, sizeof text, " %.1f |", played[k] ? static_cast<double>(bumps[k]) / played[k] : 0.0);
        t << text;
    }
    t << "\n";
    int32_t timeouts = 0;
    for (const auto& row : cells)
        for (const Cell& c : row) timeouts += c.timeouts;
    if (timeouts)
        t << "\n" << timeouts << " runs met a guardian they neither beat nor lost to within four minutes "
          << "(counted as not cleared).\n";
    t << kEnd << "\n";
    return t.str();
}

// The curve's goals, checked against the table: printed, not enforced.
void printVerdict(const std::vector<std::vector<Cell>>& cells) {
    const int32_t mid = 2;
    if (cells[0][mid].runs) std::printf("Windy Meadow, mid skill: %.0f %% cleared (goal: most)\n", cells[0][mid].clearRate());
    for (int32_t s = 1; s < kStageCount; ++s) {
        if (!cells[s][0].runs || !cells[s - 1][0].runs) continue;
        double before = 0, now = 0;
        for (int32_t k = 0; k < kSkillCount; ++k) {
            before += cells[s - 1][k].clearRate();
            now += cells[s][k].clearRate();
        }
        std::printf("%s: %.0f %% cleared over all skills (%s than %s, %.0f %%)\n", kStagesInPlayOrder[s].name,
                    now / kSkillCount, now <= before ? "harder or as hard" : "EASIER", kStagesInPlayOrder[s - 1].name,
                    before / kSkillCount);
    }
}

bool writeMarkdown(const std::string& path, const std::string& section) {
    std::string text;
    {
        std::ifstream in(path);
        std::stringstream all;
        all << in.rdbuf();
        text = all.str();
    }
    const size_t b = text.find(kBegin), e = text.find(kEnd);
    if (b != std::string::npos && e != std::string::npos && e > b) {
        text.replace(b, e + std::strlen(kEnd) + 1 - b, section);
    } else {
        text += (text.empty() ? "" : "\n") + section;
    }
    std::ofstream out(path);
    out << text;
    return static_cast<bool>(out);
}

}  // namespace

int main(int argc, char** argv) {
    std::string gameDir, csvPath, markdownPath;
    long runs = 40, jobs = 2, only = -1;
    for (int i = 1; i < argc; ++i) {
        const bool more = i + 1 < argc;
        if (!std::strcmp(argv[i], "--game") && more) gameDir = argv[++i];
        else if (!std::strcmp(argv[i], "--runs") && more) runs = std::strtol(argv[++i], nullptr, 10);
        else if (!std::strcmp(argv[i], "--jobs") && more) jobs = std::strtol(argv[++i], nullptr, 10);
        else if (!std::strcmp(argv[i], "--stage") && more) only = std::strtol(argv[++i], nullptr, 10);
        else if (!std::strcmp(argv[i], "--csv") && more) csvPath = argv[++i];
        else if (!std::strcmp(argv[i], "--markdown") && more) markdownPath = argv[++i];
        else return usage();
    }
    if (gameDir.empty() || runs < 1 || runs > 10000 || jobs < 1 || jobs > 64 || only < -1 || only >= kStageCount)
        return usage();
    // Paths are taken from where the tool was started, before it enters DIR.
    char* here = getcwd(nullptr, 0);
    auto fromHere = [&](const std::string& p) { return p.empty() || p[0] == '/' ? p : std::string(here) + "/" + p; };
    csvPath = fromHere(csvPath);
    markdownPath = fromHere(markdownPath);
    std::free(here);
    if (chdir(gameDir.c_str()) != 0) {
        std::fprintf(stderr, "torvane-difficulty: %s: cannot enter the game directory\n", gameDir.c_str());
        return 1;
    }
    if (access("data/res.am", R_OK) != 0 && access("data/res/game", R_OK) != 0) {
        std::fprintf(stderr, "torvane-difficulty: %s: no data/res.am or data/res/ (build the gamedata target)\n",
                     gameDir.c_str());
        return 1;
    }
    const auto started = std::chrono::steady_clock::now();
    buildSineTable();
    HeadlessSetSkipDrawing(true);
    HeadlessSetMeasureOnly(true);
    SetUseResourceArchives(1);
    if (InitKit() != 0) {
        std::fprintf(stderr, "torvane-difficulty: the headless kit did not start\n");
        return 1;
    }
    SetArchiveExtension("am");
    SetArchiveKey(TORVANE_ARCHIVE_KEY);

    // Each share of the runs is played in a process of its own; the lines
    // come back through a pipe per process.
    std::vector<FILE*> pipes;
    std::vector<pid_t> children;
    for (int32_t j = 0; j < jobs; ++j) {
        int fds[2];
        if (pipe(fds) != 0) return 1;
        std::fflush(stdout);
        const pid_t child = fork();
        if (child < 0) return 1;
        if (child == 0) {
            close(fds[0]);
            FILE* out = fdopen(fds[1], "w");
            playShare(j, static_cast<int32_t>(jobs), static_cast<int32_t>(runs), static_cast<int32_t>(only), out);
            std::fclose(out);
            std::_Exit(0);
        }
        close(fds[1]);
        pipes.push_back(fdopen(fds[0], "r"));
        children.push_back(child);
    }
    std::vector<Run> all;
    std::string csv = kCsvHeader;
    bool ok = true;
    char line[256];
    for (FILE* in : pipes) {
        while (std::fgets(line, sizeof line, in)) {
            Run r;
            if (!parseRun(line, r)) {
                ok = false;
                continue;
            }
            all.push_back(r);
            csv += line;
        }
        std::fclose(in);
    }
    for (pid_t c : children) {
        int status = 0;
        waitpid(c, &status, 0);
        ok = ok && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    }
    ShutdownKit();
    const size_t expected = static_cast<size_t>(runs) * (only >= 0 ? 1 : kStageCount) * kSkillCount;
    if (!ok || all.size() != expected) {
        std::fprintf(stderr, "torvane-difficulty: %zu of %zu runs came back\n", all.size(), expected);
        return 1;
    }
    // The CSV in a fixed order, whatever the processes' interleaving.
    std::sort(all.begin(), all.end(), [](const Run& a, const Run& b) {
        return std::tie(a.stage, a.skill, a.seed) < std::tie(b.stage, b.skill, b.seed);
    });
    csv = kCsvHeader;
    for (const Run& r : all) {
        std::snprintf(line, sizeof line, "%d,%d,%llu,%s,%d,%d,%d,%d,%d,%.1f\n", r.stage, r.skill + 1,
                      static_cast<unsigned long long>(r.seed), endName(r.result.end), r.result.frames,
                      r.result.misses, r.result.attempts, r.result.bumps, r.result.sinceBump,
                      static_cast<double>(r.result.bumpSpeed));
        csv += line;
    }
    std::vector<std::vector<Cell>> cells;
    const std::string section = table(all, static_cast<int32_t>(runs), cells);
    std::fputs(section.c_str(), stdout);
    printVerdict(cells);
    if (!csvPath.empty()) {
        std::ofstream out(csvPath);
        out << csv;
        if (!out) {
            std::fprintf(stderr, "torvane-difficulty: %s: cannot write\n", csvPath.c_str());
            return 1;
        }
    }
    if (!markdownPath.empty() && !writeMarkdown(markdownPath, section)) {
        std::fprintf(stderr, "torvane-difficulty: %s: cannot write\n", markdownPath.c_str());
        return 1;
    }
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    std::printf("%zu runs in %.0f s\n", all.size(), seconds);
    return 0;
}
