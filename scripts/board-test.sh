#!/usr/bin/env bash
# The board service end to end (scripts/board-test.py), on loopback only:
# `torvane-board serve` and two separate `work` processes, first on SQLite,
# then on a private PostgreSQL 15 that scripts/board-pg.sh starts in a
# temporary folder (a PostgreSQL that does not start fails the run). Each
# run shows the whole game verified and ranked first with its known line,
# the same file giving the same entry, tampered files refused with verify's
# reasons, another data set "not served", a 1 GiB Content-Length refused
# with 413 in bounded memory, garbage refused with 400, the limits (429 with
# Retry-After, slow and oversized heads), a worker killed mid-job and the
# server restarted with jobs queued, and the load: 20 concurrent clients
# uploading 500 distinct replays (upload p99, verifications per second).
# Then the board page in headless Chromium (tests/web/board_page_test.py)
# on the browser build (build-web/ from scripts/web.sh, or PLAY_DIR; a
# missing one fails the run): the entry on the board, *watch* opening the
# game at /play/, verified and playing.
#
# The 500 distinct replays are short practice games (different seeds and
# presses, from stages 0, 1, 2 and 4), made once per data set and
# torvane-tool by `torvane-tool share` and kept in BUILD/board-test-replays/.
#
#   scripts/board-test.sh [BUILD_DIR]   (default build-debug; results in BUILD_DIR/board-test/)
#   BOARD_TEST_BACKENDS="sqlite" scripts/board-test.sh   (one backend only)
set -euo pipefail
cd "$(dirname "$0")/.."

build=${1:-build-debug}
backends=${BOARD_TEST_BACKENDS:-sqlite postgresql}
jobs=2
cmake --build "$build" -j "$jobs" --target torvane-board torvane-tool
if [ ! -f "$build/game/data/res.am" ] || [ -n "$(find data-src -newer "$build/game/data/res.am" -print -quit)" ]; then
  cmake --build "$build" --target gamedata
fi
game=$(cd "$build/game" && pwd)
tool=$game/torvane-tool
board=$game/torvane-board
out=$(mkdir -p "$build/board-test" && cd "$build/board-test" && pwd)

# The whole game, shared, and its known line.
"$tool" share tests/whole_game/whole_game.am "$out/whole_game.tvr" --data "$game" > /dev/null
expect=$(sed -n 2p tests/whole_game/whole_game.txt)

# 510 distinct short replays, made again when the data set or the tool changed.
stamp=$( (sha256sum "$game/data/res.am" "$tool" | cut -d' ' -f1) | sha256sum | cut -c1-16)
replays=$build/board-test-replays/$stamp
if [ ! -f "$replays/done" ]; then
  rm -rf "$build/board-test-replays"
  mkdir -p "$replays/table"
  python3 - "$replays/table" <<'EOF_TABLES'
import os, struct, sys
# A table replay is a protected file of: the seed, then (frame, bits) pairs.
# Presses differ by replay; stage 3 (an arena with no fall) is left out.
for i in range(1, 511):
    recs = [(5 + i % 37, 4), (50 + i % 23, 0), (90 + i % 17, 16), (120 + i % 11, 0)]
    payload = struct.pack('<I', 1000 + i * 7919) + b''.join(struct.pack('<Ii', f, b) for f, b in recs)
    with open(os.path.join(sys.argv[1], f"{i:03d}.payload"), 'wb') as f:
        f.write(payload)
EOF_TABLES
  starts=(0 1 2 4)
  for i in $(seq 1 510); do
    n=$(printf %03d "$i")
    echo "$n ${starts[$((i % 4))]}"
  done | timeout 900 xargs -P "$jobs" -L 1 bash -c '
    set -e
    "$0" save-encode "$1/table/$3.am" < "$1/table/$3.payload"
    "$0" share "$1/table/$3.am" "$1/$3.tvr" --start "$4" --data "$2" > /dev/null' "$tool" "$replays" "$game" 2>&1 |
    tail -5
  count=$(find "$replays" -maxdepth 1 -name '*.tvr' | wc -l)
  if [ "$count" -ne 510 ]; then
    echo "board-test: $count of 510 replays made"
    exit 1
  fi
  touch "$replays/done"
fi

play_args=()
play_dir=${PLAY_DIR:-build-web}
if [ -f "$play_dir/index.html" ]; then play_args=(--play "$(cd "$play_dir" && pwd)"); fi

for backend in $backends; do
  echo "== the board on $backend"
  work=$out/$backend
  rm -rf "$work"
  mkdir -p "$work"
  case $backend in
    sqlite)
      timeout 900 python3 scripts/board-test.py --board "$board" --tool "$tool" --game "$game" \
        --db "sqlite:$work/board.db" --work "$work" --whole-game "$out/whole_game.tvr" --expect "$expect" \
        --replays "$replays" "${play_args[@]}"
      # The database is whole after the kills and restarts.
      check=$(sqlite3 "$work/board.db" 'PRAGMA integrity_check;')
      [ "$check" = ok ] || { echo "board-test: integrity_check: $check"; exit 1; }
      echo "ok: sqlite integrity_check after the run: ok"
      ;;
    postgresql)
      # shellcheck disable=SC2016
      timeout 900 bash scripts/board-pg.sh run bash -c '
        python3 scripts/board-test.py --board "$0" --tool "$1" --game "$2" --db "$TORVANE_BOARD_PG_URL" \
          --work "$3" --whole-game "$4" --expect "$5" --replays "$6" "${@:7}"' \
        "$board" "$tool" "$game" "$work" "$out/whole_game.tvr" "$expect" "$replays" "${play_args[@]}"
      ;;
    *)
      echo "board-test: unknown backend $backend"
      exit 1
      ;;
  esac
done

echo "== the board page in headless Chromium"
rm -rf "$out/page"
if [ ${#play_args[@]} -eq 0 ]; then
  echo "board-test: no browser build in $play_dir (scripts/web.sh --build-only makes it; PLAY_DIR names another)"
  exit 1
fi
timeout 300 python3 tests/web/board_page_test.py --board "$board" --game "$game" --play "${play_args[1]}" \
  --tvr "$out/whole_game.tvr" --upload "$replays/510.tvr" --expect "$expect" --work "$out/page" --shots "$out/shots"
