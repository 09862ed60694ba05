#!/bin/bash
# Smoke test of the real program: start torvane under Xvfb in a scratch game
# directory, wait until it has drawn, check the screenshot is not blank,
# close the window and check that the process ended with status 0.
# Arguments: GAME_DIR HELPER MARKER_CONSTANT SCRATCH_DIR
set -u
game_dir=$1 helper=$2 marker=$3 scratch=$4

fail() { echo "SMOKE FAIL: $*" >&2; exit 1; }

command -v Xvfb >/dev/null || fail "Xvfb is not installed (apt-get install xvfb)"
[ -x "$game_dir/torvane" ] || fail "no executable at $game_dir/torvane"

rm -rf "$scratch"
mkdir -p "$scratch/game/data/sd" "$scratch/run" || fail "cannot make $scratch"
chmod 700 "$scratch/run"
cp "$game_dir/torvane" "$scratch/game/" || fail "cannot copy the executable"
if [ -e "$game_dir/data/res.am" ] || [ -d "$game_dir/data/res" ]; then
  echo "using the built data set"
  cp -r "$game_dir/data/res"* "$scratch/game/data/" || fail "cannot copy the data set"
else
  echo "no data set built: using a minimal one"
  "$helper" data "$scratch/game" "$marker" || fail "cannot write the minimal data set"
fi

# A private X server on a free display.
. "$(dirname "$0")/../../scripts/private-xvfb.sh"
start_private_xvfb "$scratch" 1280x1024x24
echo "Xvfb on $DISPLAY"

# The lock file goes to the scratch runtime directory, so a game running
# elsewhere on this machine does not stop this one; no sound card is needed
# (SDL's dummy device still runs the mixer). In sanitizer builds the system's
# display and bus libraries leave allocations behind at exit: leak reports
# would turn the exit status non-zero, so they are off for this one run.
XDG_RUNTIME_DIR="$scratch/run" SDL_AUDIODRIVER=dummy ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0" \
  "$scratch/game/torvane" > "$scratch/game.log" 2>&1 &
game_pid=$!

drawn=0
for _ in $(seq 60); do
  sleep 0.5
  kill -0 "$game_pid" 2>/dev/null || break
  if "$helper" shot "$scratch/poll.png" > /dev/null; then drawn=1; break; fi
done
if [ "$drawn" != 1 ]; then
  kill -0 "$game_pid" 2>/dev/null || { wait "$game_pid"; fail "torvane ended (status $?) before drawing: $(cat "$scratch/game.log")"; }
  fail "nothing but one colour on the screen after 30 s"
fi
sleep 2
kill -0 "$game_pid" 2>/dev/null || fail "torvane ended on its own"

# A second copy must not start: it ends during start-up with status 0.
XDG_RUNTIME_DIR="$scratch/run" SDL_AUDIODRIVER=dummy ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0" \
  timeout 30 "$scratch/game/torvane" > "$scratch/second.log" 2>&1
second=$?
[ "$second" = 0 ] || fail "a second copy ended with status $second (124: it kept running)"
kill -0 "$game_pid" 2>/dev/null || fail "the first copy ended when the second started"
echo "a second copy ended at once with status 0"
colours=$("$helper" shot "$scratch/screenshot.png") || fail "the screen went blank ($colours)"
echo "screenshot $scratch/screenshot.png: $colours"

"$helper" close Torvane || fail "no window titled Torvane"
for _ in $(seq 100); do
  kill -0 "$game_pid" 2>/dev/null || break
  sleep 0.1
done
kill -0 "$game_pid" 2>/dev/null && fail "torvane still running 10 s after its window was closed"
wait "$game_pid"
status=$?
game_pid=
[ "$status" = 0 ] || fail "torvane ended with status $status: $(cat "$scratch/game.log")"
echo "smoke test passed"
