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
. "$here/window-driver.sh"
driver_begin takeover_shots "${2:-}"
mkdir -p "$work/saves"
bash "$src/scripts/demo-saves.sh" "$work/saves" "$game/torvane-tool"
"$game/torvane-tool" share "$work/saves/r2026_01_01_00_00_00.am" "$work/whole-game.tvr" --name SHARED \
  --data "$game" > /dev/null
start_display
# The logo splash, then the shared replay checked, played once unseen, and shown.
start_game game "$work/saves" --watch "$work/whole-game.tvr"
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
stop_game
ls "$work/saves"
