// torvane-tool's archive commands: pack a directory tree into a resource
// archive, and list, cat or unpack an existing one.
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "build_config.h"
#include "resources/archive_reader.h"
#include "resources/archive_writer.h"
#include "tools/torvane-tool/tool_commands.h"

namespace {
// Runs the pack, list, cat and unpack commands, each returning the exit status: 0 for success, 1
// for a failure, 2 for wrong usage. Each parses its arguments into an ArchiveArgs, whose pointers
// refer to argv or the built-in key text and own nothing. The reading commands then open the
// archive with openForReading and must close the reader on every path after that. cat and unpack
// both get member bytes through readMember, which hands them to a sink; unpack does so from a
// callback of the archive walk and collects its result in UnpackState.
struct ArchiveArgs {
    std::vector<const char*> positional;
    const char* key = TORVANE_ARCHIVE_KEY;
    bool store = false;
};

int usage(const char* text) {
    std::fprintf(stderr, "usage: torvane-tool %s\n", text);
    return 2;
}

// False (message printed) on an unknown option or a missing option value.
bool parseArgs(int argc, char** argv, bool allowStore, ArchiveArgs* args) {
    for (int i = 0; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--key")) {
            if (i + 1 >= argc || !argv[i + 1][0]) {
                std::fprintf(stderr, "torvane-tool: --key needs a key text of 1 to 12 characters\n");
                return false;
            }
            // Stepping i past the value keeps it from being taken as a positional argument. When
            // --key is repeated, the last one counts.
            args->key = argv[++i];
        } else if (allowStore && !std::strcmp(argv[i], "--store")) {
            // Only pack allows this; for the other commands --store ends up in the unknown option
            // branch.
            args->store = true;
        } else if (argv[i][0] == '-' && argv[i][1] == '-') {
            std::fprintf(stderr, "torvane-tool: unknown option '%s'\n", argv[i]);
            return false;
        } else {
            // Only a double dash marks an option, so a name such as "-x" or a lone "-" is
            // positional.
            args->positional.push_back(argv[i]);
        }
    }
    return true;
}

// On success the caller has to call closeArchiveReader; on failure the message is already printed
// and callers just return 1.
bool openForReading(const char* path, const char* key, ArchiveReader* reader) {
    FILE* file = std::fopen(path, "rb");
    if (!file) {
        std::fprintf(stderr, "torvane-tool: %s: %s\n", path, std::strerror(errno));
        return false;
    }
    if (!openArchiveReader(reader, file, makeArchiveKey(key))) {
        std::fprintf(stderr, "torvane-tool: %s: not a resource archive, or not under this key\n", path);
        return false;
    }
    return true;
}

// Calls write(chunk) over the member's bytes; false when the member is damaged.
template <typename Sink>
bool readMember(ArchiveReader* reader, const ArchiveEntry& entry, Sink write) {
    // A compressed member is expanded whole in memory and reaches the sink in one call. The array
    // belongs to this function and is released whether or not the sink succeeds; null counts as
    // damage.
    if (memberIsCompressed(reader, entry)) {
        uint8_t* data = loadCompressedMember(reader, entry);
        if (!data) return false;
        bool ok = write(data, entry.dataSize);
        delete[] data;
        return ok;
    }
    // Checked before the first read, so a stored member that runs past the end of the file is
    // refused before the sink has received anything.
    if (!memberFitsInFile(reader, entry)) return false;
    std::vector<uint8_t> buffer(1 << 16);
    // Member offsets count from the archive's data area, not from the start of the file. The sum
    // is made in 64 bits so that it cannot wrap at 32.
    uint64_t at = uint64_t{reader->header.dataOffset} + entry.dataOffset;
    // Stored bytes pass through in pieces of at most 64 KiB: 150000 bytes go as 65536, 65536 and
    // 18928. An empty member never calls the sink and still succeeds, so unpacking it leaves an
    // empty file.
    for (uint64_t done = 0; done < entry.dataSize;) {
        size_t count = static_cast<size_t>(std::min<uint64_t>(buffer.size(), entry.dataSize - done));
        if (!readArchiveBytes(reader, at + done, buffer.data(), count) || !write(buffer.data(), count)) return false;
        done += count;
    }
    return true;
}

// A member path from an archive is safe to create under the output
// directory only when no component is empty, "." or "..".
bool isSafeRelativePath(const std::string& path) {
    // Checks one component per round: "a/../b" fails at its second, "/a" at the empty one before
    // the slash, and "a/" at the empty one after it. An empty path fails at once.
    size_t start = 0;
    while (true) {
        size_t slash = path.find('/', start);
        std::string part = path.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
        if (part.empty() || part == "." || part == "..") return false;
        if (slash == std::string::npos) return true;
        start = slash + 1;
    }
}

// Makes a single level, so the parent must exist; unpacking therefore relies on the walk giving a
// directory before its contents. An existing path is accepted only when it is a directory, which
// lets an archive be unpacked over an earlier copy.
bool makeDirectory(const std::string& path) {
    if (mkdir(path.c_str(), 0755) == 0 || errno == EEXIST) {
        struct stat info;
        return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
    }
    return false;
}

// Shared by all calls of unpackEntry in one walk; ok goes from true to false at the first failure
// and is never set back.
struct UnpackState {
    ArchiveReader* reader;
    std::string outDir;
    bool ok = true;
};

void unpackEntry(void* context, const std::string& path, const ArchiveEntry& entry) {
    auto* state = static_cast<UnpackState*>(context);
    // The callback returns nothing and so cannot end the walk; after a failure the remaining
    // entries are passed over, and only the first problem is reported.
    if (!state->ok) return;
    // This must come before the path is joined to outDir, since a ".." component could otherwise
    // lead out of it.
    if (!isSafeRelativePath(path)) {
        std::fprintf(stderr, "torvane-tool: refusing member path '%s'\n", path.c_str());
        state->ok = false;
        return;
    }
    std::string target = state->outDir + "/" + path;
    if (entry.isDirectory()) {
        if (!makeDirectory(target)) {
            std::fprintf(stderr, "torvane-tool: %s: cannot create directory\n", target.c_str());
            state->ok = false;
        }
        return;
    }
    FILE* out = std::fopen(target.c_str(), "wb");
    if (!out) {
        std::fprintf(stderr, "torvane-tool: %s: %s\n", target.c_str(), std::strerror(errno));
        state->ok = false;
        return;
    }
    bool ok = readMember(state->reader, entry,
                         [out](const uint8_t* p, size_t n) { return std::fwrite(p, 1, n, out) == n; });
    // fclose writes out what is still buffered, so a full disk may show only here. It is called
    // even after a failed read, so the file is closed either way.
    if (std::fclose(out) != 0) ok = false;
    if (!ok) {
        std::fprintf(stderr, "torvane-tool: %s: member is damaged or could not be written\n", path.c_str());
        state->ok = false;
    }
}

// Prints the size in bytes and the path of each file, leaving directories out. It needs no
// context, so toolList passes null.
void listEntry(void*, const std::string& path, const ArchiveEntry& entry) {
    if (!entry.isDirectory()) std::printf("%u %s\n", entry.dataSize, path.c_str());
}
}  // namespace

int toolPack(int argc, char** argv) {
    ArchiveArgs args;
    if (!parseArgs(argc, argv, true, &args) || args.positional.size() != 2)
        return usage("pack DIR OUT.am [--key TEXT] [--store]");
    ArchiveWriteOptions options;
    options.keyString = args.key;
    options.store = args.store;
    std::string error;
    if (!packDirectory(args.positional[0], args.positional[1], options, &error)) {
        std::fprintf(stderr, "torvane-tool: pack: %s\n", error.c_str());
        return 1;
    }
    return 0;
}

int toolList(int argc, char** argv) {
    ArchiveArgs args;
    if (!parseArgs(argc, argv, false, &args) || args.positional.size() != 1)
        return usage("list ARCHIVE [--key TEXT]");
    ArchiveReader reader;
    if (!openForReading(args.positional[0], args.key, &reader)) return 1;
    forEachArchiveEntry(&reader, listEntry, nullptr);
    closeArchiveReader(&reader);
    // Listing lines may still be in stdout's buffer, and an error in writing them shows at the
    // flush.
    return std::fflush(stdout) == 0 ? 0 : 1;
}

int toolCat(int argc, char** argv) {
    ArchiveArgs args;
    if (!parseArgs(argc, argv, false, &args) || args.positional.size() != 2)
        return usage("cat ARCHIVE MEMBER [--key TEXT]");
    ArchiveReader reader;
    if (!openForReading(args.positional[0], args.key, &reader)) return 1;
    ArchiveEntry entry;
    int status = 0;
    if (!findArchiveMember(&reader, args.positional[1], &entry)) {
        std::fprintf(stderr, "torvane-tool: %s: no member '%s'\n", args.positional[0], args.positional[1]);
        status = 1;
    } else if (!readMember(&reader, entry,
                           [](const uint8_t* p, size_t n) { return std::fwrite(p, 1, n, stdout) == n; })) {
        std::fprintf(stderr, "torvane-tool: %s: member '%s' is damaged or could not be written\n",
                     args.positional[0], args.positional[1]);
        status = 1;
    }
    // A missing or damaged member only sets status, so those paths also come through here and the
    // reader is closed once.
    closeArchiveReader(&reader);
    if (std::fflush(stdout) != 0) status = 1;
    return status;
}

int toolUnpack(int argc, char** argv) {
    ArchiveArgs args;
    if (!parseArgs(argc, argv, false, &args) || args.positional.size() != 2)
        return usage("unpack ARCHIVE DIR [--key TEXT]");
    ArchiveReader reader;
    if (!openForReading(args.positional[0], args.key, &reader)) return 1;
    // state points to the local reader, which must stay open until the walk is over because
    // unpackEntry reads members through it.
    UnpackState state{&reader, args.positional[1]};
    if (!makeDirectory(state.outDir)) {
        std::fprintf(stderr, "torvane-tool: %s: cannot create directory\n", state.outDir.c_str());
        state.ok = false;
    }
    // Without an output directory the walk is skipped, but the reader is still closed below.
    if (state.ok) forEachArchiveEntry(&reader, unpackEntry, &state);
    closeArchiveReader(&reader);
    return state.ok ? 0 : 1;
}
