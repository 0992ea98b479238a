#!/usr/bin/env bash
# Whole runs of the viewer to its first key wait on a 1920 x 1080 photo as JPEG and as
# PNG, timed with farm-bench beside a peer that decodes the same file (djpeg, pngtopnm),
# and on the same picture as a 24-bit BMP, whose run is the true-colour colour choice's
# own cost; then a 4000 x 3000 progressive JPEG in 64 MB of DOS memory. The ratio A/B is
# the viewer's time over the peer's.
#   bench/png_jpeg_speed.sh BUILD_DIR [PHOTO]
# Needs farm-bench, djpeg (libjpeg-turbo-progs), netpbm and the system python3 with
# Pillow (setup.sh --bench).
set -euo pipefail
build=$1
photo=${2:-}
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
/usr/bin/python3 - "$scratch" "$photo" <<'PY'
import sys
from PIL import Image, ImageFilter
out, src = sys.argv[1], sys.argv[2]
if src:
    im = Image.open(src).convert("RGB")
else:
    # A photo-like picture: smooth colour fields with fine noise on them.
    base = Image.radial_gradient("L").resize((1920, 1080))
    noise = Image.effect_noise((1920, 1080), 40)
    im = Image.merge("RGB", (base, noise.filter(ImageFilter.GaussianBlur(2)), base.rotate(180)))
im = im.resize((1920, 1080), Image.LANCZOS)
im.save(f"{out}/photo.jpg", quality=90)
im.save(f"{out}/photo.png")
im.save(f"{out}/photo.bmp")
im.resize((4000, 3000), Image.LANCZOS).save(f"{out}/big.jpg", quality=90, progressive=True)
PY
run() {   # label, image, peer
  echo "== $1"
  DOSPC_DISPLAY=headless DOSPC_KEYS=Esc farm-bench -n 9 ${3:+--vs "$3"} -- "$build/viewer" "$2" 2>&1 |
    grep -E "^A exit|^A wall|^B wall|^A/B wall|^wall"
}
run "1920 x 1080 JPEG beside djpeg" "$scratch/photo.jpg" "djpeg -outfile /dev/null $scratch/photo.jpg"
run "1920 x 1080 PNG beside pngtopnm" "$scratch/photo.png" "sh -c 'pngtopnm $scratch/photo.png >/dev/null'"
run "1920 x 1080 24-bit BMP (the colour choice's own cost)" "$scratch/photo.bmp" "djpeg -outfile /dev/null $scratch/photo.jpg"
echo "== 4000 x 3000 progressive JPEG, DOSPC_MEMORY_KB=65536"
DOSPC_MEMORY_KB=65536 DOSPC_DISPLAY=headless DOSPC_KEYS=Esc farm-bench -n 3 -- "$build/viewer" "$scratch/big.jpg" 2>&1 |
  grep -E "^A exit|wall|peak"
