// The frame log: one text line per presented frame, for measuring how
// smoothly the game runs. Each line gives the frame's number, the moment it
// was presented (CLOCK_MONOTONIC nanoseconds, the clock a launching script
// can read too), how long the frame worked and how long it slept to its
// mark, and what happened in it: the pictures and sounds loaded (with their
// times) and the game's own notes. Every 100 frames, and when the log closes,
// a memory line gives the resident size, its peak, and what the kit holds in
// decoded pictures and sounds. scripts/frame-report.py reads it.
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "kit/kit.h"
#include "kit/kit_internal.h"

namespace {
FILE* logFile = nullptr;
uint32_t presentedFrames = 0;
int64_t lastPresent = 0;
int64_t sleptSinceLastPresent = 0;
std::string pending;  // what happened since the last presented frame

constexpr uint32_t kMemoryEvery = 100;

// A /proc/self/status value in kB ("VmRSS", "VmHWM"); -1 where there is none.
long statusKb(const char* key) {
    FILE* f = std::fopen("/proc/self/status", "r");
    if (!f) return -1;
    char line[256];
    long value = -1;
    const size_t n = std::strlen(key);
    while (std::fgets(line, sizeof line, f)) {
        if (std::strncmp(line, key, n) == 0 && line[n] == ':') {
            value = std::strtol(line + n + 1, nullptr, 10);
            break;
        }
    }
    std::fclose(f);
    return value;
}

void writeMemoryLine(int64_t now) {
    std::fprintf(logFile, "memory %lld rss=%ld peak=%ld pictures=%lld prepared=%lld sounds=%lld\n",
                 static_cast<long long>(now), statusKb("VmRSS"), statusKb("VmHWM"),
                 static_cast<long long>(kitImageBytes() / 1024), static_cast<long long>(kitPreparedBytes() / 1024),
                 static_cast<long long>(soundHeldBytes() / 1024));
}

// Notes go on one line: line breaks and the separator are replaced.
void appendEvent(const std::string& text) {
    pending += " | ";
    for (char c : text) pending += (c == '\n' || c == '\r' || c == '|') ? ' ' : c;
}
}  // namespace

int64_t kitNowNs() {
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<int64_t>(now.tv_sec) * 1000000000 + now.tv_nsec;
}

int32_t OpenFrameLog(const char* path) {
    if (!path || !path[0]) return -1;
    CloseFrameLog();
    logFile = std::fopen(path, "w");
    if (!logFile) return -1;
    presentedFrames = 0;
    sleptSinceLastPresent = 0;
    pending.clear();
    lastPresent = kitNowNs();
    std::fprintf(logFile, "# torvane frame log: frame N PRESENTED_NS work=MS sleep=MS | what happened\n");
    std::fprintf(logFile, "start %lld pid=%ld\n", static_cast<long long>(lastPresent), static_cast<long>(getpid()));
    std::fflush(logFile);
    return 0;
}

int32_t CloseFrameLog() {
    if (!logFile) return 0;
    const int64_t now = kitNowNs();
    writeMemoryLine(now);
    std::fprintf(logFile, "end %lld frames=%u\n", static_cast<long long>(now), presentedFrames);
    std::fclose(logFile);
    logFile = nullptr;
    pending.clear();
    return 0;
}

int32_t NoteFrameEvent(const char* text) {
    if (!logFile || !text) return logFile ? -1 : 0;
    appendEvent(std::string("note ") + text);
    return 0;
}

bool frameLogOn() { return logFile != nullptr; }

void frameLogSlept(int64_t ns) {
    if (logFile) sleptSinceLastPresent += ns;
}

void frameLogLoaded(const char* kind, const char* path, int64_t ns) {
    if (!logFile) return;
    char took[32];
    std::snprintf(took, sizeof took, " %.2fms", static_cast<double>(ns) / 1e6);
    appendEvent(std::string("load ") + kind + " " + (path ? path : "?") + took);
}

void frameLogPresented() {
    if (!logFile) return;
    const int64_t now = kitNowNs();
    const int64_t spent = now - lastPresent;
    const int64_t slept = sleptSinceLastPresent < spent ? sleptSinceLastPresent : spent;
    presentedFrames += 1;
    std::fprintf(logFile, "frame %u %lld work=%.2f sleep=%.2f%s\n", presentedFrames, static_cast<long long>(now),
                 static_cast<double>(spent - slept) / 1e6, static_cast<double>(slept) / 1e6, pending.c_str());
    if (presentedFrames % kMemoryEvery == 0) writeMemoryLine(now);
    std::fflush(logFile);
    pending.clear();
    sleptSinceLastPresent = 0;
    lastPresent = now;
}
