// Fuzz target: the shareable replay reader and the link decoder. The input
// is read as a file, and again with its seal made good (so mutations reach
// the fields behind it); a file that reads must write back to the same
// bytes. The input is also read as a link (text after "#r=").
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "records/share_file.h"
#include "spine/sha256.h"

namespace {
void readFile(const uint8_t* data, size_t size) {
    SharedReplay replay;
    std::string reason;
    if (!decodeSharedReplay(data, size, replay, reason)) {
        if (reason.empty()) abort();  // every refusal says why
        return;
    }
    std::vector<uint8_t> again;
    if (!encodeSharedReplay(replay, again, reason)) abort();
    if (again.size() != size || !std::equal(again.begin(), again.end(), data)) abort();
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    readFile(data, size);
    if (size >= 41) {
        std::vector<uint8_t> sealed(data, data + size);
        sha256Of(sealed.data(), size - 32, sealed.data() + size - 32);
        readFile(sealed.data(), size);
    }
    const std::string link(reinterpret_cast<const char*>(data), size);
    std::vector<uint8_t> bytes;
    std::string reason;
    if (decodeShareLink(link, bytes, reason)) {
        readFile(bytes.data(), bytes.size());
        // What decodes encodes back to the same characters.
        const size_t mark = link.find("#r=");
        const size_t start = mark == std::string::npos ? 0 : mark + 3;
        const size_t stop = link.find('&', start);
        if (encodeBase64Url(bytes.data(), bytes.size()) != link.substr(start, stop == std::string::npos ? stop : stop - start))
            abort();
    } else if (reason.empty()) {
        abort();
    }
    return 0;
}
