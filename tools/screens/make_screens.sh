#!/bin/sh
# make_screens.sh BUILD_DIR [OUT.png]: generates the data set with the build's
# datagen, packs it into a scratch game directory as the game ships it
# (data/res.am), plays the screens there headless with torvane-screens, and
# assembles a contact sheet of twelve of them at half size (ImageMagick's
# montage). OUT defaults to docs/screens.png of the source tree. The four
# full-size screenshots the desktop metainfo names go to docs/screens/.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
src=$(cd "$here/../.." && pwd)
build=$(cd "${1:?usage: make_screens.sh BUILD_DIR [OUT.png]}" && pwd)
out=${2:-$src/docs/screens.png}
game=$build/screens-game

rm -rf "$game"
mkdir -p "$game/data/sd"
"$build/tools/datagen/datagen" "$src/data-src" "$game/data/res"
"$build/game/torvane-tool" pack "$game/data/res" "$game/data/res.am"
rm -rf "$game/data/res"
(cd "$game" && "$build/tools/screens/torvane-screens" shots)

s=$game/shots
font=/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf
montage -font "$font" -pointsize 13 -fill '#f0f0f0' -background '#1c1c28' \
  -label 'Title menu' "$s/02_title_menu.png" \
  -label 'How to play' "$s/03_info_howto.png" \
  -label 'Prologue' "$s/05_prologue.png" \
  -label 'Area 1: Windy Meadow' "$s/10_stage0_f0720.png" \
  -label 'Area 2: Sunken Ruins' "$s/11_stage1_f0700.png" \
  -label 'Area 3: Crystal Caves' "$s/12_stage2_f0720.png" \
  -label 'Area 3: Sky Fortress' "$s/12_stage2_f2400.png" \
  -label 'Guardian (stage 3)' "$s/23_boss_stage3.png" \
  -label 'The Phantom (stage 4)' "$s/24_boss_stage4.png" \
  -label 'Pause menu' "$s/30_pause_menu.png" \
  -label 'Staff roll' "$s/40_staff_roll.png" \
  -label 'Music room' "$s/50_music_room.png" \
  -resize 320x240 -geometry +6+4 -tile 4x3 -depth 8 "$out"
echo "contact sheet: $out"
mkdir -p "$src/docs/screens"
cp "$s/02_title_menu.png" "$src/docs/screens/title.png"
cp "$s/10_stage0_f0720.png" "$src/docs/screens/meadow.png"
cp "$s/24_boss_stage4.png" "$src/docs/screens/phantom.png"
cp "$s/60_options.png" "$src/docs/screens/options.png"
echo "screenshots: $src/docs/screens/"
