// The verification worker's loop: claim, verify in the sandbox, write the
// result under the lease; wait while the queue is empty; stop on a signal
// between jobs, never in the middle of one.
#include "board/worker.h"

#include <signal.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "board/data_sets.h"
#include "board/store.h"
#include "gameplay/state_checks.h"

namespace {
volatile sig_atomic_t stopRequested = 0;

void onStopSignal(int) { stopRequested = 1; }

// Sleeps, cut short by a stop request.
void pause(int64_t millis) {
    while (millis > 0 && !stopRequested) {
        int64_t step = millis < 50 ? millis : 50;
        timespec t{static_cast<time_t>(step / 1000), static_cast<long>((step % 1000) * 1000000)};
        nanosleep(&t, nullptr);
        millis -= step;
    }
}

std::string defaultName() {
    char host[256] = {};
    if (gethostname(host, sizeof host - 1) != 0) std::strcpy(host, "worker");
    return std::string(host) + ":" + std::to_string(getpid());
}

const char kFailedPrefix[] = "could not be verified: ";

JobResult resultOf(const SandboxResult& r) {
    JobResult out;
    out.line = r.line;
    out.verifyMillis = r.millis > 0 ? r.millis : 1;
    switch (r.verdict) {
        case SandboxVerified:
            out.outcome = JobVerified;
            out.frames = r.frames;
            out.score = r.score;
            out.stage = r.stage;
            out.gameOutcome = r.outcome;
            out.startStage = r.startStage;
            out.gameSpeed = r.gameSpeed;
            break;
        case SandboxNotVerified:
        case SandboxNotAReplay:
            out.outcome = JobRefused;
            break;
        case SandboxNotServed:
        case SandboxOtherRules:
        // Claimed for a data set and rules this worker serves: the worker,
        // not the replay, is at fault; another try.
        case SandboxFailed:
            out.outcome = JobFailed;
            if (out.line.compare(0, sizeof kFailedPrefix - 1, kFailedPrefix) == 0) {
                out.line = out.line.substr(sizeof kFailedPrefix - 1);
            }
            break;
    }
    return out;
}

// The result, written again while the store fails (a lost connection comes
// back); given up after a while: the lease runs out and another worker
// takes the job.
void writeResult(Store* store, const Job& job, const JobResult& result, const WorkerOptions& options) {
    for (int attempt = 0; attempt < 10; ++attempt) {
        bool held = false;
        std::string error;
        if (finishJob(store, job, result, boardNowMs(), held, error)) {
            if (!options.quiet) {
                if (!held) {
                    std::fprintf(stderr, "torvane-board work: entry %lld: the lease was lost, result dropped\n",
                                 static_cast<long long>(job.entryId));
                } else {
                    std::fprintf(stderr, "torvane-board work: entry %lld: %s (%lld ms, try %d)\n",
                                 static_cast<long long>(job.entryId), result.line.c_str(),
                                 static_cast<long long>(result.verifyMillis), job.tries);
                }
            }
            return;
        }
        std::fprintf(stderr, "torvane-board work: entry %lld: the result could not be written: %s\n",
                     static_cast<long long>(job.entryId), error.c_str());
        timespec t{1, 0};
        nanosleep(&t, nullptr);
    }
}
}  // namespace

void stopWorker() { stopRequested = 1; }

int runWorker(Store* store, const WorkerOptions& options) {
    struct sigaction on {};
    on.sa_handler = onStopSignal;
    sigemptyset(&on.sa_mask);
    sigaction(SIGTERM, &on, nullptr);
    sigaction(SIGINT, &on, nullptr);

    std::string error;
    if (!loadDataSets(options.dataDirs, error)) {
        std::fprintf(stderr, "torvane-board work: %s\n", error.c_str());
        return 1;
    }
    std::vector<std::string> digests;
    for (const ServedDataSet& set : servedDataSets()) digests.push_back(set.digestHex);
    const std::string name = options.name.empty() ? defaultName() : options.name;
    if (!options.quiet) {
        std::fprintf(stderr, "torvane-board work: %s ready, rules version %u, %zu data set(s)\n", name.c_str(),
                     kRulesVersion, digests.size());
    }

    int64_t done = 0;
    int failures = 0;
    while (!stopRequested && (options.maxJobs == 0 || done < options.maxJobs)) {
        Job job;
        error.clear();
        if (!claimJob(store, name, kRulesVersion, digests, boardNowMs(), options.leaseMs, job, error)) {
            if (!error.empty()) {
                std::fprintf(stderr, "torvane-board work: cannot claim a job: %s\n", error.c_str());
                if (++failures >= 60) return 1;  // a minute of failures or more
                pause(1000);
                continue;
            }
            failures = 0;
            if (options.exitWhenIdle) break;
            pause(options.idleMillis);
            continue;
        }
        failures = 0;
        if (options.pauseBeforeVerifyMs > 0) pause(options.pauseBeforeVerifyMs);
        if (stopRequested) {
            // Not begun: handed back, the try not counted.
            if (!releaseJob(store, job, error)) {
                std::fprintf(stderr, "torvane-board work: entry %lld not handed back: %s\n",
                             static_cast<long long>(job.entryId), error.c_str());
            }
            break;
        }
        SandboxResult verdict = verifyInSandbox(job.bytes.data(), job.bytes.size(), options.limits);
        if (stopRequested && verdict.verdict == SandboxFailed) {
            // A stop signal sent to the whole process group (Ctrl-C, a
            // service manager) reaches the child too: not the replay's
            // fault, so not one of its tries. Handed back.
            if (!releaseJob(store, job, error)) {
                std::fprintf(stderr, "torvane-board work: entry %lld not handed back: %s\n",
                             static_cast<long long>(job.entryId), error.c_str());
            }
            break;
        }
        writeResult(store, job, resultOf(verdict), options);
        ++done;
    }
    if (!options.quiet) std::fprintf(stderr, "torvane-board work: %s stopped after %lld job(s)\n", name.c_str(),
                                     static_cast<long long>(done));
    return 0;
}
