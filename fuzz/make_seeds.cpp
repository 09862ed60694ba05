// Writes the fuzz seed corpus: unscrambled archives of every version into
// the first directory, code streams for the decoder into the second.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "fuzz/fuzz_key.h"
#include "resources/archive_codec.h"
#include "resources/archive_format.h"
#include "resources/archive_writer.h"

namespace {
// Packs one small set of files into an archive for each version from 0 to 3, with storing off and
// on, and takes the scrambling off each result in place. It then encodes four short inputs and
// writes each both as a raw code stream and as a whole block, the two forms the decoder target
// reads. Reading a file that cannot be opened yields an empty string, while failing to open one
// for writing ends the program.
std::string readFile(const std::string& path) {
    std::string out;
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return out;
    char buffer[4096];
    size_t got;
    while ((got = std::fread(buffer, 1, sizeof buffer, f)) > 0) out.append(buffer, got);
    std::fclose(f);
    return out;
}

// Does not create folders, so a missing output directory ends the program here with status 1.
void writeFile(const std::string& path, const std::string& data) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) {
        std::perror(path.c_str());
        std::exit(1);
    }
    std::fwrite(data.data(), 1, data.size(), f);
    std::fclose(f);
}
}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: fuzz_seeds ARCHIVE_DIR DECODER_DIR\n");
        return 2;
    }
    std::string text;
    // Forty lines of 13 bytes, 520 in all, repeating every six lines, which gives the encoder long
    // matches to find.
    for (int i = 0; i < 40; ++i) text += "stage line " + std::to_string(i % 6) + "\n";
    // Covers a member at the root, mixed case, empty contents, a deep path and a name with a
    // Shift-JIS lead byte. That literal is split because the "a" after it would otherwise be read
    // as part of the hex escape.
    const std::vector<PackFile> files = {
        {"x.txt", "plain member"},
        {"res/Game/Stage0.txt", text},
        {"res/empty.bin", ""},
        {"res/\x83" "a.txt", "shift-jis"},
        {"res/deep/er/leaf.txt", std::string(100, 'q') + "abcabcabc"},
        {"res/nothing", "", true},
    };
    int n = 0;
    for (uint16_t version = 0; version <= 3; ++version) {
        for (bool store : {false, true}) {
            ArchiveWriteOptions options;
            options.keyString = kFuzzArchiveKey;
            options.version = version;
            options.store = store;
            // Numbers run through both loops: version 2 with storing on is seed5.
            std::string path = std::string(argv[1]) + "/seed" + std::to_string(n++);
            std::string error;
            if (!packFiles(files, path.c_str(), options, &error)) {
                std::fprintf(stderr, "%s\n", error.c_str());
                return 1;
            }
            std::string bytes = readFile(path);
            // The archive target scrambles its input under this same key from offset 0, so the
            // seed must be the plain bytes.
            scrambleBytes(reinterpret_cast<uint8_t*>(bytes.data()), bytes.size(), makeArchiveKey(kFuzzArchiveKey), 0);
            writeFile(path, bytes);
        }
    }
    // The last input starts with a zero byte, so its length is given explicitly.
    const std::string inputs[] = {text, std::string(300, 'a') + "xyz", "A\xff\x30", std::string("\x00\x01\x02\x03", 4)};
    n = 0;
    for (const std::string& input : inputs) {
        std::vector<uint8_t> block(maxEncodedBlockSize(input.size()));
        size_t size = encodeBlock(reinterpret_cast<const uint8_t*>(input.data()), input.size(), block.data());
        std::string seed;
        // The output size in two bytes, low first, as the decoder target reads it: 520 becomes 08
        // 02. Inputs must stay below 65536 bytes.
        seed.push_back(static_cast<char>(input.size() & 0xFF));
        seed.push_back(static_cast<char>(input.size() >> 8));
        // Skips the block's first 8 bytes, so the escape byte lands third, where the target
        // expects it.
        seed.append(reinterpret_cast<char*>(block.data()) + 8, size - 8);  // escape byte and stream
        writeFile(std::string(argv[2]) + "/stream" + std::to_string(n++), seed);
        // The counter is shared, so names alternate: stream0, block1, stream2, block3.
        writeFile(std::string(argv[2]) + "/block" + std::to_string(n++),
                  std::string(reinterpret_cast<char*>(block.data()), size));
    }
    return 0;
}
