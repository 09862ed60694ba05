#!/bin/bash
# board_shots.sh BUILD_DIR [OUT_DIR]: the board's screens in the real window
# under a private Xvfb, against the tests' fake board on loopback
# (BUILD_DIR/tests/board_client/fake-board), keys sent by xdotool and
# pictures taken with ImageMagick's import, into OUT_DIR (default
# docs/screens/):
#   1. a slow board (every answer 3 s late): START waits 2 s for a session
#      and says the game is not ranked (board-unranked.png); the game is
#      played (no keys after the opening scene: the drifter falls) and the
#      score screen shows its upload under way (board-sending.png). The
#      game's frame log of this run is summarised by scripts/frame-report.py.
#   2. a board that answers: the name entered on the grid (board-name.png),
#      the options page's BOARD row (board-options.png), a ranked game
#      (board-verified.png), the title menu's BOARD item (board-title.png)
#      and the BOARD screen (board-screen.png).
#   3. a board that refuses the game (board-refused.png).
set -eu
here=$(cd "$(dirname "$0")" && pwd)
src=$(cd "$here/../.." && pwd)
build=$(cd "${1:?usage: board_shots.sh BUILD_DIR [OUT_DIR]}" && pwd)
game=$build/game
fake=$build/tests/board_client/fake-board
. "$here/window-driver.sh"
driver_begin board_shots "${2:-}"
[ -x "$fake" ] || fail "$fake is missing (cmake --build BUILD --target fake-board)"
mkdir -p "$work/saves"
start_display
board_pid=
on_exit 'stop_board'
stop_board() { [ -n "$board_pid" ] && kill "$board_pid" 2> /dev/null && wait "$board_pid" 2> /dev/null || true; }
port=$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
start_board() {  # start_board DELAY_MS [MODE]
  stop_board
  "$fake" "$game" "$port" "$@" > "$work/board.log" 2>&1 &
  board_pid=$!
  wait_for "fake-board on" "$work/board.log" 10
}
# start_game NAME: a run with its own frame log and output, on the board.
start_board_game() { start_game "$1" "$work/saves" --board "http://127.0.0.1:$port"; }
# START from the title; the info pages; the opening scene pressed through
# (Z every second) until play begins, then no keys: the drifter falls.
play_a_game() {
  key z; frames 20
  key z            # START
  frames 40; key z; frames 20; key z
  read_through_opening
  wait_for "screen score" "$log" 240
}
options_board_on() {  # CONFIG, BOARD turned on (the name grid opens at once)
  key z; frames 20
  key Down; key Down; key z; frames 30
  for _ in $(seq 8); do key Down; done
  key Right; frames 20
}

# 1. The slow board; BOARD on, a name entered.
start_board 3000
start_board_game slow
options_board_on
key z; key Right; key z; key Right; key z  # A B C
for _ in $(seq 5); do key Down; done; key Right; key Right; key z  # END
frames 10
key x; frames 40
key z; frames 20
key z; frames 40; key z; frames 20; key z  # START, the info pages
frames 40
shot board-unranked
read_through_opening
wait_for "screen score" "$log" 240
frames 30
shot board-sending
wait_for "torvane: board: Verified" "$work/slow.log" 30
frames 10
stop_game
python3 "$src/scripts/frame-report.py" "$work/slow.frames" | tee "$out/board-slow-frames.txt"

# 2. A board that answers at once: the name grid, the options, a ranked
# game and the board screen.
start_board 0
start_board_game ranked
key z; frames 20
key Down; key Down; key z; frames 30
for _ in $(seq 8); do key Down; done
key z; frames 10  # the name grid
key Down; key Right; key Right; key z; key Up; key Left; key z  # p, then B
frames 10
shot board-name
for _ in $(seq 5); do key Down; done; key Right; key Right; key z  # END
frames 20
shot board-options
key x; frames 40
play_a_game
wait_for "torvane: board: Verified: rank" "$work/ranked.log" 30
frames 10
shot board-verified
key z; frames 60
key z; frames 20
key Up  # BOARD, the last item
frames 5
shot board-title
key z
frames 60
shot board-screen
stop_game

# 3. A board that refuses the game.
start_board 0 refuse
start_board_game refused
play_a_game
wait_for "torvane: board: Refused" "$work/refused.log" 30
frames 10
shot board-refused
stop_game
grep -h "torvane: board:" "$work"/*.log || true
