#!/usr/bin/env bash
# Runs every test: installs what is missing, builds the Debug configuration
# (AddressSanitizer and UndefinedBehaviorSanitizer on) and runs ctest.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh

jobs=$(nproc 2>/dev/null || echo 2)
cmake -S . -B build-debug -DCMAKE_BUILD_TYPE=Debug
cmake --build build-debug -j "$jobs"
(cd build-debug && ctest --output-on-failure -j "$jobs")

# The archive reader and its decompressor under libFuzzer, for a bounded time.
bash scripts/fuzz.sh "${FUZZ_SECONDS:-60}"
