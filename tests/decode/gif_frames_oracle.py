#!/usr/bin/python3
"""Two other decoders' frames of animated GIFs, for the animation's corpus test.

gif_frames_oracle.py OUTDIR FILE...

For each file with more than one image, and for each oracle (Pillow's frames composited
over black, ImageMagick's -coalesce frames with transparency removed onto black), the
first FRAMES frames of the logical screen as 8-bit RGB, one after the other, in
OUTDIR/NAME.ORACLE.rgb; and one line on standard output:

name  oracle  frames  width  height

An oracle that fails on a file prints no line for it.
"""
import os
import subprocess
import sys
import warnings

from PIL import Image

FRAMES = 40
warnings.simplefilter("ignore")
Image.MAX_IMAGE_PIXELS = None


def pillow(path, out):
    im = Image.open(path)
    count = min(getattr(im, "n_frames", 1), FRAMES)
    width, height = im.size
    with open(out, "wb") as f:
        for i in range(count):
            im.seek(i)
            rgba = im.convert("RGBA")
            black = Image.new("RGBA", rgba.size, (0, 0, 0, 255))
            f.write(Image.alpha_composite(black, rgba).convert("RGB").tobytes())
    return count, width, height


def magick(path, out, count, width, height):
    subprocess.run(["convert", "%s[0-%d]" % (path, count - 1), "-coalesce", "-background", "black",
                    "-alpha", "remove", "-alpha", "off", "-depth", "8", "rgb:" + out],
                   check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=120)
    size = os.path.getsize(out)
    if size != count * width * height * 3:
        raise ValueError("frame sizes differ from the screen")
    return count


outdir = sys.argv[1]
for path in sys.argv[2:]:
    name = os.path.basename(path)
    try:
        im = Image.open(path)
        if getattr(im, "n_frames", 1) < 2 or im.size[0] > 2046 or im.size[0] * im.size[1] > 4000000:
            continue
        count, width, height = pillow(path, os.path.join(outdir, name + ".pillow.rgb"))
    except Exception:
        continue
    print("%s\tpillow\t%d\t%d\t%d" % (name, count, width, height))
    try:
        magick(path, os.path.join(outdir, name + ".magick.rgb"), count, width, height)
        print("%s\tmagick\t%d\t%d\t%d" % (name, count, width, height))
    except Exception:
        pass
