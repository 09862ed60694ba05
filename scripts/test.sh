#!/usr/bin/env bash
# Runs every test: installs what is missing, fuzzes every reader of files a
# player can change (archives, stage files, story texts, saves, pictures,
# sounds) for a bounded time each, builds the Debug configuration
# (AddressSanitizer and UndefinedBehaviorSanitizer on) and runs ctest.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh

# Every reader under libFuzzer (clang), 45 seconds a target.
bash scripts/fuzz.sh "${FUZZ_SECONDS:-45}"

jobs=$(nproc 2>/dev/null || echo 2)
cmake -S . -B build-debug -DCMAKE_BUILD_TYPE=Debug
cmake --build build-debug -j "$jobs"
cd build-debug
ctest --output-on-failure -j "$jobs"
