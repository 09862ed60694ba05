// Verifying an uploaded replay in a child process that can do nothing but
// play: verifyInSandbox forks a child per replay from a worker that has
// loaded its data sets (board/data_sets.h), and the child
//   - gets resource limits: processor seconds, address space (beyond what it
//     inherits), no file writes (RLIMIT_FSIZE 0), no new descriptors, no
//     core dump;
//   - reads the data sets only from memory (the resource layer sealed);
//   - keeps one descriptor, the pipe its result goes back through, and the
//     worker's standard error;
//   - sets PR_SET_NO_NEW_PRIVS and a seccomp allow-list (memory, the pipe,
//     its own exit and signals: no open, no socket, no exec);
//   - is killed by the worker after a wall-clock bound.
// Whatever the child does (crash, loop, balloon, a forbidden system call),
// the worker lives on and gets a result with the reason.
//
// Under AddressSanitizer an address-space limit cannot work (the sanitizer
// maps terabytes of shadow and allocates inside reservations it made at
// start-up); there the child's heap is bounded instead by the sanitizer's
// own count of allocated bytes, checked on every allocation. Both report
// the same reason.
//
// Call from the worker's main thread: other threads of the worker must not
// be inside the kit or the resource layer while it forks. Keep the worker
// small: a fork copies the page tables of the memory it has touched (about
// 20 ms a replay more for 512 MiB, bench/board), which is why the data sets
// are kept in a mapping a fork shares instead (resources/kept_files.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

struct SandboxLimits {
    int cpuSeconds = 10;                      // processor time of the child
    uint64_t addressSpaceBytes = 1ull << 30;  // memory the child may add to what it inherits
    int wallMillis = 20000;                   // then the child is killed
};

enum SandboxVerdict {
    SandboxVerified,     // played back to its checks and claimed result
    SandboxNotVerified,  // verify's reason in `line`
    SandboxNotServed,    // made on a data set this worker does not serve
    SandboxOtherRules,   // made for another rules version (both named in `line`)
    SandboxNotAReplay,   // the reader's reason in `line`
    SandboxFailed,       // crashed, killed, timed out, ballooned, forbidden system call
};

struct SandboxResult {
    SandboxVerdict verdict = SandboxFailed;
    // Verified: "verified frames=F score=S stage=N outcome=O[ start=N][ speed=P%]";
    // NotVerified, OtherRules: "not verified: REASON";
    // NotServed: "not verified: data set not served (digest HEX)";
    // NotAReplay: "not a replay: REASON";
    // Failed: "could not be verified: REASON", e.g. "the check was killed
    // after 20 s", "the check used more than 1024 MiB", "the check crashed
    // (signal 11)", "the check made a forbidden system call".
    std::string line;
    // As played, when verified (else zero; startStage -1 and gameSpeed 100).
    uint32_t frames = 0;
    int32_t score = 0, stage = 0;
    uint8_t outcome = 0;
    int32_t startStage = -1, gameSpeed = 100;
    int64_t millis = 0;  // wall time from the fork to the child's end
};

// Decodes the file, picks its data set and verifies it, all in the child.
SandboxResult verifyInSandbox(const uint8_t* tvr, size_t size, const SandboxLimits& limits);

// What a child runs instead (tests): fills `out` (verdict, line and the
// result fields; millis is the sandbox's) from the bytes it was given.
typedef void (*SandboxTask)(const uint8_t* data, size_t size, SandboxResult& out);
SandboxResult runInSandbox(SandboxTask task, const uint8_t* data, size_t size, const SandboxLimits& limits);

// False under AddressSanitizer, where the allocation count stands in for
// the address-space limit (above).
bool sandboxLimitsAddressSpace();

// What main or CMake must add for these files (for the owner of
// board/CMakeLists.txt): board_lib links PkgConfig libseccomp.
