#!/bin/bash
# player_shots.sh GAME_DIR [OUT_DIR]: the screens a new player meets first,
# in the real window under a private Xvfb of the window's size, with keys
# sent by xdotool and pictures taken with ImageMagick's import, as
# OUT_DIR/*.png (default docs/screens/):
#   title-menu-scale1..3   the open title menu at window scales 1, 2 and 3
#   practice-new           the practice screen of a new save folder
#   replay-label-own-key   a watched replay's label with the lift key on A
#   viewer-opening         the opening scene of a watched replay, its bar up
# GAME_DIR holds torvane, torvane-tool and the packed data set (build/game).
set -eu
here=$(cd "$(dirname "$0")" && pwd)
src=$(cd "$here/../.." && pwd)
game=$(cd "${1:?usage: player_shots.sh GAME_DIR [OUT_DIR]}" && pwd)
out=${2:-$src/docs/screens}
mkdir -p "$out"
out=$(cd "$out" && pwd)

fail() { echo "player_shots: $*" >&2; exit 1; }
for tool in Xvfb xdotool import convert; do
  command -v "$tool" > /dev/null || fail "$tool is missing"
done
. "$src/scripts/private-xvfb.sh"

work=$(mktemp -d)
trap 'stop_private_xvfb; rm -rf "$work"' EXIT

presented() { grep -c '^frame ' "$work/frames.log" 2> /dev/null || true; }
# Waits for the game to present N more frames (paced by frames, not by the
# clock: a busy machine only takes longer).
frames() {
  local target=$(( $(presented) + $1 ))
  for _ in $(seq 1200); do
    [ "$(presented)" -ge "$target" ] && return 0
    sleep 0.05
  done
  fail "the game stopped presenting frames"
}
key() {  # key NAME: pressed for a few frames and let go
  xdotool keydown "$1"
  frames 3
  xdotool keyup "$1"
  frames 3
}
shot() {  # shot NAME: the screen as a small PNG (256 colours)
  import -window root "$work/$1.png"
  convert "$work/$1.png" -colors 256 -strip "PNG8:$out/$1.png"
  echo "$out/$1.png"
}
# run SCALE SAVES: the game in a window of that scale on its own display.
run() {
  local scale=$1 saves=$2
  mkdir -p "$work/x$scale" "$work/run"
  chmod 700 "$work/run"
  start_private_xvfb "$work/x$scale" "$((640 * scale))x$((480 * scale))x24"
  rm -f "$work/frames.log"
  XDG_RUNTIME_DIR="$work/run" SDL_AUDIODRIVER=dummy \
    ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0" \
    "$game/torvane" --window --scale "$scale" --data "$game" --saves "$saves" \
    --frame-log "$work/frames.log" > "$work/game.log" 2>&1 &
  game_pid=$!
  sleep 1
  xdotool mousemove 10 10
  frames 250  # the logo splash and the title
}
end_run() {
  kill "$game_pid" 2> /dev/null || true
  wait "$game_pid" 2> /dev/null || true
  game_pid=
  stop_private_xvfb
  trap 'rm -rf "$work"' EXIT
}

# The title menu at each window scale, on a new save folder.
for scale in 1 2 3; do
  mkdir -p "$work/new$scale"
  run "$scale" "$work/new$scale"
  key z
  frames 25
  shot "title-menu-scale$scale"
  if [ "$scale" = 1 ]; then
    # Practice, the fifth item, as a new player sees it.
    for _ in 1 2 3 4; do key Down; frames 4; done
    key z
    frames 60
    shot practice-new
  fi
  end_run
done

# The whole game as the best entry, with the lift key moved to A: REPLAYS,
# the best entry, and its opening scene with the bar up, then its label.
mkdir -p "$work/own"
bash "$src/scripts/demo-saves.sh" "$work/own" "$game/torvane-tool" > /dev/null
printf 'display = window\nscale = 1\nkey.left = 203\nkey.right = 205\nkey.up = 200\nkey.down = 208\nkey.lift = 30\nkey.cancel = 45\nkey.pause = 25\n' \
  > "$work/own/options.txt"
run 1 "$work/own"
key a
frames 25
key Down
frames 10
key a
frames 30
key a        # the best entry: played once unseen, then shown from its start
frames 40
key x        # a key that changes nothing brings the bar up
frames 2
shot viewer-opening
frames 120   # the bar fades; the label's hint names the lift key
shot replay-label-own-key
end_run
