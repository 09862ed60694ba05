// The pacing limit: the game's paceFrame on the real clock and the real
// sleep, with a frame's worth of random busy work (0-10 ms) between calls
// and nothing drawn. Prints the median, p99 and largest interval between
// successive returns, as the frame report does for presented frames.
//
//     build/bench/pacing/pacing_bench [FRAMES]     (default 1500, about 46 s)
#include <time.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <vector>

#include "kit/kit.h"
#include "spine/frame_service.h"

namespace {
double nowMs() {
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

void busyFor(double ms) {
    const double until = nowMs() + ms;
    while (nowMs() < until) {
    }
}
}  // namespace

int main(int argc, char** argv) {
    const int frames = argc > 1 ? std::max(10, std::atoi(argv[1])) : 1500;
    std::mt19937 random(1);
    std::uniform_real_distribution<double> work(0.0, 10.0);
    resetFrameService();
    std::vector<double> intervals;
    double previous = 0;
    for (int i = 0; i < frames; ++i) {
        paceFrame();
        const double at = nowMs();
        if (i > 0) intervals.push_back(at - previous);
        previous = at;
        busyFor(work(random));
    }
    std::sort(intervals.begin(), intervals.end());
    const size_t n = intervals.size();
    std::printf("%zu intervals: median %.2f ms  p99 %.2f ms  max %.2f ms\n", n, intervals[n / 2],
                intervals[std::min(n - 1, (n * 99 + 99) / 100 - 1)], intervals[n - 1]);
    return 0;
}
