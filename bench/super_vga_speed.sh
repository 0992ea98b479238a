#!/usr/bin/env bash
# The Super VGA with farm-bench: a whole run to the first key wait on a 1920 x 1080 24-bit
# BMP in mode 118h beside netpbm's bmptopnm on the same file, and ten screenfuls of
# scrolling (Tab, Shift+Tab) and ten zoom steps (+, -) in 118h and, on the VGA, in mode 18:
# a step costs (the run with the keys - the run without) / 10.
#   bench/super_vga_speed.sh BUILD_DIR [PHOTO]
# Needs farm-bench, netpbm and the system python3 with Pillow (setup.sh --bench).
set -euo pipefail
build=$1
photo=${2:-/usr/share/backgrounds/gnome/wood-l.webp}
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
/usr/bin/python3 - "$photo" "$scratch" <<'PY'
import sys
from PIL import Image
src, out = sys.argv[1], sys.argv[2]
im = Image.open(src).convert("RGB")
scale = max(1920 / im.width, 1080 / im.height)
im = im.resize((max(1920, round(im.width * scale)), max(1080, round(im.height * scale))), Image.LANCZOS)
left, top = (im.width - 1920) // 2, (im.height - 1080) // 2
im.crop((left, top, left + 1920, top + 1080)).save(f"{out}/1920.bmp")
PY
echo "== 1920 x 1080 24-bit in 118h (A) beside bmptopnm (B)"
DOSPC_ADAPTER=svga DOSPC_DISPLAY=headless DOSPC_KEYS=Esc farm-bench -n 9 \
  --vs "bmptopnm $scratch/1920.bmp" -- "$build/viewer" "$scratch/1920.bmp" 2>&1 |
  grep -E "^A exit|^A wall|^B wall|^A/B wall"
scroll="Tab Shift+Tab Tab Shift+Tab Tab Shift+Tab Tab Shift+Tab Tab Shift+Tab Esc"
zoom="+ - + - + - + - + - Esc"
for adapter in svga vga; do
  for keys in Esc "$scroll" "$zoom"; do
    echo "== $adapter: ${keys}"
    DOSPC_ADAPTER=$adapter DOSPC_DISPLAY=headless DOSPC_KEYS="$keys" farm-bench -n 11 -- \
      "$build/viewer" "$scratch/1920.bmp" 2>&1 | grep -E "^A wall"
  done
done
