#!/bin/bash
# takeover_shots.sh GAME_DIR [OUT_DIR]: the replay viewer's step back and
# take-over in the real window, under a private Xvfb of the window's size,
# on a shared replay: the whole-game replay (scripts/demo-saves.sh) made
# shareable with torvane-tool share and opened with torvane --watch, checked
# and then watched, with keys sent by xdotool: the bar naming the take-over
# key, the game held still and one frame back (Left), and the first frames
# live after T, as OUT_DIR/viewer-desktop-{bar-takeover,held,step-back,
# taken-over,taken-over-later}.png (default docs/screens/). GAME_DIR holds
# torvane, torvane-tool and the packed data set (build/game).
set -eu
here=$(cd "$(dirname "$0")" && pwd)
src=$(cd "$here/../.." && pwd)
game=$(cd "${1:?usage: takeover_shots.sh GAME_DIR [OUT_DIR]}" && pwd)
out=${2:-$src/docs/screens}
mkdir -p "$out"
out=$(cd "$out" && pwd)

fail() { echo "takeover_shots: $*" >&2; exit 1; }
for tool in Xvfb xdotool import convert; do
  command -v "$tool" > /dev/null || fail "$tool is missing"
done

work=$(mktemp -d)
mkdir -p "$work/run" "$work/saves"
chmod 700 "$work/run"
bash "$src/scripts/demo-saves.sh" "$work/saves" "$game/torvane-tool"
"$game/torvane-tool" share "$work/saves/r2026_01_01_00_00_00.am" "$work/whole-game.tvr" --name SHARED \
  --data "$game" > /dev/null
. "$src/scripts/private-xvfb.sh"
start_private_xvfb "$work" 640x480x24

now_ns() { python3 -c 'import time; print(time.clock_gettime_ns(time.CLOCK_MONOTONIC))'; }
presented() { grep -c '^frame ' "$work/frames.log" 2> /dev/null || true; }
# Waits for the game to present N more frames (it is paced by frames, not by
# the clock: a slow build or a busy machine only takes longer).
frames() {
  local target=$(( $(presented) + $1 ))
  for _ in $(seq 600); do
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

XDG_RUNTIME_DIR="$work/run" SDL_AUDIODRIVER=dummy \
  ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0" \
  "$game/torvane" --window --scale 1 --data "$game" --saves "$work/saves" \
  --frame-log "$work/frames.log" --watch "$work/whole-game.tvr" > "$work/game.log" 2>&1 &
game_pid=$!
sleep 1
xdotool mousemove 320 240
frames 250  # the logo splash, then the shared replay checked, played once unseen, and shown
key End     # into the second stage
frames 90
key x       # the bar up
shot viewer-desktop-bar-takeover
key space   # held still
frames 10
shot viewer-desktop-held
key Left    # one frame back
frames 10
shot viewer-desktop-step-back
xdotool keydown t
frames 1
xdotool keyup t
shot viewer-desktop-taken-over
frames 60
shot viewer-desktop-taken-over-later
kill "$game_pid" 2> /dev/null || true
wait "$game_pid" 2> /dev/null || true
game_pid=
ls "$work/saves"
rm -rf "$work"
