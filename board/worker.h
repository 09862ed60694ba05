// `torvane-board work`: a verification worker. It loads its data sets once
// (board/data_sets.h), then claims jobs from the store's queue one at a time
// under a lease, verifies each replay in a forked sandbox (board/sandbox.h)
// and writes the result, which lands only while the lease is still its own.
// SIGTERM or SIGINT: the job in hand is finished and its result written (a
// job claimed but not begun is handed back), then the worker ends.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "board/sandbox.h"

struct Store;

struct WorkerOptions {
    std::vector<std::string> dataDirs;  // game directories (DIR/data/res.am or DIR/data/res/)
    std::string name;                   // in the lease (default: host:pid)
    int64_t leaseMs = 60000;            // longer than the sandbox's wall-clock bound
    int idleMillis = 250;               // the wait between looks at an empty queue
    SandboxLimits limits;
    int64_t maxJobs = 0;       // stop after this many results (0: never)
    bool exitWhenIdle = false; // stop when the queue is empty
    // Fault drills: a pause after a job is claimed and before it is
    // verified, so that a test (or an operator) can kill a worker mid-job.
    int pauseBeforeVerifyMs = 0;
    bool quiet = false;  // no line per job on standard error
};

// Runs until a signal (or maxJobs / exitWhenIdle). The data sets must not
// have been loaded yet. 0 after a clean stop; 1 when the data sets cannot be
// loaded or the store stays unusable.
int runWorker(Store* store, const WorkerOptions& options);

// Async-signal-safe: the worker stops as on SIGTERM.
void stopWorker();
