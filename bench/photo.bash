# The whole-run benchmarks' start: the build folder, a photo, a scratch folder removed at
# the end, and the photo cut to the sizes they time. Sourced:
#   source bench/photo.bash BUILD_DIR [PHOTO]    sets build, photo and scratch
#   crop_photo WIDTH HEIGHT KIND...              $scratch/WIDTH.bmp, .png, -rle8.bmp (256 colours)
# Needs the system python3 with Pillow.
set -euo pipefail
build=$1
photo=${2:-/usr/share/backgrounds/gnome/wood-l.webp}
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

# The middle of the photo scaled to cover WIDTH x HEIGHT.
crop_photo() {
    /usr/bin/python3 - "$photo" "$scratch" "$@" <<'PY'
import sys
from PIL import Image
src, out, w, h, kinds = sys.argv[1], sys.argv[2], int(sys.argv[3]), int(sys.argv[4]), sys.argv[5:]
im = Image.open(src).convert("RGB")
scale = max(w / im.width, h / im.height)
im = im.resize((max(w, round(im.width * scale)), max(h, round(im.height * scale))), Image.LANCZOS)
left, top = (im.width - w) // 2, (im.height - h) // 2
im = im.crop((left, top, left + w, top + h))
for kind in kinds:
    if kind == "rle8":
        im.quantize(256).save(f"{out}/{w}-rle8.bmp", compression="bmp_rle")
    else:
        im.save(f"{out}/{w}.{kind}")
PY
}
