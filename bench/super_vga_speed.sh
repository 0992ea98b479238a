#!/usr/bin/env bash
# The Super VGA with farm-bench: a whole run to the first key wait on a 1920 x 1080 24-bit
# BMP in mode 118h beside netpbm's bmptopnm on the same file, and ten screenfuls of
# scrolling (Tab, Shift+Tab) and ten zoom steps (+, -) in 118h and, on the VGA, in mode 18:
# a step costs (the run with the keys - the run without) / 10.
#   bench/super_vga_speed.sh BUILD_DIR [PHOTO]
# Needs farm-bench, netpbm and the system python3 with Pillow (setup.sh --bench).
source "$(dirname "$0")/photo.bash"
crop_photo 1920 1080 bmp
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
