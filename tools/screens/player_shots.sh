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
. "$here/window-driver.sh"
driver_begin player_shots "${2:-}"
# The pointer in a corner, over no menu item.
pointer_at="10 10"
# run SCALE SAVES: the game in a window of that scale on its own display.
run() {
  game_scale=$1
  start_display "$((640 * game_scale))x$((480 * game_scale))x24"
  start_game "x$game_scale" "$2"
}
end_run() {
  stop_game
  stop_display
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
