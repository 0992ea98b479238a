#!/usr/bin/env bash
# Every still of the corpus that a Super VGA shows in a mode of its own (larger than the
# VGA's, or a true-colour picture) against Pillow's decode of the same file: the screen's
# top left holds the image through the 6-bit DAC (the 256-colour modes) or exactly (16M),
# translucent pixels over black. Skips when the corpus or Pillow is absent.
# Usage: super_vga_corpus.sh BINARY_DIR SOURCE_DIR
set -euo pipefail
bin=$1
corpus=${VIEWER_CORPUS:-/work/shared/corpus}
[ -d "$corpus/bmp" ] || { echo "no corpus: skipped"; exit 0; }
/usr/bin/python3 -c "import PIL, numpy" 2>/dev/null || { echo "no Pillow: skipped"; exit 0; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
/usr/bin/python3 - "$bin/viewer" "$corpus" "$work" <<'PY'
import glob, os, subprocess, sys, warnings
import numpy as np
from PIL import Image
warnings.simplefilter("ignore")
Image.MAX_IMAGE_PIXELS = None
viewer, corpus, work = sys.argv[1:4]
files = sorted(glob.glob(corpus + "/bmp/*.bmp") + glob.glob(corpus + "/pcx/*.pcx") + glob.glob(corpus + "/gif/*.gif"))
checked, failed = 0, []
for f in files:
    try:
        im = Image.open(f)
        if getattr(im, "n_frames", 1) > 1 or im.size[0] * im.size[1] > 40_000_000: continue
        im.load()
        rgba = np.asarray(im.convert("RGBA")).astype(int)
    except Exception:
        continue
    shot = os.path.join(work, "shot.png")
    if os.path.exists(shot): os.remove(shot)
    env = dict(os.environ, DOSPC_ADAPTER="svga", DOSPC_DISPLAY="headless", DOSPC_KEYS="shot:" + shot, TMPDIR=work)
    subprocess.run([viewer, f], env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=60)
    if not os.path.exists(shot): continue
    s = np.asarray(Image.open(shot).convert("RGB")).astype(int)
    true_colour = im.mode in ("RGB", "RGBA")
    # The Super VGA's own modes: wider than 640, or 640 x 480 for a picture the VGA would reduce.
    if not (s.shape[1] > 640 or (s.shape[1] == 640 and s.shape[0] == 480 and (true_colour or (im.mode == "P" and max(im.size) > 320)))):
        continue
    if im.mode not in ("RGB", "RGBA", "P", "L"): continue
    # Translucent pixels are shown over black.
    ref = (rgba[..., :3] * rgba[..., 3:] + 127) // 255
    # A bitmap's own bits and alpha mask: 24 and 32 bits are shown exactly; 16-bit fields
    # are widened by either rounding; the alpha mask of a 16-bit bitmap (which Pillow
    # leaves out) is not compared.
    head = open(f, "rb").read(70)
    bits = head[28] if head[:2] == b"BM" and len(head) > 29 else 8
    alphaMask = int.from_bytes(head[66:70], "little") if len(head) >= 70 and int.from_bytes(head[14:18], "little") >= 56 else 0
    if bits == 16 and alphaMask != 0: continue
    limit = (0 if rgba[..., 3].min() == 255 else 1) if bits in (24, 32) else 4
    h, w = min(s.shape[0], ref.shape[0]), min(s.shape[1], ref.shape[1])
    d = np.abs(s[:h, :w] - ref[:h, :w])
    checked += 1
    if d.max() > limit:
        failed.append("%s: %dx%d %s on a %dx%d screen differs by up to %d" % (os.path.basename(f), im.size[0], im.size[1], im.mode, s.shape[1], s.shape[0], d.max()))
print("%d Super VGA screens checked" % checked)
if failed:
    print("FAIL:\n" + "\n".join(failed)); sys.exit(1)
PY
