#!/bin/bash
# viewer_shots.sh GAME_DIR [OUT_DIR]: the replay viewer in the real window,
# under a private Xvfb of the window's size, on the whole-game replay
# (scripts/demo-saves.sh), watched from the REPLAYS screen with keys sent by
# xdotool and pictures taken with ImageMagick's import: the bar at 1x, at
# 16x, held still, and just after End has sought into the last stage, as
# OUT_DIR/viewer-desktop-*.png (default docs/screens/); and, at max speed for
# three seconds, the frames presented a second, from the game's frame log.
# GAME_DIR holds torvane, torvane-tool and the packed data set (build/game).
set -eu
here=$(cd "$(dirname "$0")" && pwd)
src=$(cd "$here/../.." && pwd)
game=$(cd "${1:?usage: viewer_shots.sh GAME_DIR [OUT_DIR]}" && pwd)
out=${2:-$src/docs/screens}
mkdir -p "$out"
out=$(cd "$out" && pwd)

fail() { echo "viewer_shots: $*" >&2; exit 1; }
for tool in Xvfb xdotool import convert; do
  command -v "$tool" > /dev/null || fail "$tool is missing"
done

work=$(mktemp -d)
mkdir -p "$work/run" "$work/saves"
chmod 700 "$work/run"
bash "$src/scripts/demo-saves.sh" "$work/saves" "$game/torvane-tool"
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
shot() {  # shot NAME: the screen as a small PNG (256 colours), the bar
  key x    # brought up by a key that changes nothing
  import -window root "$work/$1.png"
  convert "$work/$1.png" -colors 256 -strip "PNG8:$out/$1.png"
  echo "$out/$1.png"
}

XDG_RUNTIME_DIR="$work/run" SDL_AUDIODRIVER=dummy \
  ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0" \
  "$game/torvane" --window --scale 1 --data "$game" --saves "$work/saves" \
  --frame-log "$work/frames.log" > "$work/game.log" 2>&1 &
game_pid=$!
# The pointer over the window, so that the keys go to it.
sleep 1
xdotool mousemove 320 240
frames 250  # the logo splash and the title
key z       # the menu
frames 20
key Down    # REPLAYS
frames 10
key z
frames 30
key z       # the best entry: the whole game, played once unseen, then shown
frames 20
shot viewer-desktop-1x
for _ in 1 2 3 4; do key Right; done
frames 40
shot viewer-desktop-16x
key space
frames 30
shot viewer-desktop-paused
key space

# Max speed: the frames presented over three seconds.
key Right
from=$(now_ns)
sleep 3
to=$(now_ns)
awk -v from="$from" -v to="$to" '$1 == "frame" && $3 >= from && $3 < to { n++ }
  END { printf "max speed: %.0f frames presented a second in the window (%d in %.1f s)\n",
        n / ((to - from) / 1e9), n, (to - from) / 1e9 }' "$work/frames.log"

for _ in 1 2 3; do key Left; done  # 4x
key Home
frames 10
for _ in 1 2 3 4; do
  key End
  frames 10
done
shot viewer-desktop-last-stage
kill "$game_pid" 2> /dev/null || true
wait "$game_pid" 2> /dev/null || true
game_pid=
rm -rf "$work"
