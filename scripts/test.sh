#!/usr/bin/env bash
# Runs every test: installs what is missing, fuzzes the archive reader and
# its decompressor for a bounded time, builds the Debug configuration
# (AddressSanitizer and UndefinedBehaviorSanitizer on) and runs ctest, then
# the browser build's tests (scripts/web-test.sh).
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh

# The archive reader and its decompressor under libFuzzer (clang).
bash scripts/fuzz.sh "${FUZZ_SECONDS:-60}"

jobs=$(nproc 2>/dev/null || echo 2)
cmake -S . -B build-debug -DCMAKE_BUILD_TYPE=Debug
cmake --build build-debug -j "$jobs"
(cd build-debug && ctest --output-on-failure -j "$jobs")

# The browser build: decoders, maths and replays against the desktop build,
# and the game in headless Chromium.
bash scripts/web-test.sh build-debug
