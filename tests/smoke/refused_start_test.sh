#!/bin/bash
# The real program refusing to start: no display (an unknown SDL video
# driver), no data set at all (neither beside the program nor installed), a
# wrong data marker, a damaged score table, a damaged
# configuration, a file where the save folder goes. Each run must print one
# line naming the problem and the path, end with the documented status, and
# leave the file it complained about as it was. No window system is offered
# (DISPLAY unset, SDL's dummy video driver), so no message box waits for a
# click.
# Arguments: GAME_DIR HELPER MARKER_CONSTANT SCRATCH_DIR
set -u
game_dir=$1 helper=$2 marker=$3 scratch=$4

fail() { echo "REFUSED START FAIL: $*" >&2; exit 1; }

[ -x "$game_dir/torvane" ] || fail "no executable at $game_dir/torvane"

# run NAME STATUS PATTERN [KEPT_FILE] [VIDEO_DRIVER]: one start in a fresh
# copy of the minimal game set up by the caller's function prepare_NAME.
run() {
  local name=$1 want=$2 pattern=$3 kept=${4:-} driver=${5:-dummy}
  local dir="$scratch/$name"
  rm -rf "$dir"
  mkdir -p "$dir/game" "$dir/run" && chmod 700 "$dir/run"
  cp "$game_dir/torvane" "$dir/game/" || fail "cannot copy the executable"
  "$helper" data "$dir/game" "$marker" || fail "cannot write the minimal data set"
  "prepare_$name" "$dir/game"
  local before=""
  [ -n "$kept" ] && before=$(sha1sum < "$dir/game/$kept")
  env -u DISPLAY -u WAYLAND_DISPLAY XDG_RUNTIME_DIR="$dir/run" SDL_VIDEODRIVER="$driver" SDL_AUDIODRIVER=dummy \
    ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0" \
    timeout 60 "$dir/game/torvane" > "$dir/out.txt" 2> "$dir/err.txt"
  local status=$?
  [ "$status" = "$want" ] || fail "$name: status $status, expected $want: $(cat "$dir/err.txt")"
  [ "$(wc -l < "$dir/err.txt")" = 1 ] || fail "$name: not one line on stderr: $(cat "$dir/err.txt")"
  grep -Eq "^Torvane cannot start: .*$pattern" "$dir/err.txt" || fail "$name: unexpected message: $(cat "$dir/err.txt")"
  if [ -n "$kept" ]; then
    [ -f "$dir/game/$kept" ] || fail "$name: $kept is gone"
    [ "$(sha1sum < "$dir/game/$kept")" = "$before" ] || fail "$name: $kept was changed"
  fi
  echo "$name: status $status: $(cat "$dir/err.txt")"
}

prepare_no_display() { :; }
prepare_missing_data() { rm -rf "$1/data"; }
prepare_wrong_marker() { printf 'XXXX' > "$1/data/res/velto.vlt"; }
prepare_damaged_table() { mkdir -p "$1/data/sd"; head -c 216 /dev/urandom > "$1/data/sd/sd.am"; }
prepare_damaged_config() { mkdir -p "$1/data/sd"; printf 'not a configuration' > "$1/data/sd/cfg.am"; }
prepare_blocked_folder() { printf 'in the way' > "$1/data/sd"; }

run no_display 2 "no window could be opened" "" no-such-driver
run missing_data 3 "its data set is missing: /.*/game/data/res.am \\(nor /.*/share/torvane/data/res.am, and no data/res folder either; see torvane --help\\)"
run wrong_marker 4 "data/res/velto.vlt is damaged or belongs to another version" data/res/velto.vlt
run damaged_table 5 "score table /.*/data/sd/sd.am cannot be used .*empty score table" data/sd/sd.am
run damaged_config 5 "configuration /.*/data/sd/cfg.am cannot be used .*default joypad buttons" data/sd/cfg.am
run blocked_folder 6 "save folder /.*/data/sd cannot be created" data/sd
echo "refused starts passed"
