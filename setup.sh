#!/usr/bin/env bash
# Installs every Debian package the build and the tests need; with --bench also the
# benchmarks' peers and pictures.
set -euo pipefail
if [ "$(id -u)" -ne 0 ]; then
  exec sudo bash "$0" "$@"
fi
export DEBIAN_FRONTEND=noninteractive
packages=(
  build-essential cmake pkg-config g++ clang libclang-rt-14-dev
  libgtest-dev libgmock-dev googletest libbenchmark-dev
  libsdl2-dev libpng-dev zlib1g-dev console-data
  python3 python3-pil netpbm libgif-dev libstb-dev
  tmux screen xvfb xterm mlterm fonts-dejavu-core xdotool x11-utils imagemagick desktop-file-utils man-db
  dpkg-dev lintian emscripten chromium firefox-esr strace bindfs fuse3
  python3-numpy libjpeg62-turbo-dev libspng-dev
)
if [ "${1:-}" = --bench ]; then
  packages+=(pngquant libimagequant-dev python3-scipy python3-skimage desktop-base gnome-backgrounds nsxiv libjpeg-turbo-progs feh)
fi
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
