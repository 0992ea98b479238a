#!/usr/bin/python3
"""Pillow's decode of PNG and JPEG files, for the tests of the PNG and JPEG decoders.

png_jpeg_oracle.py OUT FILE...

For the n-th file named, OUT/n.rgb: "<width> <height>\\n", then the 8-bit red, green, blue
of every pixel, top row first: alpha (an alpha channel or tRNS) put over black as
c x a / 255 rounded, 16-bit samples cut to their high byte, CMYK as Pillow turns it into
RGB. When Pillow cannot decode the file, OUT/n.err holds its error instead.
With --transpose, the picture is first turned upright by ImageOps.exif_transpose.
"""
import os
import sys
import warnings

import numpy as np
from PIL import Image, ImageOps

warnings.simplefilter("ignore")
Image.MAX_IMAGE_PIXELS = None


def over_black(rgba):
    rgba = rgba.astype(np.uint32)
    return ((rgba[..., :3] * rgba[..., 3:4] + 127) // 255).astype(np.uint8)


def png_grey_depth(path):
    """The bit depth of a grey PNG, else 0."""
    with open(path, "rb") as f:
        head = f.read(26)
    if head[:8] == b"\x89PNG\r\n\x1a\n" and len(head) == 26 and head[25] == 0:
        return head[24]
    return 0


def rgb_of(image, grey_depth):
    # Pillow keeps the tRNS grey of a PNG of 1, 2 or 4 bits as the file has it, while
    # its pixels are scaled to 8 bits: the key is scaled alike.
    key = image.info.get("transparency")
    if 0 < grey_depth < 8 and isinstance(key, int):
        image.info["transparency"] = key * (255 // ((1 << grey_depth) - 1))
    if image.mode in ("I", "I;16", "I;16B", "I;16L"):
        grey = np.asarray(image).astype(np.uint32)
        alpha = np.full(grey.shape, 255, np.uint32)
        key = image.info.get("transparency")
        if isinstance(key, int):
            alpha[grey == key] = 0
        grey = grey >> 8
        return over_black(np.stack([grey, grey, grey, alpha], -1))
    if image.mode in ("RGBA", "LA", "PA", "La", "RGBa") or "transparency" in image.info:
        return over_black(np.asarray(image.convert("RGBA")))
    return np.asarray(image.convert("RGB"))


def main():
    args = sys.argv[1:]
    transpose = args[0] == "--transpose"
    if transpose:
        args = args[1:]
    out = args[0]
    for n, path in enumerate(args[1:]):
        try:
            with Image.open(path) as image:
                image.load()
                if transpose:
                    image = ImageOps.exif_transpose(image)
                rgb = rgb_of(image, png_grey_depth(path))
        except Exception as error:  # noqa: BLE001 - any failure is the oracle's answer
            with open(os.path.join(out, "%d.err" % n), "w") as f:
                f.write("%s: %s" % (type(error).__name__, error))
            continue
        with open(os.path.join(out, "%d.rgb" % n), "wb") as f:
            f.write(b"%d %d\n" % (rgb.shape[1], rgb.shape[0]))
            f.write(np.ascontiguousarray(rgb, dtype=np.uint8).tobytes())


main()
