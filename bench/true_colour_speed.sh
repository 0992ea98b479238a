#!/usr/bin/env bash
# Whole runs of the viewer to its first key wait on true-colour photos, timed beside
# pngquant --speed 10 256 on the same picture as PNG (single-threaded both), with
# farm-bench: 1920 x 1080 and 3840 x 2160 24-bit BMP files, and an RLE8 file of the
# same 1920 x 1080 picture. The ratio A/B is the viewer's time over pngquant's.
#   bench/true_colour_speed.sh BUILD_DIR [PHOTO]
# Needs farm-bench, pngquant and the system python3 with Pillow (setup.sh --bench).
source "$(dirname "$0")/photo.bash"
crop_photo 1920 1080 png bmp rle8
crop_photo 3840 2160 png bmp
run() {   # label, viewer keys, image, png
  echo "== $1"
  DOSPC_DISPLAY=headless DOSPC_KEYS="$2" farm-bench -n 9 \
    --vs "pngquant --force --speed 10 256 --output $scratch/out.png $4" -- "$build/viewer" "$3" 2>&1 |
    grep -E "^A exit|^A wall|^B wall|^A/B wall"
}
run "1920 x 1080 24-bit, chosen mode (16 colours)" Esc "$scratch/1920.bmp" "$scratch/1920.png"
run "1920 x 1080 24-bit, then F7 (a second load, 256 colours)" "F7 Esc" "$scratch/1920.bmp" "$scratch/1920.png"
run "1920 x 1080 RLE8" Esc "$scratch/1920-rle8.bmp" "$scratch/1920.png"
run "3840 x 2160 24-bit" Esc "$scratch/3840.bmp" "$scratch/3840.png"
