#!/usr/bin/env bash
# Builds the libFuzzer targets (clang, AddressSanitizer and
# UndefinedBehaviorSanitizer) in their own build directory and runs each for
# a bounded time on a generated seed corpus. Any finding fails the script.
#   scripts/fuzz.sh [SECONDS_PER_TARGET]   (default 60; or FUZZ_SECONDS)
set -euo pipefail
cd "$(dirname "$0")/.."

seconds="${1:-${FUZZ_SECONDS:-60}}"
build="${FUZZ_BUILD_DIR:-build-fuzz}"

CC=clang CXX=clang++ cmake -S fuzz -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo > /dev/null
cmake --build "$build" -j 2

corpus="$build/corpus"
rm -rf "$corpus"
mkdir -p "$corpus/archive" "$corpus/decoder"
"$build/fuzz_seeds" "$corpus/archive" "$corpus/decoder"

for target in archive decoder; do
  echo "== fuzz_$target for ${seconds}s"
  log="$build/fuzz_$target.log"
  if ! "$build/fuzz_$target" "$corpus/$target" \
      -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -max_len=65536 \
      -print_final_stats=1 -artifact_prefix="$build/finding-$target-" > "$log" 2>&1; then
    tail -n 60 "$log"
    echo "fuzz_$target: finding (see $log)"
    exit 1
  fi
  grep -E '^stat::number_of_executed_units|^Done ' "$log" || true
done
echo "fuzzing: no findings"
