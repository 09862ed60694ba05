#!/usr/bin/env bash
# Installs what is missing, builds the game, generates its data set and
# starts it. Only what playing needs is installed and built: the game, the
# tools that make its data set (datagen, torvane-tool) and the data set; the
# tests, benchmarks and fuzz targets are left to scripts/test.sh.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh --play

jobs=$(nproc 2>/dev/null || echo 2)
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release
cmake --build build -j "$jobs" --target torvane torvane-tool
cmake --build build --target gamedata

exec build/game/torvane
