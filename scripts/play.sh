#!/usr/bin/env bash
# Installs what is missing, builds the game, generates its data set and
# starts it.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh

jobs=$(nproc 2>/dev/null || echo 2)
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release
cmake --build build -j "$jobs"
cmake --build build --target gamedata

exec build/game/torvane
