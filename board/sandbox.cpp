// The verification sandbox: one forked child per replay, limited, sealed
// and filtered before it reads a byte of the upload; its result comes back
// as one fixed record through a pipe, and whatever else becomes of it is
// read from how it ended. See board/sandbox.h.
#include "board/sandbox.h"

#include <fcntl.h>
#include <limits.h>
#include <poll.h>
#include <seccomp.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <new>

#include "board/data_sets.h"
#include "gameplay/state_checks.h"
#include "records/share_file.h"
#include "resources/kept_files.h"
#include "shell/shared_replays.h"

#if defined(__SANITIZE_ADDRESS__)
#define TORVANE_SANDBOX_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TORVANE_SANDBOX_ASAN 1
#endif
#endif
#ifdef TORVANE_SANDBOX_ASAN
// The sanitizers' allocator interface (<sanitizer/allocator_interface.h>,
// which GCC does not install; its runtime has the functions).
extern "C" {
size_t __sanitizer_get_current_allocated_bytes();
int __sanitizer_install_malloc_and_free_hooks(void (*malloc_hook)(const volatile void*, size_t),
                                              void (*free_hook)(const volatile void*));
}
#endif

// UndefinedBehaviorSanitizer's cache of the dynamic types its vptr check has
// seen (absent, so null, in a build without it).
extern "C" __attribute__((weak)) uintptr_t __ubsan_vptr_type_cache[];
constexpr size_t kUbsanVptrCacheSlots = 128;  // the runtime's size for it (GCC 12, LLVM)

namespace {
// The record a child sends: one write, smaller than PIPE_BUF, so it
// arrives whole or not at all.
constexpr uint32_t kRecordMagic = 0x58425654;  // "TVBX"
constexpr size_t kLineBytes = 480;
enum RecordKind : uint32_t { RecordResult = 1, RecordOutOfMemory = 2, RecordNoSandbox = 3 };
struct Record {
    uint32_t magic;
    uint32_t kind;
    uint32_t verdict;
    uint32_t frames;
    int32_t score, stage;
    uint32_t outcome;
    int32_t startStage, gameSpeed;
    uint32_t lineLength;
    char line[kLineBytes];
};
static_assert(sizeof(Record) <= PIPE_BUF, "a record is written at once");

// The child's own: where its record goes, and the bound its heap keeps to
// under AddressSanitizer.
int recordFd = -1;
#ifdef TORVANE_SANDBOX_ASAN
size_t heapBound = 0;
#endif

Record makeRecord(RecordKind kind, const std::string& line) {
    Record r;
    std::memset(&r, 0, sizeof r);
    r.magic = kRecordMagic;
    r.kind = kind;
    r.lineLength = static_cast<uint32_t>(line.size() < kLineBytes ? line.size() : kLineBytes);
    std::memcpy(r.line, line.data(), r.lineLength);
    return r;
}

void sendRecord(const Record& r) {
    const ssize_t sent = write(recordFd, &r, sizeof r);
    (void)sent;  // a parent that has gone away reads nothing anyway
}

// Out of memory: said through the pipe, without allocating.
[[noreturn]] void outOfMemory() {
    static Record r;
    std::memset(&r, 0, sizeof r);
    r.magic = kRecordMagic;
    r.kind = RecordOutOfMemory;
    sendRecord(r);
    _exit(3);
}

#ifdef TORVANE_SANDBOX_ASAN
void countAllocation(const volatile void*, size_t) {
    if (__sanitizer_get_current_allocated_bytes() > heapBound) outOfMemory();
}
void countFree(const volatile void*) {}
#endif

// The address space this process has mapped now (the first field of
// /proc/self/statm, in pages); 0 when it cannot be read.
uint64_t mappedBytes() {
    FILE* statm = std::fopen("/proc/self/statm", "r");
    if (!statm) return 0;
    unsigned long long pages = 0;
    const int read = std::fscanf(statm, "%llu", &pages);
    std::fclose(statm);
    return read == 1 ? pages * static_cast<uint64_t>(sysconf(_SC_PAGESIZE)) : 0;
}

// Every descriptor but standard error and the record's pipe goes.
void closeOtherDescriptors(int keep) {
    close(0);
    close(1);
    const unsigned first = 3, last = ~0u;
    const unsigned k = static_cast<unsigned>(keep);
    bool ok = true;
    if (k > first) ok = close_range(first, k - 1, 0) == 0;
    ok = ok && close_range(k + 1, last, 0) == 0;
    if (!ok)  // no close_range: one by one, up to the descriptor limit
        for (long fd = 3, end = sysconf(_SC_OPEN_MAX); fd < end && fd < 65536; ++fd)
            if (fd != keep) close(static_cast<int>(fd));
}

// The allow-list: memory, the record's pipe and standard error, the
// process's own signals and its end. Anything else kills the child.
bool installFilter(int fd, std::string& why) {
    scmp_filter_ctx ctx = seccomp_init(SCMP_ACT_KILL_PROCESS);
    if (!ctx) return why = "seccomp_init", false;
    int failed = 0;
    // A call through another architecture's entry (int 0x80) is killed too.
    if (seccomp_attr_set(ctx, SCMP_FLTATR_ACT_BADARCH, SCMP_ACT_KILL_PROCESS) != 0) ++failed;
    auto allow = [&](int call, unsigned count = 0, scmp_arg_cmp a = {}) {
        if (seccomp_rule_add(ctx, SCMP_ACT_ALLOW, call, count, a) != 0) ++failed;
    };
    const scmp_arg_cmp noExec = SCMP_A2(SCMP_CMP_MASKED_EQ, PROT_EXEC, 0);
    allow(SCMP_SYS(write), 1, SCMP_A0(SCMP_CMP_EQ, static_cast<scmp_datum_t>(fd)));
    allow(SCMP_SYS(write), 1, SCMP_A0(SCMP_CMP_EQ, 2));
    allow(SCMP_SYS(mmap), 1, noExec);
    allow(SCMP_SYS(mprotect), 1, noExec);
    for (int call : {SCMP_SYS(munmap), SCMP_SYS(mremap), SCMP_SYS(brk), SCMP_SYS(madvise)}) allow(call);
    // Signals and the process's own ends (the sanitizers look at the
    // alternate signal stack on the way out).
    for (int call : {SCMP_SYS(rt_sigreturn), SCMP_SYS(rt_sigprocmask), SCMP_SYS(rt_sigaction), SCMP_SYS(sigaltstack),
                     SCMP_SYS(getpid), SCMP_SYS(gettid), SCMP_SYS(exit_group), SCMP_SYS(exit)})
        allow(call);
    // Clocks (where the fast path cannot read them without a call) and
    // uncontended locks.
    for (int call : {SCMP_SYS(clock_gettime), SCMP_SYS(gettimeofday), SCMP_SYS(time), SCMP_SYS(futex)}) allow(call);
    // abort() and raise() signal the process itself, and nothing else.
    allow(SCMP_SYS(tgkill), 1, SCMP_A0(SCMP_CMP_EQ, static_cast<scmp_datum_t>(getpid())));
    const bool loaded = failed == 0 && seccomp_load(ctx) == 0;
    seccomp_release(ctx);
    if (!loaded) why = failed ? "seccomp_rule_add" : "seccomp_load";
    return loaded;
}

bool limit(int resource, rlim_t soft, rlim_t hard) {
    const rlimit l{soft, hard};
    return setrlimit(resource, &l) == 0;
}

// In the child: everything that shuts it in, then the task. Never returns.
[[noreturn]] void runChild(SandboxTask task, const uint8_t* data, size_t size, const SandboxLimits& limits, int fd,
                           pid_t parent, uint64_t inherited) {
    // A worker started without standard descriptors may have been given
    // the pipe as one of them: it moves above them.
    if (fd <= 2) {
        const int moved = fcntl(fd, F_DUPFD_CLOEXEC, 3);
        close(fd);
        if (moved < 0) _exit(4);
        fd = moved;
    }
    recordFd = fd;
    // Gone with the worker, whatever kills it.
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (getppid() != parent) _exit(5);
    // The worker's handlers are not the child's; a write past the file size
    // limit fails instead of killing.
    struct sigaction plain {};
    plain.sa_handler = SIG_DFL;
    for (int s = 1; s < NSIG; ++s)
        if (s != SIGKILL && s != SIGSTOP) sigaction(s, &plain, nullptr);
    signal(SIGXFSZ, SIG_IGN);
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    closeOtherDescriptors(fd);

    std::string why;
    const rlim_t cpu = static_cast<rlim_t>(limits.cpuSeconds > 0 ? limits.cpuSeconds : 1);
    bool ok = limit(RLIMIT_CPU, cpu, cpu + 1) && limit(RLIMIT_FSIZE, 0, 0) && limit(RLIMIT_CORE, 0, 0) &&
              limit(RLIMIT_NOFILE, 0, 0);
    if (!ok) why = "setrlimit";
#ifdef TORVANE_SANDBOX_ASAN
    (void)inherited;
    heapBound = __sanitizer_get_current_allocated_bytes() + limits.addressSpaceBytes;
    __sanitizer_install_malloc_and_free_hooks(countAllocation, countFree);
#else
    if (ok && !limit(RLIMIT_AS, inherited + limits.addressSpaceBytes, inherited + limits.addressSpaceBytes))
        ok = false, why = "setrlimit (address space)";
    std::set_new_handler(outOfMemory);
#endif
    // UndefinedBehaviorSanitizer checks a call on an object of a class with
    // virtual functions against the types it has seen, remembered in a cache
    // the child inherits from the worker; a type not in it is looked up by
    // writing through a new pipe, which the filter kills. The cache emptied,
    // any such call on the verification's path takes that way in every run,
    // and not only when the worker happened not to make it before the fork.
    if (__ubsan_vptr_type_cache) std::memset(__ubsan_vptr_type_cache, 0, kUbsanVptrCacheSlots * sizeof(uintptr_t));
    sealResourceFiles(true);
    if (ok && (prctl(PR_SET_DUMPABLE, 0) != 0 || prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0))
        ok = false, why = "prctl";
    if (ok) ok = installFilter(fd, why);
    if (!ok) {
        sendRecord(makeRecord(RecordNoSandbox, "could not be verified: the sandbox could not be set up (" + why + ")"));
        _exit(4);
    }

    SandboxResult result;
    task(data, size, result);
    Record r = makeRecord(RecordResult, result.line);
    r.verdict = static_cast<uint32_t>(result.verdict);
    r.frames = result.frames;
    r.score = result.score;
    r.stage = result.stage;
    r.outcome = result.outcome;
    r.startStage = result.startStage;
    r.gameSpeed = result.gameSpeed;
    sendRecord(r);
    _exit(0);
}

std::string failed(const std::string& reason) { return "could not be verified: " + reason; }

std::string wallText(int millis) {
    return millis % 1000 == 0 ? std::to_string(millis / 1000) + " s" : std::to_string(millis) + " ms";
}

void verifyTask(const uint8_t* data, size_t size, SandboxResult& out) {
    SharedReplay replay;
    std::string reason;
    if (!decodeSharedReplay(data, size, replay, reason)) {
        out.verdict = SandboxNotAReplay;
        out.line = "not a replay: " + reason;
        return;
    }
    char text[160];
    if (replay.rulesVersion != kRulesVersion) {
        std::snprintf(text, sizeof text, "not verified: made for rules version %u, this build plays rules version %u",
                      replay.rulesVersion, kRulesVersion);
        out.verdict = SandboxOtherRules;
        out.line = text;
        return;
    }
    const ServedDataSet* set = findDataSet(replay.dataDigest);
    if (!set) {
        out.verdict = SandboxNotServed;
        out.line = "not verified: data set not served (";
        for (uint8_t b : replay.dataDigest) {
            std::snprintf(text, sizeof text, "%02x", b);
            out.line += text;
        }
        out.line += ")";
        return;
    }
    useDataSet(*set);
    const VerifyReport report = verifySharedReplay(replay);
    out.line = report.line;
    if (report.status != Verified) {
        out.verdict = SandboxNotVerified;
        return;
    }
    // Verified: what was played is what the file claims.
    out.verdict = SandboxVerified;
    out.frames = replay.frames;
    out.score = replay.score;
    out.stage = replay.stage;
    out.outcome = replay.outcome;
    out.startStage = replay.startStage;
    out.gameSpeed = replay.gameSpeed;
}
}  // namespace

bool sandboxLimitsAddressSpace() {
#ifdef TORVANE_SANDBOX_ASAN
    return false;
#else
    return true;
#endif
}

SandboxResult runInSandbox(SandboxTask task, const uint8_t* data, size_t size, const SandboxLimits& limits) {
    SandboxResult result;
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) {
        result.line = failed("no pipe for the check (" + std::string(std::strerror(errno)) + ")");
        return result;
    }
    const uint64_t inherited = sandboxLimitsAddressSpace() ? mappedBytes() : 0;
    const pid_t parent = getpid();
    const auto start = std::chrono::steady_clock::now();
    const pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        runChild(task, data, size, limits, fds[1], parent, inherited);
    }
    close(fds[1]);
    if (pid < 0) {
        close(fds[0]);
        result.line = failed("the check could not be started (" + std::string(std::strerror(errno)) + ")");
        return result;
    }

    // The record, until the child's end closes the pipe or the wall clock
    // runs out.
    Record record;
    size_t got = 0;
    bool killed = false;
    const auto deadline = start + std::chrono::milliseconds(limits.wallMillis);
    for (;;) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
        if (left <= 0) {
            kill(pid, SIGKILL);
            killed = true;
            break;
        }
        pollfd p{fds[0], POLLIN, 0};
        const int ready = poll(&p, 1, static_cast<int>(left < INT_MAX ? left : INT_MAX));
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) continue;
        char* into = reinterpret_cast<char*>(&record) + got;
        char spill[64];
        const ssize_t n =
            got < sizeof record ? read(fds[0], into, sizeof record - got) : read(fds[0], spill, sizeof spill);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;  // the end of the pipe: the child is gone
        if (got < sizeof record) got += static_cast<size_t>(n);
    }
    close(fds[0]);
    int status = 0;
    rusage usage{};
    while (wait4(pid, &status, 0, &usage) < 0 && errno == EINTR) {
    }
    result.millis =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();

    const bool whole = got == sizeof record && record.magic == kRecordMagic && record.lineLength <= kLineBytes;
    const double cpu = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                       static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    if (whole && record.kind == RecordOutOfMemory) {
        result.line = failed("the check used more than " + std::to_string(limits.addressSpaceBytes >> 20) + " MiB");
    } else if (whole && record.kind == RecordNoSandbox) {
        result.line = std::string(record.line, record.lineLength);
    } else if (whole && record.kind == RecordResult && WIFEXITED(status) && WEXITSTATUS(status) == 0 &&
               record.verdict <= SandboxFailed) {
        result.verdict = static_cast<SandboxVerdict>(record.verdict);
        result.line.assign(record.line, record.lineLength);
        result.frames = record.frames;
        result.score = record.score;
        result.stage = record.stage;
        result.outcome = static_cast<uint8_t>(record.outcome);
        result.startStage = record.startStage;
        result.gameSpeed = record.gameSpeed;
    } else if (killed) {
        result.line = failed("the check was killed after " + wallText(limits.wallMillis));
    } else if (WIFSIGNALED(status) && WTERMSIG(status) == SIGSYS) {
        result.line = failed("the check made a forbidden system call");
    } else if (WIFSIGNALED(status) &&
               (WTERMSIG(status) == SIGXCPU || (WTERMSIG(status) == SIGKILL && cpu >= limits.cpuSeconds))) {
        result.line = failed("the check used more than " + std::to_string(limits.cpuSeconds) + " s of processor time");
    } else if (WIFSIGNALED(status)) {
        result.line = failed("the check crashed (signal " + std::to_string(WTERMSIG(status)) + ")");
    } else {
        result.line = failed("the check ended without a result (status " +
                             std::to_string(WIFEXITED(status) ? WEXITSTATUS(status) : -1) + ")");
    }
    return result;
}

SandboxResult verifyInSandbox(const uint8_t* tvr, size_t size, const SandboxLimits& limits) {
    return runInSandbox(verifyTask, tvr, size, limits);
}
