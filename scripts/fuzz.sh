#!/usr/bin/env bash
# Builds the libFuzzer targets (clang, AddressSanitizer and
# UndefinedBehaviorSanitizer) in their own build directory and runs each for
# a bounded time on a seed corpus, watching time, memory and allocation
# sizes; any finding fails the script. The seeds of the game's readers come
# from a freshly generated data set. Afterwards every saved regression input
# (fuzz/regressions/TARGET/, which must hold at least one) is run through its
# target once.
#   scripts/fuzz.sh [SECONDS_PER_TARGET] [TARGET...]   (default 45; or FUZZ_SECONDS)
set -euo pipefail
cd "$(dirname "$0")/.."

seconds="${1:-${FUZZ_SECONDS:-45}}"
shift || true
targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=(archive decoder share board stage story saves picture sound)
build="${FUZZ_BUILD_DIR:-build-fuzz}"
mkdir -p "$build"
build="$(cd "$build" && pwd)"  # the game-reading targets change directory: paths must be absolute

# Leak suppressions (none active now; see the file).
export LSAN_OPTIONS="suppressions=$PWD/fuzz/lsan.supp${LSAN_OPTIONS:+:$LSAN_OPTIONS}"

generator=()
command -v ninja > /dev/null && generator=(-G Ninja)
CC=clang CXX=clang++ cmake -S fuzz -B "$build" "${generator[@]}" -DCMAKE_BUILD_TYPE=RelWithDebInfo > /dev/null
cmake --build "$build" -j 2

corpus="$build/corpus"
rm -rf "$corpus" "$build/data-res"
mkdir -p "$corpus/archive" "$corpus/decoder" "$build/data-res"
"$build/fuzz_seeds" "$corpus/archive" "$corpus/decoder"
"$build/fuzz_datagen" data-src "$build/data-res" > "$build/datagen.log"
"$build/fuzz_game_seeds" "$build/data-res" "$corpus"
# The shareable replay reader starts from the kept real inputs (a whole game
# as a file and as a link).
mkdir -p "$corpus/share"
cp fuzz/regressions/share/* "$corpus/share/"
# The board's handlers start from requests as text (fuzz/board_fuzz.cpp):
# pages, the API, uploads of those files.
mkdir -p "$corpus/board"
cp fuzz/regressions/board/* "$corpus/board/"

# Per target: the longest input and the limits a run must stay inside.
max_len() {
  case "$1" in
    picture|sound) echo 65536 ;;
    *) echo 16384 ;;
  esac
}

for target in "${targets[@]}"; do
  echo "== fuzz_$target for ${seconds}s"
  log="$build/fuzz_$target.log"
  regressions="$PWD/fuzz/regressions/$target"
  if [ -z "$(find "$regressions" -maxdepth 1 -type f 2> /dev/null)" ]; then
    echo "fuzz_$target: no regression inputs in $regressions"
    exit 1
  fi
  if ! "$build/fuzz_$target" -runs=1 "$regressions"/* > "$build/regress_$target.log" 2>&1; then
    tail -n 60 "$build/regress_$target.log"
    echo "fuzz_$target: a regression input fails again (see $build/regress_$target.log)"
    exit 1
  fi
  if ! "$build/fuzz_$target" "$corpus/$target" \
      -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -malloc_limit_mb=256 -max_len="$(max_len "$target")" \
      -print_final_stats=1 -artifact_prefix="$build/finding-$target-" > "$log" 2>&1; then
    tail -n 60 "$log"
    echo "fuzz_$target: finding (see $log)"
    exit 1
  fi
  grep -E '^stat::number_of_executed_units|^Done ' "$log" || true
done
echo "fuzzing: no findings"
