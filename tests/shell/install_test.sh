#!/bin/bash
# The installed game: installs the build into a temporary prefix, checks the
# layout and validates the desktop entry and metainfo there, then plays it
# under Xvfb from an unrelated working directory with HOME and the XDG
# variables pointing at temporary folders: the options page (one change),
# then a short game left alone until the drifter is lost twice. The saves and
# the options must appear under the XDG folders, and nothing may be written
# into the prefix, the working directory or HOME. The installed torvane-tool
# then checks the game's replay with nothing but the file.
# Arguments: BUILD_DIR HELPER SCRATCH_DIR APP_ID
set -u
build=$1 helper=$2 scratch=$3 app_id=$4

fail() {
  echo "INSTALL TEST FAIL: $*" >&2
  [ -f "$scratch/game.log" ] && { echo "--- game output:" >&2; tail -n 20 "$scratch/game.log" >&2; }
  exit 1
}

command -v Xvfb > /dev/null || fail "Xvfb is not installed"
command -v xdotool > /dev/null || fail "xdotool is not installed"
[ -f "$build/game/data/res.am" ] || fail "no data set: build the gamedata target of $build first"

rm -rf "$scratch"
prefix=$scratch/prefix
mkdir -p "$scratch/home" "$scratch/xdg/data" "$scratch/xdg/config" "$scratch/xdg/cache" "$scratch/run" \
  "$scratch/elsewhere" || fail "cannot make $scratch"
chmod 700 "$scratch/run"

# ---- Install and look at the layout -------------------------------------
cmake --install "$build" --prefix "$prefix" > "$scratch/install.log" 2>&1 || fail "cmake --install: $(tail -n 5 "$scratch/install.log")"
expected=(
  bin/torvane bin/torvane-tool share/torvane/data/res.am
  "share/applications/$app_id.desktop" "share/metainfo/$app_id.metainfo.xml"
  share/man/man6/torvane.6.gz share/man/man6/torvane-tool.6.gz
)
for size in 16 24 32 48 64 128 256; do expected+=("share/icons/hicolor/${size}x${size}/apps/$app_id.png"); done
for f in "${expected[@]}"; do [ -s "$prefix/$f" ] || fail "not installed: $f"; done
for size in 16 48 256; do
  got=$(identify -format '%wx%h' "$prefix/share/icons/hicolor/${size}x${size}/apps/$app_id.png") || fail "icon $size unreadable"
  [ "$got" = "${size}x${size}" ] || fail "icon ${size}x${size} is $got"
done
desktop-file-validate "$prefix/share/applications/$app_id.desktop" || fail "desktop-file-validate"
appstreamcli validate --no-net "$prefix/share/metainfo/$app_id.metainfo.xml" > "$scratch/appstream.log" 2>&1 ||
  fail "appstreamcli validate: $(cat "$scratch/appstream.log")"
# The command-line conventions of both programs, as installed.
"$prefix/bin/torvane" --version | grep -q '^torvane [0-9]' || fail "torvane --version"
"$prefix/bin/torvane-tool" --version | grep -q '^torvane-tool [0-9]' || fail "torvane-tool --version"
"$prefix/bin/torvane" --help | grep -q 'XDG_DATA_HOME' || fail "torvane --help tells nothing of where saves live"
for program in torvane torvane-tool; do
  "$prefix/bin/$program" --no-such-option > "$scratch/usage.out" 2> "$scratch/usage.err"
  status=$?
  [ "$status" = 2 ] || fail "$program --no-such-option: status $status, not 2"
  [ ! -s "$scratch/usage.out" ] && grep -q "usage: $program" "$scratch/usage.err" ||
    fail "$program --no-such-option: no short usage on standard error"
done
echo "installed into $prefix: ${#expected[@]} files in place, validators pass"

find "$prefix" -printf '%p %s %T@\n' | sort > "$scratch/prefix.before"

# ---- Play the installed game ----------------------------------------------
. "$(dirname "$0")/../../scripts/private-xvfb.sh"
start_private_xvfb "$scratch" 1024x768x24

cd "$scratch/elsewhere" || fail "cannot enter $scratch/elsewhere"
HOME=$scratch/home XDG_DATA_HOME=$scratch/xdg/data XDG_CONFIG_HOME=$scratch/xdg/config \
  XDG_CACHE_HOME=$scratch/xdg/cache XDG_RUNTIME_DIR=$scratch/run SDL_AUDIODRIVER=dummy \
  ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0" \
  "$prefix/bin/torvane" --window --scale 1 > "$scratch/game.log" 2>&1 &
game_pid=$!

drawn=0
for _ in $(seq 60); do
  sleep 0.5
  kill -0 "$game_pid" 2> /dev/null || fail "the installed game ended before drawing"
  if "$helper" shot "$scratch/poll.png" > /dev/null; then drawn=1; break; fi
done
[ "$drawn" = 1 ] || fail "nothing drawn after 30 s"
window=$(xdotool search --name Torvane | head -n1)
[ -n "$window" ] || fail "no window titled Torvane"
press() {  # KEY [SECONDS to wait after]; held long enough for a slow frame
  xdotool keydown --window "$window" "$1"
  sleep 0.25
  xdotool keyup --window "$window" "$1"
  sleep "${2:-0.8}"
}

# The options page: after the logo (some 2 s) the title prompt; the menu,
# CONFIG; music one step down; back. A slow machine may still show the logo
# when the first key comes: the keys then leave the title as it was, and the
# steps are tried again.
sleep 4
for attempt in 1 2 3 4; do
  press z 2
  press Down
  press Down
  press z 3
  press Left 1
  press x 3
  [ -f "$scratch/xdg/config/torvane/options.txt" ] && break
  echo "options page not reached on attempt $attempt; again"
done
"$helper" shot "$scratch/after-options.png" > /dev/null
[ -f "$scratch/xdg/config/torvane/options.txt" ] || fail "no options file after the options page (see $scratch/after-options.png)"
grep -q '^music = 9$' "$scratch/xdg/config/torvane/options.txt" || fail "options file: $(cat "$scratch/xdg/config/torvane/options.txt")"
echo "options page: music volume saved in \$XDG_CONFIG_HOME/torvane/options.txt"

# A game: START, then X through the information pages and the prologue
# (X never lifts the drifter); left alone, the drifter falls out of the view
# twice and the game ends in the score table.
sleep 1
press z 2
press z 2.5
scores=$scratch/xdg/data/torvane/sd.am
for _ in $(seq 300); do
  [ -f "$scores" ] && break
  kill -0 "$game_pid" 2> /dev/null || fail "the game ended during play"
  press x 0.5
done
[ -f "$scores" ] || fail "no score table under \$XDG_DATA_HOME/torvane/ after the game"
sleep 1
"$helper" shot "$scratch/after-game.png" > /dev/null
replays=("$scratch"/xdg/data/torvane/r*.am)
[ -f "${replays[0]}" ] || fail "no replay file beside the score table: $(ls "$scratch/xdg/data/torvane")"
echo "game over: $(ls "$scratch/xdg/data/torvane" | tr '\n' ' ')"

"$helper" close Torvane || fail "could not close the window"
for _ in $(seq 150); do
  kill -0 "$game_pid" 2> /dev/null || break
  sleep 0.1
done
kill -0 "$game_pid" 2> /dev/null && fail "the game still runs 15 s after its window was closed"
wait "$game_pid"
status=$?
game_pid=
[ "$status" = 0 ] || fail "the game ended with status $status"

# ---- Where things were written ---------------------------------------------
find "$prefix" -printf '%p %s %T@\n' | sort > "$scratch/prefix.after"
diff "$scratch/prefix.before" "$scratch/prefix.after" > /dev/null || fail "the prefix changed: $(diff "$scratch/prefix.before" "$scratch/prefix.after" | head)"
[ -z "$(ls -A "$scratch/elsewhere")" ] || fail "written into the working directory: $(ls -A "$scratch/elsewhere")"
[ -z "$(ls -A "$scratch/home")" ] || fail "written into HOME although the XDG folders are set: $(ls -A "$scratch/home")"
echo "saves and options only under the XDG folders; prefix, HOME and working directory untouched"

# ---- The replay, checked with nothing but the file ---------------------------
result=$("$prefix/bin/torvane-tool" replay "${replays[0]}") || fail "torvane-tool replay: $result"
echo "torvane-tool replay: $result"
case "$result" in
  *outcome=gameover*) ;;
  *) fail "the replay did not end in a game over: $result" ;;
esac
echo "install test passed"
