# Sourced by the scripts that play the real game in its window and look at
# it (the *_shots.sh and board_frames.sh beside this file): a private Xvfb,
# the game started with a frame log, keys sent by xdotool and paced by the
# frames the game presents (not by the clock: a slow build or a busy machine
# only takes longer), and pictures taken with ImageMagick's import.
#
#   driver_begin NAME [OUT_DIR]   # names the caller in failures; makes $work
#                                 # (removed on exit) and $out (default
#                                 # docs/screens/ of the source tree);
#                                 # SCREENS_KEEP=1 keeps $work to look into
#   start_display [SCREEN]        # a private Xvfb (default 640x480x24)
#   stop_display
#   start_game LOG_NAME SAVES [ARGS...]   # torvane from $game in a window
#                                 # of scale $game_scale (default 1),
#                                 # its frame log $work/LOG_NAME.frames, its
#                                 # output $work/LOG_NAME.log; waits out the
#                                 # logo and the title (250 frames), the
#                                 # pointer at $pointer_at (default 320 240)
#   stop_game
#   frames N, key NAME, shot NAME, wait_for TEXT FILE SECONDS, now_ns
#   read_through_opening          # Z once a second until play begins
#
# Uses $src (the source tree) and $game (the game directory).

fail() { echo "${driver_name:-window-driver}: $*" >&2; exit 1; }

driver_begin() {
  driver_name=$1
  out=${2:-$src/docs/screens}
  mkdir -p "$out"
  out=$(cd "$out" && pwd)
  for tool in Xvfb xdotool import convert; do
    command -v "$tool" > /dev/null || fail "$tool is missing"
  done
  . "$src/scripts/private-xvfb.sh"
  work=$(mktemp -d)
  mkdir -p "$work/run"
  chmod 700 "$work/run"
  log=
  game_pid=
  driver_cleanups=
  trap driver_end EXIT
}

# on_exit COMMAND: also run when the script ends (a board the caller started).
on_exit() { driver_cleanups="$driver_cleanups$1;"; }

driver_end() {
  [ -n "${driver_cleanups:-}" ] && eval "$driver_cleanups"
  if [ -n "${xvfb_pid:-}" ]; then stop_private_xvfb; fi
  if [ -n "${SCREENS_KEEP:-}" ]; then echo "kept $work" >&2; else rm -rf "$work"; fi
}

start_display() {
  local n=0
  while [ -e "$work/x$n" ]; do n=$((n + 1)); done
  mkdir -p "$work/x$n"
  start_private_xvfb "$work/x$n" "${1:-640x480x24}"
  trap driver_end EXIT
}

stop_display() {
  stop_private_xvfb
  xvfb_pid=
  game_pid=
}

presented() { grep -c '^frame ' "$log" 2> /dev/null || true; }

frames() {  # frames N: waits for the game to present N more frames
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

shot() {  # shot NAME: the screen as a small PNG (256 colours) in $out
  import -window root "$work/$1.png"
  convert "$work/$1.png" -colors 256 -strip "PNG8:$out/$1.png"
  echo "$out/$1.png"
}

wait_for() {  # wait_for TEXT FILE SECONDS
  for _ in $(seq $(( $3 * 10 ))); do
    grep -q "$1" "$2" 2> /dev/null && return 0
    sleep 0.1
  done
  fail "no '$1' in $2 within $3 s"
}

read_through_opening() {
  for _ in $(seq 90); do
    grep -q "screen play" "$log" 2> /dev/null && return 0
    frames 30
    key z
  done
  fail "play did not begin after 90 presses through the opening scene"
}

now_ns() { python3 -c 'import time; print(time.clock_gettime_ns(time.CLOCK_MONOTONIC))'; }

start_game() {
  local name=$1 saves=$2
  shift 2
  log=$work/$name.frames
  rm -f "$log"
  XDG_RUNTIME_DIR="$work/run" SDL_AUDIODRIVER=dummy \
    ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0" \
    "$game/torvane" --window --scale "${game_scale:-1}" --data "$game" --saves "$saves" "$@" \
    --frame-log "$log" > "$work/$name.log" 2>&1 &
  game_pid=$!
  # The pointer over the window, so that the keys go to it.
  sleep 1
  xdotool mousemove ${pointer_at:-320 240}
  frames 250  # the logo splash and the title
}

stop_game() {
  kill "$game_pid" 2> /dev/null || true
  wait "$game_pid" 2> /dev/null || true
  game_pid=
}
