#!/bin/bash
# board_frames.sh BUILD_DIR: the frame log of a game played against a slow
# board (the tests' fake board, every answer 3 s late) beside the same game
# played with no board, in the real window under a private Xvfb, the same
# keys sent by xdotool to both: START (the session is waited for 2 s, then
# the unranked notice), the opening scene pressed through, the drifter left
# to fall, and the score screen while the upload takes 3 s and its status
# is asked after. Each log is summarised by scripts/frame-report.py; the
# board's run must keep its p99 and max within the no-board run's (a frame
# that waited on the network would show as a 3 s interval).
set -eu
here=$(cd "$(dirname "$0")" && pwd)
src=$(cd "$here/../.." && pwd)
build=$(cd "${1:?usage: board_frames.sh BUILD_DIR}" && pwd)
game=$build/game
fake=$build/tests/board_client/fake-board
. "$here/window-driver.sh"
driver_begin board_frames
[ -x "$fake" ] || fail "$fake is missing"
start_display
port=$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
"$fake" "$game" "$port" 3000 > "$work/board.log" 2>&1 &
board_pid=$!
on_exit 'kill "$board_pid" 2> /dev/null'
wait_for "fake-board on" "$work/board.log" 10

play() {  # play NAME [--board URL]
  local name=$1
  shift
  mkdir -p "$work/saves-$name"
  # BOARD on, with a name, for the board's run (the options file and board.am).
  printf 'board.play = on\n' > "$work/saves-$name/options.txt"
  start_game "$name" "$work/saves-$name" "$@"
  key z; frames 20
  key z; frames 40; key z; frames 20; key z
  read_through_opening
  wait_for "screen score" "$log" 240
  frames 250  # the score screen: the upload (3 s) and the status looks
  stop_game
  echo "== $name"
  grep -h "torvane: board:" "$work/$name.log" || true
  python3 "$src/scripts/frame-report.py" "$log" | sed -n '1,3p'
  # The longest a frame worked (not counting the pacing's sleep, which a
  # busy machine stretches), in all and from START on: a frame that waited
  # on the board would have worked for seconds.
  awk '$1 == "frame" { split($4, w, "="); work = w[2] + 0; if (work > all) all = work
         if (started && work > game) game = work }
       /screen game/ { started = 1 }
       END { printf "longest frame work: %.1f ms in all, %.1f ms from START on\n", all, game }' "$log"
}
play none
play slow-board --board "http://127.0.0.1:$port"
