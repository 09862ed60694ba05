// Runs inputs through a fuzz target's entry point outside libFuzzer: every
// file named, and every file in every directory named (in name order),
// after the empty input. Any sanitizer report or abort fails the run, and so
// does a path that does not exist or a directory without a file: a
// regression test that feeds nothing checks nothing.
//   regress_TARGET PATH...
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

int main(int argc, char** argv) {
    namespace fs = std::filesystem;
    std::vector<fs::path> inputs;
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s PATH...\n", argv[0]);
        return 2;
    }
    for (int i = 1; i < argc; ++i) {
        const fs::path path = fs::absolute(argv[i]);
        const size_t before = inputs.size();
        if (fs::is_directory(path)) {
            for (const auto& entry : fs::directory_iterator(path))
                if (entry.is_regular_file()) inputs.push_back(entry.path());
        } else if (fs::is_regular_file(path)) {
            inputs.push_back(path);
        }
        if (inputs.size() == before) {
            std::fprintf(stderr, "%s: no input at %s\n", argv[0], path.c_str());
            return 1;
        }
    }
    std::sort(inputs.begin(), inputs.end());
    static const uint8_t none = 0;  // libFuzzer passes the empty input at a valid address too
    LLVMFuzzerTestOneInput(&none, 0);
    for (const fs::path& input : inputs) {
        std::ifstream in(input, std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(in)), {});
        std::printf("%s\n", input.filename().c_str());
        std::fflush(stdout);
        LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    }
    std::printf("%zu inputs ran through the target\n", inputs.size() + 1);
    return 0;
}
