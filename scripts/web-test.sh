#!/usr/bin/env bash
# The browser build's tests, run by scripts/test.sh after the desktop tests:
# builds build-web/ (scripts/web.sh) from the desktop build's data set, then
#  1. the decoders: every PNG decodes to the same pixels and every Ogg to the
#     same length in both builds (JPEG: the same sizes);
#  2. the C library's sin, cos and atan2 as play uses them give the same
#     floats in both builds;
#  3. replays: the test suite's replays and a game played in the browser
#     print the same line from the desktop torvane-tool and from the browser
#     build's torvane-tool under node;
#  4. the game in headless Chromium (tests/web/browser_test.py), and the
#     replay viewer there on the whole-game replay;
#  5. the package for game portals unpacked into a subfolder: a throttled
#     first visit, a file waited for, offline play and touch controls
#     (tests/web/loading_test.py).
#  6. the whole-game replay made shareable and verified by both builds'
#     torvane-tool, with the same line;
#  7. its link opened in headless Chromium: verified in the page and played,
#     and damaged or foreign links refused (tests/web/share_test.py).
# Everything is bounded in time; results and screenshots go to build-web-test/.
#   scripts/web-test.sh [DESKTOP_BUILD_DIR]   (default build-debug)
set -euo pipefail
cd "$(dirname "$0")/.."

native=${1:-build-debug}
jobs=$(nproc 2>/dev/null || echo 2)
export NODE_PATH=/usr/share/nodejs${NODE_PATH:+:$NODE_PATH}
out=build-web-test
rm -rf "$out"
mkdir -p "$out"

NATIVE_BUILD=$native bash scripts/web.sh --build-only
cmake --build build-web-cmake -j "$jobs" --target torvane-tool decoder_fingerprint
cmake --build "$native" -j "$jobs" --target torvane-tool decoder_fingerprint replay_game_test

echo "== decoders"
mapfile -t members < <("$native/game/torvane-tool" list "$native/game/data/res.am" |
  awk '{print "data/res/" $2}' | grep -E '\.(png|jpg|ogg)$')
timeout 300 "$native/tests/web/decoder_fingerprint" "$native/game" "${members[@]}" > "$out/decoders-desktop.txt"
timeout 300 node build-web-cmake/decoder_fingerprint.js "$native/game" "${members[@]}" > "$out/decoders-browser.txt"
[ "$(wc -l < "$out/decoders-desktop.txt")" -eq "${#members[@]}" ]
# JPEG decoders may round a pixel differently; only the picture shows it.
diff <(awk '$1 == "jpg" {$4 = ""} {print}' "$out/decoders-desktop.txt") \
     <(awk '$1 == "jpg" {$4 = ""} {print}' "$out/decoders-browser.txt")
echo "ok: ${#members[@]} pictures and sounds decode alike"

echo "== sin, cos and atan2"
c++ -O2 -std=c++20 -ffp-contract=off -o "$out/libm-desktop" tests/web/libm_agreement.cpp
em++ -O2 -std=c++20 -ffp-contract=off -sENVIRONMENT=node -sWASM_ASYNC_COMPILATION=0 -sEXIT_RUNTIME=1 \
  -o "$out/libm-browser.js" tests/web/libm_agreement.cpp
# Every float from 1/128 to past 2 pi (the angles play turns into radians),
# then pairs of position differences.
for args in "sincos 0x3C000000 0x40CA0000 0x400000" "atan2 20000000 1000000"; do
  # shellcheck disable=SC2086
  timeout 300 "$out/libm-desktop" $args > "$out/libm-desktop.txt"
  # shellcheck disable=SC2086
  timeout 300 node "$out/libm-browser.js" $args > "$out/libm-browser.txt"
  diff "$out/libm-desktop.txt" "$out/libm-browser.txt"
  echo "ok: ${args%% *} gives the same floats ($(wc -l < "$out/libm-desktop.txt") chunks)"
done

echo "== the game in headless Chromium"
# The score table and replay the replay viewer is tried on: the whole game.
bash scripts/demo-saves.sh "$out/viewer-saves" "$native/game/torvane-tool"
timeout 600 python3 tests/web/browser_test.py build-web --shots "$out/shots" --export-saves "$out/browser-game" \
  --viewer-saves "$out/viewer-saves"

echo "== the package: loading first what is needed, offline, a subfolder, touch"
python3 scripts/web-package.py build-web "$out/torvane-web.zip"
timeout 600 python3 tests/web/loading_test.py "$out/torvane-web.zip" --tool "$native/game/torvane-tool" \
  --game-dir "$native/game" --shots "$out/shots-package"

echo "== replays across builds"
timeout 900 python3 tests/web/cross_replay.py --native-tool "$native/game/torvane-tool" \
  --web-tool build-web-cmake/game/torvane-tool.js --replay-test "$native/tests/records/replay_game_test" \
  --data-res "$native/data-res/data/res" --game-dir "$native/game" \
  --saves "$out/browser-game:$native/game" --whole-game "tests/whole_game:$native/game" --work "$out/replays"

echo "== the whole-game replay shared and verified in both builds"
"$native/game/torvane-tool" share tests/whole_game/whole_game.am "$out/whole_game.tvr" --data "$native/game"
want="verified $(sed -n 2p tests/whole_game/whole_game.txt)"
desktop=$(timeout 300 "$native/game/torvane-tool" verify "$out/whole_game.tvr" --data "$native/game") || true
browser=$(timeout 300 node build-web-cmake/game/torvane-tool.js verify "$out/whole_game.tvr" --data "$native/game") || true
[ "$desktop" = "$want" ] || { echo "desktop: $desktop (expected $want)"; exit 1; }
[ "$browser" = "$want" ] || { echo "browser: $browser (expected $want)"; exit 1; }
echo "ok: $want"

echo "== shareable replays in the page"
"$native/game/torvane-tool" link "$out/whole_game.tvr" > "$out/whole_game.link"
timeout 300 python3 tests/web/share_test.py build-web --link "$out/whole_game.link" --tvr "$out/whole_game.tvr" \
  --expect "$(sed -n 2p tests/whole_game/whole_game.txt)" --shots "$out/shots-share"
