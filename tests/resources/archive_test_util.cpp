// Helpers for the archive tests.
#include "tests/resources/archive_test_util.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "kit/kit.h"
#include "resources/archive_format.h"

namespace {
// Builds the on-disk material the archive tests run against and reads results back as strings. A
// fixture archive grows in memory as separate strings for member data, names, file entries and one
// directory record, which are joined behind a header and then scrambled as a whole. A scratch
// directory or file that cannot be created aborts the process, while a file or resource that will
// not open yields a marker string a test can compare. ScratchDirectory moves the process-wide
// working directory, so nested ones must end in reverse order.
void put32(std::string* s, uint32_t v) {
    for (int i = 0; i < 4; ++i) s->push_back(static_cast<char>(v >> (8 * i)));
}
void put16(std::string* s, uint16_t v) {
    s->push_back(static_cast<char>(v));
    s->push_back(static_cast<char>(v >> 8));
}
void makeParents(const std::string& path) {
    // Starting at 1 skips the leading slash of an absolute path; "a/b/c.txt" creates "a", then
    // "a/b". The result of mkdir is ignored because a parent may already exist.
    for (size_t i = 1; i < path.size(); ++i)
        if (path[i] == '/') mkdir(path.substr(0, i).c_str(), 0755);
}
}  // namespace

ScratchDirectory::ScratchDirectory(const std::string& name) {
    char cwd[4096];
    previous_ = getcwd(cwd, sizeof cwd) ? cwd : ".";
    path_ = previous_ + "/" + name;
    // Deleting first keeps leftovers of an earlier run out. The path is single-quoted for the
    // shell, so name must not contain a single quote.
    std::string command = "rm -rf '" + path_ + "' && mkdir -p '" + path_ + "'";
    if (std::system(command.c_str()) != 0 || chdir(path_.c_str()) != 0) std::abort();
}

ScratchDirectory::~ScratchDirectory() {
    if (chdir(previous_.c_str()) != 0) std::abort();
}

void writeFile(const std::string& path, const std::string& data) {
    makeParents(path);
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) std::abort();
    std::fwrite(data.data(), 1, data.size(), f);
    std::fclose(f);
}

std::string readFileBytes(const std::string& path) {
    std::string out;
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return "<missing>";
    char buffer[65536];
    size_t got;
    while ((got = std::fread(buffer, 1, sizeof buffer, f)) > 0) out.append(buffer, got);
    std::fclose(f);
    return out;
}

std::string readWholeStream(int32_t handle, int32_t chunk) {
    std::string out;
    std::string buffer(static_cast<size_t>(chunk), '\0');
    while (!StreamAtEnd(handle)) {
        int32_t got = ReadStream(buffer.data(), chunk, handle);
        // A failed or empty read ends the loop, which could otherwise spin without reaching the
        // end.
        if (got <= 0) break;
        out.append(buffer.data(), static_cast<size_t>(got));
    }
    return out;
}

std::string readResource(const char* path) {
    int32_t h = OpenStream(path);
    if (!h) return "<fail>";
    std::string out = readWholeStream(h);
    CloseStream(h);
    return out;
}

std::string makeBlock(uint32_t decodedSize, uint8_t escape, const std::string& stream) {
    std::string block;
    put32(&block, decodedSize);
    // The size covers the whole block: two 4-byte sizes plus the escape byte make 9, so a 5-byte
    // stream gives 14.
    put32(&block, static_cast<uint32_t>(stream.size() + 9));
    block.push_back(static_cast<char>(escape));
    return block + stream;
}

std::string buildFixtureArchive(uint16_t version, const char* keyString, const std::vector<FixtureMember>& members) {
    const uint32_t stride = version >= 2 ? 44 : 40;
    std::string data, names, files, dirs;
    for (const FixtureMember& m : members) {
        uint32_t nameOffset = static_cast<uint32_t>(names.size());
        std::string upper;
        unsigned sum = 0;
        for (size_t i = 0; i < m.name.size(); ++i) {
            unsigned char c = static_cast<unsigned char>(m.name[i]);
            if (c >= 'a' && c <= 'z') c = static_cast<unsigned char>(c - 32);
            upper.push_back(static_cast<char>(c));
            sum += c;
        }
        // Adding one leaves at least one zero byte after the upper-case name: 8 characters give 3
        // words, or 12 bytes.
        uint16_t words = static_cast<uint16_t>(m.name.size() / 4 + 1);
        put16(&names, words);
        put16(&names, static_cast<uint16_t>(sum));
        upper.resize(words * 4u, '\0');
        names += upper + m.name + '\0';
        put32(&files, nameOffset);
        put32(&files, 0x20);
        files += std::string(24, '\0');
        // Taken before the member's bytes are appended, and counted from the start of the data
        // area, not of the file.
        put32(&files, static_cast<uint32_t>(data.size()));
        put32(&files, m.dataSize);
        if (stride == 44) put32(&files, m.compressed ? static_cast<uint32_t>(m.stored.size()) : 0xFFFFFFFFu);
        data += m.stored;
    }
    put32(&dirs, 0xFFFFFFFFu);
    put32(&dirs, 0xFFFFFFFFu);
    put32(&dirs, static_cast<uint32_t>(members.size()));
    put32(&dirs, 0);
    std::string table = names + files + dirs;
    std::string file;
    put16(&file, 0x5844);
    put16(&file, version);
    put32(&file, static_cast<uint32_t>(table.size()));
    put32(&file, 24);
    put32(&file, static_cast<uint32_t>(24 + data.size()));
    put32(&file, static_cast<uint32_t>(names.size()));
    put32(&file, static_cast<uint32_t>(names.size() + files.size()));
    file += data + table;
    ArchiveKey key = makeArchiveKey(keyString);
    // The key position counts from the first byte of the file, so the header is scrambled too.
    for (size_t i = 0; i < file.size(); ++i) file[i] = static_cast<char>(file[i] ^ key.bytes[i % 12]);
    return file;
}
