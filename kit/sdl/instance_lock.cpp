// Single instance: an exclusive flock on a per-user lock file. The kernel
// drops the lock when the process dies, so a crashed copy never blocks the
// next start.
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "kit/sdl/sdl_front.h"

namespace {
int lockFile = -1;

std::string lockPath() {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime && runtime[0] == '/') return std::string(runtime) + "/torvane.lock";
    return "/tmp/torvane-" + std::to_string(getuid()) + ".lock";
}
}  // namespace

bool takeInstanceLock() {
    if (lockFile >= 0) return true;
    int fd = open(lockPath().c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) return true;  // no place for a lock: do not stop the game over it
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        close(fd);
        return false;
    }
    lockFile = fd;
    return true;
}

void releaseInstanceLock() {
    if (lockFile < 0) return;
    close(lockFile);
    lockFile = -1;
}
