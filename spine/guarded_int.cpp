// Guarded integer cells: every read and write draws a fresh mask byte.
#include "spine/guarded_int.h"

#include "kit/kit.h"

namespace {
uint32_t freshGuardKey() {
    uint32_t byte = static_cast<uint32_t>(RandomUpTo(255)) & 0xFFu;
    return byte * 0x01010101u;
}
}  // namespace

int32_t guardedGet(GuardedInt& cell) {
    uint32_t value = cell.masked ^ cell.key;
    cell.key = freshGuardKey();
    cell.masked = value ^ cell.key;
    return static_cast<int32_t>(value);
}

void guardedSet(GuardedInt& cell, int32_t value) {
    cell.key = freshGuardKey();
    cell.masked = static_cast<uint32_t>(value) ^ cell.key;
}
