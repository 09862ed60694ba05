#!/usr/bin/env bash
# Measures the difficulty curve: scripted players with human limits play
# every stage many times on the generated data set (a Release build), and
# the results go to docs/difficulty.md (the table), docs/difficulty.csv
# (every run) and docs/difficulty.png (the plot). Run it again after any
# change of the stages. RUNS=N sets the runs per stage and skill (200),
# JOBS=N the processes (2), BUILD_DIR the build tree (build-release).
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh python3-matplotlib

build=${BUILD_DIR:-build-release}
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" -j "${JOBS:-2}" --target torvane-difficulty gamedata
"$build/tools/difficulty/torvane-difficulty" --game "$build/game" --runs "${RUNS:-200}" --jobs "${JOBS:-2}" \
  --csv docs/difficulty.csv --markdown docs/difficulty.md
# Debian's own Python, which has the Debian package.
/usr/bin/python3 tools/difficulty/plot.py docs/difficulty.csv docs/difficulty.png
echo "wrote docs/difficulty.md, docs/difficulty.csv and docs/difficulty.png"
