#!/bin/bash
# real_board_shots.sh BUILD_DIR [OUT_DIR]: the desktop game in the real
# window under a private Xvfb against the real board on loopback, as a
# player joins one: `torvane-board serve` (SQLite in a temporary folder, a
# server secret made here, one worker of its own) on a free port, the game
# started with --board. BOARD turned on and a name entered on the grid, a
# game played in real time (START, the opening scene pressed through, then
# no keys: the drifter falls), the score screen once the board ranked it
# (board-real-verified.png), and the title's BOARD screen listing it from
# the board (board-real-screen.png), into OUT_DIR (default docs/screens/).
# Fails when the board does not verify and rank the game.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
src=$(cd "$here/../.." && pwd)
build=$(cd "${1:?usage: real_board_shots.sh BUILD_DIR [OUT_DIR]}" && pwd)
game=$build/game
. "$here/window-driver.sh"
driver_begin real_board_shots "${2:-}"
command -v curl > /dev/null || fail "curl is missing"
for program in torvane torvane-board; do
  [ -x "$game/$program" ] || fail "$game/$program is missing (cmake --build BUILD --target $program)"
done
[ -f "$game/data/res.am" ] || fail "$game/data/res.am is missing (cmake --build BUILD --target gamedata)"
mkdir -p "$work/saves" "$work/board"
chmod 700 "$work/board"
start_display
board_pid=
on_exit '[ -n "$board_pid" ] && kill "$board_pid" 2> /dev/null && wait "$board_pid" 2> /dev/null'

# The board: a secret readable by this user only, as a board's keeper makes it.
(umask 077; head -c 32 /dev/urandom | base64 > "$work/board/secret")
(cd "$work/board" && exec "$game/torvane-board" serve --data "$game" --secret-file secret \
   --listen 127.0.0.1:0 --port-file port > serve.log 2>&1) &
board_pid=$!
wait_for "serving on" "$work/board/serve.log" 30
port=$(cat "$work/board/port")
base=http://127.0.0.1:$port
curl -fsS -m 5 "$base/healthz" > /dev/null || fail "the board does not answer /healthz"

start_game game "$work/saves" --board "$base"

# CONFIG, BOARD on: the name grid opens; A B C, END; back to the title.
key z; frames 20
key Down; key Down; key z; frames 30
for _ in $(seq 8); do key Down; done
key Right; frames 20
key z; key Right; key z; key Right; key z
for _ in $(seq 5); do key Down; done; key Right; key Right; key z
frames 10
key x; frames 40
# START, the info pages, the opening scene pressed through, then no keys.
key z; frames 20
key z
frames 40; key z; frames 20; key z
read_through_opening
wait_for "screen score" "$log" 240
wait_for "torvane: board: " "$work/game.log" 60
said=$(grep "torvane: board: " "$work/game.log" | tail -1)
case "$said" in
  *"Verified: rank 1 (entry 1)"*) ;;
  *) fail "the game said '$said', not ranked first; the board's log: $(tail -5 "$work/board/serve.log")" ;;
esac
frames 10
shot board-real-verified
# The board's own word on it.
entry=$(curl -fsS -m 5 "$base/api/entries/1")
python3 - "$entry" <<'EOF_ENTRY'
import json, sys
e = json.loads(sys.argv[1])
ok = e["status"] == "verified" and e["ranked"] and e["rank"] == 1 and e["name"] == "ABC" and e["session"]
print(("ok: " if ok else "not ok: ") + f"entry 1: {e['status']}, rank {e['rank']}, {e['name']}, "
      f"score {e['played'] and e['played']['score']}, {e['played'] and e['played']['frames']} frames")
sys.exit(0 if ok else 1)
EOF_ENTRY
# The score screen left; the title menu's BOARD item (the last): the board screen.
key z; frames 60
key z; frames 20
key Up; frames 5
key z
frames 90
shot board-real-screen
stop_game
grep -qF "$(cat "$work/board/secret")" "$work/board/serve.log" "$work/game.log" && fail "the secret reached a log"
grep -h "torvane: board:" "$work/game.log"
