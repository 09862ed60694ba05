#!/usr/bin/env bash
# Installs the Debian packages Torvane needs to build, generate its data, run and test.
# Only packages that are missing are installed, so a second run is quick.
#
#   scripts/install-deps.sh --play [PACKAGE...]   what building and playing the game needs
#   scripts/install-deps.sh [PACKAGE...]          all of it: tests, fuzzing, the browser
#                                                 build, the package checks, the board service
#
# Packages named on the command line are added (for scripts that need more,
# such as scripts/difficulty.sh).
set -euo pipefail

# The game, its tools and its data set: the compiler, the kit's libraries (the
# network's cpp-httplib and OpenSSL among them) and the fonts the data set's
# words are drawn with.
play_packages=(
  build-essential cmake pkg-config python3
  libsdl2-dev libx11-dev libpng-dev libjpeg-dev zlib1g-dev
  libogg-dev libvorbis-dev
  libfreetype-dev fonts-dejavu-core
  libcpp-httplib-dev libssl-dev
)

if [ "${1:-}" = "--play" ]; then
  shift
  packages=("${play_packages[@]}" "$@")
else
  packages=(
  "${play_packages[@]}"
  libgtest-dev libgmock-dev libbenchmark-dev
  clang libclang-rt-dev
  xvfb xdotool x11-apps imagemagick
  emscripten libstb-dev chromium
  desktop-file-utils appstream dpkg-dev file lintian
  nlohmann-json3-dev libsqlite3-dev sqlite3 libpq-dev
  libseccomp-dev postgresql-15
  "$@"
  )
fi

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ "${#missing[@]}" -gt 0 ]; then
  sudo_cmd=""
  if [ "$(id -u)" -ne 0 ]; then sudo_cmd="sudo"; fi
  echo "Installing: ${missing[*]}"
  $sudo_cmd apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo_cmd apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
