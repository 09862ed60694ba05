// Building full paths. On this system an absolute path starts at "/" and
// there are no drives; relative paths start from the resource root
// (the current directory unless one is set).
#include "resources/full_path.h"

#include <unistd.h>

#include <cstdint>

#include "resources/archive_format.h"
#include "resources/resource_root.h"

namespace {
// Splits at "/" and at "\" bytes that are not the second byte of a
// Shift-JIS character, applying "." and ".." as it goes.
void addComponents(const char* path, std::vector<std::string>* parts) {
    std::string current;
    auto finish = [&]() {
        if (current == "..") {
            if (!parts->empty()) parts->pop_back();
        } else if (!current.empty() && current != ".") {
            parts->push_back(current);
        }
        current.clear();
    };
    for (const char* p = path; *p; ++p) {
        uint8_t b = static_cast<uint8_t>(*p);
        if (b == '/' || b == '\\') {
            finish();
        } else if (isShiftJisLead(b) && p[1]) {
            current += *p++;
            current += *p;
        } else {
            current += *p;
        }
    }
    finish();
}
}  // namespace

bool buildFullPath(const char* path, FullPath* out) {
    std::vector<std::string> parts;
    if (path[0] != '/' && path[0] != '\\') {
        if (resourceRootSet()) {
            addComponents(resourceRoot().c_str(), &parts);
        } else {
            char cwd[4096];
            if (!getcwd(cwd, sizeof cwd)) return false;
            addComponents(cwd, &parts);
        }
    }
    addComponents(path, &parts);
    out->lookup.clear();
    out->real.clear();
    out->separators.clear();
    for (const std::string& part : parts) {
        out->separators.push_back(out->lookup.size());
        out->lookup += '\\';
        out->lookup += upperCaseName(part.data(), part.size());
        out->real += '/';
        out->real += part;
    }
    if (parts.empty()) {
        out->separators.push_back(0);
        out->lookup.assign(1, '\\');
        out->real.assign(1, '/');
    }
    return true;
}
