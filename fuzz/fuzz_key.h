// The key the archive fuzz target scrambles its inputs with; the seeds are
// the unscrambled bytes of archives packed under it.
#pragma once

constexpr const char* kFuzzArchiveKey = "fuzzkey";
