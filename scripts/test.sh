#!/usr/bin/env bash
# Runs every test: installs what is missing, fuzzes every reader of files a
# player can change (archives, stage files, story texts, saves, pictures,
# sounds) for a bounded time each, builds the Debug configuration
# (AddressSanitizer and UndefinedBehaviorSanitizer on) with its data set,
# validates the desktop entry and metainfo, runs ctest (the install test, the
# monkey soak and the whole-game replay among them; a skipped test fails the
# run), builds and checks the Debian package, the sound check
# (scripts/sound-check.sh), the browser build's tests (scripts/web-test.sh),
# then the score board service end to end (scripts/board-test.sh).
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh

# Every reader under libFuzzer (clang), 45 seconds a target.
bash scripts/fuzz.sh "${FUZZ_SECONDS:-45}"

jobs=$(nproc 2>/dev/null || echo 2)
cmake -S . -B build-debug -DCMAKE_BUILD_TYPE=Debug -DTORVANE_TESTS=ON -DTORVANE_BOARD=ON
cmake --build build-debug -j "$jobs"
# The data set in the game directory: the smoke test and the install test
# play the real game with it.
cmake --build build-debug --target gamedata
# The desktop entry and the AppStream metainfo, checked by their validators.
# (Each check is a command of its own: under set -e a failure on the left of
# && would not stop the script.)
desktop-file-validate build-debug/desktop/*.desktop
echo "desktop entry: valid"
appstreamcli validate --no-net build-debug/desktop/*.metainfo.xml
(cd build-debug && ctest --output-on-failure -j "$jobs" --output-junit ctest-results.xml)
# ctest counts a skipped test as passed; here a skip fails the run, since a
# skipped test checks nothing.
python3 - build-debug/ctest-results.xml <<'EOF_SKIPS'
import sys
import xml.etree.ElementTree as ET
cases = list(ET.parse(sys.argv[1]).getroot().iter("testcase"))
skipped = [c.get("name") for c in cases if c.get("status") != "run"]
if not cases or skipped:
    sys.exit(f"ctest: {len(skipped)} of {len(cases)} tests did not run: {', '.join(skipped)}")
print(f"ctest: all {len(cases)} tests ran")
EOF_SKIPS

# The Debian package the README offers, built from a Release build of its
# own, checked by lintian and by its contents.
bash scripts/package-check.sh build-package

# What the player hears: the real game under SDL's disk audio driver through
# the title, a fade, the prologue and a stage, measured against the music
# files (about two minutes).
bash scripts/sound-check.sh build-debug

# The browser build: decoders, maths and replays against the desktop build,
# and the game in headless Chromium.
bash scripts/web-test.sh build-debug
# The browser build served at /play/ by a board (the client's fake one): BOARD
# on, a name, a game played by keys and sent with its session.
cmake --build build-debug --target fake-board
python3 tests/web/board_play_test.py build-web build-debug/tests/board_client/fake-board build-debug/game
# The same game by keys against the real board: serve with a separate work
# process, serving build-web at /play/.
python3 tests/web/board_play_test.py build-web build-debug/game/torvane-board build-debug/game --real-board

# The score board service end to end on loopback, on SQLite and on a private
# PostgreSQL, with the board page and the browser build in headless Chromium.
bash scripts/board-test.sh build-debug
