#!/usr/bin/env bash
# Makes a save folder whose best score-table entry is the whole-game replay,
# so that the title screen's demonstration plays a whole game (the opening
# scene, five stages, both guardians, the clear) in the real program with no
# input at all. The frame benchmark and the sound check run the game on it.
#
#   scripts/demo-saves.sh SAVES_DIR [TOOL]
#
# TOOL is torvane-tool (default: build/game/torvane-tool). SAVES_DIR is
# emptied of score-table and replay files first.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
saves="${1:?usage: demo-saves.sh SAVES_DIR [TOOL]}"
tool="${2:-$root/build/game/torvane-tool}"
replay="$root/tests/whole_game/whole_game.am"
records=$(sed -n 's/^records=//p' "$root/tests/whole_game/whole_game.txt")
score=$(sed -n 's/.*score=\([0-9]*\).*/\1/p' "$root/tests/whole_game/whole_game.txt")
date_text=2026_01_01_00_00_00

mkdir -p "$saves"
rm -f "$saves"/sd.am "$saves"/r*.am
cp "$replay" "$saves/r$date_text.am"
# The table's payload: five entries of a little-endian score, the 19-letter
# date and its NUL, and a little-endian record count; the last four are empty.
python3 - "$score" "$date_text" "$records" <<'PY' | "$tool" save-encode "$saves/sd.am"
import struct, sys
score, date, records = int(sys.argv[1]), sys.argv[2].encode(), int(sys.argv[3])
sys.stdout.buffer.write(struct.pack('<I20sI', score, date, records) + bytes(28 * 4))
PY
