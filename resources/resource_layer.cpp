// Plain-file streams. The archive-aware lookup slots in beneath these
// operations without changing their callers.
#include "resources/resource_layer.h"

#include <cstdio>

#include "kit/kit.h"

namespace {
constexpr int kMaxStreams = 512;
FILE* streams[kMaxStreams];

FILE* fileOf(int32_t handle) {
    uint32_t slot = static_cast<uint32_t>(handle) & 0x0FFFFFFFu;
    if ((static_cast<uint32_t>(handle) & 0xF0000000u) != 0xF0000000u || slot >= kMaxStreams) return nullptr;
    return streams[slot];
}
}  // namespace

int32_t SetUseResourceArchives(int32_t) { return 0; }
int32_t SetArchiveExtension(const char*) { return 0; }
int32_t SetArchiveKey(const char*) { return 0; }

int32_t OpenStream(const char* path, int32_t) {
    if (!path) return 0;
    for (int i = 0; i < kMaxStreams; ++i) {
        if (streams[i]) continue;
        FILE* f = std::fopen(path, "rb");
        if (!f) return 0;
        streams[i] = f;
        return static_cast<int32_t>(0xF0000000u | static_cast<uint32_t>(i));
    }
    return 0;
}

int32_t ReadStream(void* buffer, int32_t byteCount, int32_t stream) {
    FILE* f = fileOf(stream);
    if (!f || byteCount <= 0) return 0;
    return static_cast<int32_t>(std::fread(buffer, 1, static_cast<size_t>(byteCount), f));
}

int64_t StreamTell(int32_t stream) {
    FILE* f = fileOf(stream);
    return f ? std::ftell(f) : -1;
}

int64_t StreamSize(int32_t stream) {
    FILE* f = fileOf(stream);
    if (!f) return -1;
    long here = std::ftell(f);
    std::fseek(f, 0, SEEK_END);
    long size = std::ftell(f);
    std::fseek(f, here, SEEK_SET);
    return size;
}

int64_t StreamSeek(int32_t stream, int64_t offset, int32_t origin) {
    FILE* f = fileOf(stream);
    if (!f) return -1;
    int64_t size = StreamSize(stream);
    int64_t base = origin == 0 ? 0 : origin == 1 ? StreamTell(stream) : size;
    int64_t to = base + offset;
    if (to < 0) to = 0;
    if (to > size) to = size;
    std::fseek(f, static_cast<long>(to), SEEK_SET);
    return to;
}

int32_t StreamAtEnd(int32_t stream) {
    FILE* f = fileOf(stream);
    if (!f) return 1;
    return StreamTell(stream) >= StreamSize(stream) ? 1 : 0;
}

int32_t CloseStream(int32_t stream) {
    FILE* f = fileOf(stream);
    if (!f) return -1;
    std::fclose(f);
    streams[static_cast<uint32_t>(stream) & 0x0FFFFFFFu] = nullptr;
    return 0;
}

void resourceLayerShutdown() {
    for (auto& f : streams) {
        if (f) std::fclose(f);
        f = nullptr;
    }
}
