#!/usr/bin/python3
"""Pillow's view of GIF files, for the decoder's corpus test. One line per file:

name  expect  pillow  table  width  height  interlaced  palette  rows

expect   "100" when the viewer must refuse the file (no GIF signature, a screen descriptor
         cut short, a first image 0 or more than 2046 wide, or 0 high), else "any"
pillow   "ok", "truncated" (decoded with LOAD_TRUNCATED_IMAGES) or "error"
table    "1" when the first image has a colour table (global or local), else "0"
palette  that table as 6-bit hex triples (value >> 2), "-" when none
rows     FNV-1a 32-bit hash per row of the first image over its colour indices, in hex,
         comma-separated; "-" when Pillow failed. (Pillow gives a frame whose table is
         the identity grey ramp as greyscale values, which are the indices.)
"""
import struct
import sys
import warnings

from PIL import Image, ImageFile

warnings.simplefilter("ignore")


def fnv(data):
    h = 0x811C9DC5
    for b in data:
        h = ((h ^ b) * 0x01000193) & 0xFFFFFFFF
    return h


def parse(data):
    """Our own walk of the blocks: (expect, table bits or 0) of the first image."""
    if len(data) < 7 or data[:6].upper() not in (b"GIF87A", b"GIF89A"):
        return "100", 0
    if len(data) < 13:
        return "100", 0
    packed = data[10]
    bits = (packed & 7) + 1 if packed & 0x80 else 0
    at = 13 + (3 << ((packed & 7) + 1) if packed & 0x80 else 0)
    while at < len(data):
        block = data[at]
        if block == 0x21:
            at += 2
            while at < len(data) and data[at] != 0:
                at += data[at] + 1
            at += 1
        elif block == 0x2C:
            # Bytes missing at the end of the file read as 0xFF.
            fields = (data[at + 5:at + 10] + b"\xff" * 5)[:5]
            width, height, ipacked = struct.unpack("<HHB", fields)
            if width == 0 or width > 2046 or height == 0 or height > 32767:
                return "100", bits
            if ipacked & 0x80:
                bits = (ipacked & 7) + 1
            return "any", bits
        else:
            break
    return "any", bits


def describe(path):
    data = open(path, "rb").read()
    expect, bits = parse(data)
    name = path.rsplit("/", 1)[-1]
    result = [name, expect]
    for truncated in (False, True):
        ImageFile.LOAD_TRUNCATED_IMAGES = truncated
        try:
            im = Image.open(path)
            box = im.tile[0][1] if im.tile else (0, 0) + im.size
            interlaced = im.tile[0][3][1] if im.tile else 0
            im.load()
            break
        except Exception:
            im = None
    if im is None:
        return result + ["error", str(int(bits > 0)), "-", "-", "-", "-", "-"]
    frame = im.crop(box)
    width, height = frame.size
    palette = "-"
    if bits:
        if im.mode == "P":
            p = im.getpalette() or []
        else:
            p = [v for i in range(256) for v in (i, i, i)]
        count = min(len(p) // 3, 1 << bits)
        palette = "".join("%02x%02x%02x" % (p[3 * i] >> 2, p[3 * i + 1] >> 2, p[3 * i + 2] >> 2) for i in range(count))
    raw = frame.tobytes()
    rows = [fnv(raw[y * width:(y + 1) * width]) for y in range(height)]
    return result + ["truncated" if truncated else "ok", str(int(bits > 0)), str(width), str(height),
                     str(int(bool(interlaced))), palette, ",".join("%08x" % h for h in rows)]


for path in sys.argv[1:]:
    print("\t".join(describe(path)))
