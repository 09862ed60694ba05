// Fuzz target: the input is an unscrambled archive. It is scrambled under
// the fuzz key, written as data.am in a private directory, and every member
// is opened through OpenStream and read whole, with seeks; a few fixed and
// odd member paths are looked up as well.
#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "fuzz/fuzz_key.h"
#include "kit/kit.h"
#include "resources/archive_reader.h"
#include "resources/resource_layer.h"

namespace {
std::string directory;

void collect(void* context, const std::string& path, const ArchiveEntry&) {
    auto* paths = static_cast<std::vector<std::string>*>(context);
    if (paths->size() < 200) paths->push_back(path);
}

void readAll(const std::string& path, int32_t chunk) {
    int32_t h = OpenStream(path.c_str());
    if (!h) return;
    std::vector<char> buffer(65536);
    int64_t size = StreamSize(h);
    // Small reads first, then large ones to the end.
    for (int reads = 0; !StreamAtEnd(h); ++reads) {
        if (ReadStream(buffer.data(), reads < 64 ? chunk : 65536, h) <= 0) break;
    }
    StreamSeek(h, size / 2, 0);
    ReadStream(buffer.data(), chunk, h);
    StreamSeek(h, -3, 2);
    ReadStream(buffer.data(), chunk, h);
    CloseStream(h);
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (directory.empty()) {
        char pattern[] = "/tmp/torvane-fuzz-XXXXXX";
        if (!mkdtemp(pattern)) abort();
        directory = pattern;
        std::atexit([] {
            unlink((directory + "/data.am").c_str());
            rmdir(directory.c_str());
        });
    }
    std::vector<uint8_t> bytes(data, data + size);
    scrambleBytes(bytes.data(), bytes.size(), makeArchiveKey(kFuzzArchiveKey), 0);
    std::string archivePath = directory + "/data.am";
    FILE* out = std::fopen(archivePath.c_str(), "wb");
    if (!out) abort();
    if (!bytes.empty()) std::fwrite(bytes.data(), 1, bytes.size(), out);
    std::fclose(out);

    resourceLayerShutdown();
    SetUseResourceArchives(1);
    SetArchiveExtension("am");
    SetArchiveKey(kFuzzArchiveKey);

    std::vector<std::string> paths;
    ArchiveReader reader;
    if (FILE* in = std::fopen(archivePath.c_str(), "rb")) {
        if (openArchiveReader(&reader, in, makeArchiveKey(kFuzzArchiveKey))) {
            forEachArchiveEntry(&reader, collect, &paths);
            ArchiveEntry entry;
            for (const char* odd : {"..\\x", "\\A\\.\\B", "a\\..\\..\\b", "\x83\\\\c", "", "\\"})
                findArchiveMember(&reader, odd, &entry);
            closeArchiveReader(&reader);
        }
    }
    for (size_t i = 0; i < paths.size(); ++i) readAll(directory + "/data/" + paths[i], i % 2 ? 7 : 4096);
    readAll(directory + "/data/x.txt", 4096);
    readAll(directory + "/DATA/RES/../X.TXT", 64);
    resourceLayerShutdown();
    return 0;
}
