#!/usr/bin/env bash
# The sound check: plays the real game from BUILD_DIR/game under Xvfb with
# SDL's disk audio driver, which writes the mixed output to a file, through
# the logo, the title music past its loop seam, the title menu opened and
# cancelled (its sounds over the music), the music fading out as REPLAYS is
# chosen, the replay screen in silence, and the best replay (the whole-game
# replay, put there by demo-saves.sh): the prologue with its music and the
# first stage with its music and effects.
# Then it stops the game and measures the recording with sound-check against
# the data set's music files (levels, clipping, joins, the fade, effects).
#
#   scripts/sound-check.sh BUILD_DIR
#
# Needs the torvane, torvane-tool, sound-check and gamedata targets built.
# Leaves BUILD_DIR/sound-check/: output.raw (48000 Hz stereo floats),
# report.txt and plot.png (waveform; output, music and effect levels; track
# starts in green, fades in orange). Takes about two minutes, most of it the
# game playing in real time (the title music runs past its loop seam).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="$(cd "${1:?usage: sound-check.sh BUILD_DIR}" && pwd)"
game="$build/game/torvane"
tool="$build/game/torvane-tool"
check="$build/tools/sound-check/sound-check"
res="$build/data-res/data/res"
out="$build/sound-check"

fail() { echo "SOUND CHECK FAIL: $*" >&2; exit 1; }
for f in "$game" "$tool" "$check"; do [ -x "$f" ] || fail "$f is missing (build it first)"; done
[ -f "$res/title/title.ogg" ] || fail "no data set in $res (build the gamedata target)"
command -v Xvfb > /dev/null || fail "Xvfb is not installed"
command -v xdotool > /dev/null || fail "xdotool is not installed"

rm -rf "$out"
mkdir -p "$out/run" "$out/saves"
chmod 700 "$out/run"
bash "$root/scripts/demo-saves.sh" "$out/saves" "$tool" > /dev/null
# Both volumes at full: the level the check expects is the data set's own.
printf 'music = 10\neffects = 10\n' > "$out/saves/options.txt"

. "$root/scripts/private-xvfb.sh"
start_private_xvfb "$out" 1280x1024x24

# Its own lock directory, so a game running elsewhere does not stop this one.
# Sanitizer builds: the display libraries leave allocations at exit.
start=$(date +%s)
XDG_RUNTIME_DIR="$out/run" SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE="$out/output.raw" \
  ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0" \
  "$game" --window --saves "$out/saves" > "$out/game.log" 2>&1 &
game_pid=$!

# A Debug build on a busy machine can take its time to open the window.
window=
for _ in $(seq 600); do
  sleep 0.1
  kill -0 "$game_pid" 2> /dev/null || fail "the game ended at start: $(cat "$out/game.log")"
  window=$(xdotool search --name Torvane 2> /dev/null | head -n1) && [ -n "$window" ] && break
done
[ -n "$window" ] || fail "no window titled Torvane"
press() {  # KEY SECONDS-TO-WAIT-AFTER; held long enough for a slow frame
  xdotool keydown --window "$window" "$1"
  sleep 0.25
  xdotool keyup --window "$window" "$1"
  sleep "$2"
}
# The screens are told by their music: sound-check --starts lists the tracks
# that started in the last 12 s of the recording (each a second after it
# starts, as it needs a second of the track to place it).
heard() {  # TRACK: true once it has started
  local starts
  starts=$("$check" "$out/output.raw" --res "$res" --starts --tail 12 --only "$1" 2> /dev/null) || return 1
  grep -q " $1\$" <<< "$starts"
}
wait_for() {  # TRACK SECONDS
  for _ in $(seq "$2"); do
    kill -0 "$game_pid" 2> /dev/null || fail "the game ended on its own: $(cat "$out/game.log")"
    heard "$1" && return 0
    sleep 1
  done
  return 1
}
# The title: the music plays past its loop seam (68.6 s in) while the menu
# is opened and cancelled every 12 s (its sounds over the music; the prompt
# would start the demonstration after 20 s left alone); then REPLAYS (the
# music fades over 2 s while the title fades out), and the best replay on
# the replay screen. A slow frame rate only makes each step safer.
wait_for title/title.ogg 60 || fail "the title music never started"
sleep 0.5
for _ in 1 2 3 4 5 6; do
  press z 2
  press x 9.75
done
press z 1.5  # some 75 s in, past the seam
press Down 1
press z 4.5
press z 0
# The replay: the prologue's music, then the first stage's after about 5 s.
if ! wait_for game/bgmnov.ogg 8; then  # the key came early: once more
  press z 0
  wait_for game/bgmnov.ogg 10 || fail "the replay did not start (no prologue music)"
fi
wait_for game/bgm0.ogg 30 || fail "the first stage's music never started"
sleep 15
kill -0 "$game_pid" 2> /dev/null || fail "the game ended on its own: $(cat "$out/game.log")"
kill -TERM "$game_pid"
status=0
wait "$game_pid" || status=$?
game_pid=
[ "$status" = 0 ] || fail "the game ended with status $status on SIGTERM: $(cat "$out/game.log")"
echo "played $(($(date +%s) - start)) s; measuring"

"$check" "$out/output.raw" --res "$res" --plot "$out/plot.png" \
  --expect circle/circle.ogg --expect title/title.ogg --expect game/bgmnov.ogg --expect game/bgm0.ogg \
  --expect-fade > "$out/report.txt" || { cat "$out/report.txt"; fail "see $out/report.txt and $out/plot.png"; }
grep -v '^  effect ' "$out/report.txt"
