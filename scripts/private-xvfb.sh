# Sourced by the scripts and tests that run the real game in a window: a
# private X server on a display number Xvfb picks itself, exported as
# DISPLAY, and stopped on exit together with the game the caller started
# (its process id in game_pid, when set). Uses the caller's `fail`.
#
#   start_private_xvfb DIR SCREEN     # SCREEN like 1280x1024x24; DIR keeps
#                                     # the display number and Xvfb's log

stop_private_xvfb() {
  [ -n "${game_pid:-}" ] && kill "$game_pid" 2> /dev/null
  kill "$xvfb_pid" 2> /dev/null
  wait 2> /dev/null
}

start_private_xvfb() {
  local dir=$1 screen=$2
  exec 5> "$dir/display"
  Xvfb -displayfd 5 -screen 0 "$screen" -nolisten tcp > "$dir/xvfb.log" 2>&1 &
  xvfb_pid=$!
  exec 5>&-
  game_pid=
  trap stop_private_xvfb EXIT
  for _ in $(seq 100); do
    [ -s "$dir/display" ] && break
    sleep 0.1
  done
  [ -s "$dir/display" ] || fail "Xvfb did not start: $(cat "$dir/xvfb.log")"
  export DISPLAY=":$(head -n1 "$dir/display")"
}
