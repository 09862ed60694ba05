// Helpers for the archive tests: scratch directories, files, whole-stream
// reads, and a hand-built archive writer that follows the format document
// independently of the packer.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Makes a fresh directory under the test's working directory, enters it,
// and returns to the previous directory when destroyed.
class ScratchDirectory {
public:
    explicit ScratchDirectory(const std::string& name);
    ~ScratchDirectory();
    const std::string& path() const { return path_; }

private:
    std::string previous_;
    std::string path_;
};

void writeFile(const std::string& path, const std::string& data);  // makes parent directories
std::string readFileBytes(const std::string& path);
// Reads a stream to its end with ReadStream in chunks of `chunk` bytes.
std::string readWholeStream(int32_t handle, int32_t chunk = 4096);
// Opens, reads whole and closes; "<fail>" when the open fails.
std::string readResource(const char* path);

// One member in the root directory of a hand-built archive.
struct FixtureMember {
    std::string name;
    std::string stored;   // the bytes in the data area (a whole block when compressed)
    uint32_t dataSize;    // the entry's data size
    bool compressed;
};
// A complete archive file, scrambled with the working key of keyString.
std::string buildFixtureArchive(uint16_t version, const char* keyString, const std::vector<FixtureMember>& members);
// A compressed block around a hand-written code stream.
std::string makeBlock(uint32_t decodedSize, uint8_t escape, const std::string& stream);
