#!/usr/bin/env bash
# Builds the Debian package the README offers and checks it: a Release build
# of the game, its tool, icons, manual pages and packed data set in BUILD_DIR,
# packed with cpack; lintian must find no error or warning, and dpkg-deb -c
# must list every file the package has to hold.
#   scripts/package-check.sh [BUILD_DIR]   (default build-package)
set -euo pipefail
cd "$(dirname "$0")/.."
build="${1:-build-package}"

cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release > /dev/null
cmake --build "$build" -j "$(nproc 2>/dev/null || echo 2)" \
  --target torvane torvane-tool desktop_icons manual_pages package_docs gamedata > "$build/package-build.log"
rm -f "$build"/torvane_*.deb
(cd "$build" && cpack -G DEB > cpack.log)
debs=("$build"/torvane_*.deb)
[ ${#debs[@]} -eq 1 ] && [ -f "${debs[0]}" ] || { echo "package check: cpack made no single .deb"; exit 1; }
deb="${debs[0]}"

lintian --fail-on error,warning --no-tag-display-limit "$deb"
echo "lintian: no errors or warnings in $(basename "$deb")"

contents="$(dpkg-deb -c "$deb" | awk '{print $6}')"
id=io.github.vaneworks.Torvane
expected=(
  ./usr/bin/torvane ./usr/bin/torvane-tool
  ./usr/share/torvane/data/res.am
  "./usr/share/applications/$id.desktop" "./usr/share/metainfo/$id.metainfo.xml"
  ./usr/share/man/man6/torvane.6.gz ./usr/share/man/man6/torvane-tool.6.gz
)
for size in 16 24 32 48 64 128 256; do
  expected+=("./usr/share/icons/hicolor/${size}x${size}/apps/$id.png")
done
missing=0
for path in "${expected[@]}"; do
  if ! grep -qxF "$path" <<< "$contents"; then
    echo "package check: $path is missing from $(basename "$deb")"
    missing=1
  fi
done
[ "$missing" -eq 0 ]
echo "package contents: all ${#expected[@]} files present"
