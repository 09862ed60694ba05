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
. "$here/window-driver.sh"
driver_begin viewer_shots "${2:-}"
mkdir -p "$work/saves"
bash "$src/scripts/demo-saves.sh" "$work/saves" "$game/torvane-tool"
start_display
# The bar is brought up by a key that changes nothing before each picture.
bar_shot() { key x; shot "$1"; }
start_game game "$work/saves"
key z       # the menu
frames 20
key Down    # REPLAYS
frames 10
key z
frames 30
key z       # the best entry: the whole game, played once unseen, then shown
frames 20
bar_shot viewer-desktop-1x
for _ in 1 2 3 4; do key Right; done
frames 40
bar_shot viewer-desktop-16x
key space
frames 30
bar_shot viewer-desktop-paused
key space

# Max speed: the frames presented over three seconds.
key Right
from=$(now_ns)
sleep 3
to=$(now_ns)
awk -v from="$from" -v to="$to" '$1 == "frame" && $3 >= from && $3 < to { n++ }
  END { printf "max speed: %.0f frames presented a second in the window (%d in %.1f s)\n",
        n / ((to - from) / 1e9), n, (to - from) / 1e9 }' "$log"

for _ in 1 2 3; do key Left; done  # 4x
key Home
frames 10
for _ in 1 2 3 4; do
  key End
  frames 10
done
bar_shot viewer-desktop-last-stage
stop_game
