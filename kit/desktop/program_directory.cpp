// The directory of the running executable, read from /proc/self/exe.
#include <unistd.h>

#include <cstring>

#include "kit/kit.h"

// Resolves the link, cuts the path at its last slash and copies it out only if it fits with its
// NUL, so a failure leaves out untouched.
int32_t GetProgramDirectory(char* out, size_t size) {
    if (!out || size < 2) return -1;
    char path[4096];
    ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
    if (n <= 0) return -1;
    path[n] = 0;
    char* slash = std::strrchr(path, '/');
    if (!slash) return -1;
    // A program in the root keeps the slash: "/game" gives "/", not an empty string.
    if (slash == path) slash[1] = 0;
    else *slash = 0;
    size_t length = std::strlen(path);
    if (length + 1 > size) return -1;
    std::memcpy(out, path, length + 1);
    return 0;
}
