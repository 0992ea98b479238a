#!/usr/bin/python3
"""Small PNG files of every colour type and bit depth, plain and Adam7-interlaced, with
and without tRNS, written sample by sample, for the tests of the PNG decoder.

png_fixtures.py OUT

Writes OUT/<type>-<depth>[-trns][-adam7]-<width>x<height>.png; whole.png (RGB, 64 x 48)
and damaged copies of it: cut-short (the image data ends halfway), bad-crc (the IDAT's
CRC of its third image data chunk is wrong), bad-crc-last (that of its last) and
no-idat; cut-short-adam7 (RGBA, interlaced, cut in its last pass); bad-plte-crc-adam7 (a
palette image, interlaced, whose PLTE chunk has a wrong CRC); and passes-adam7 (a palette
image of 61 x 45, interlaced) with passes-cut-adam7, the same cut two thirds into its data;
filters (RGB, 64 x 48, rows of every filter type), bad-filter (its row 20 of filter type 5),
bad-adler (its zlib checksum wrong) and critical-after-data (whole.png with a PLTE chunk
after its image data).
"""
import os
import random
import struct
import sys
import zlib

CHANNELS = {0: 1, 2: 3, 3: 1, 4: 2, 6: 4}
DEPTHS = {0: (1, 2, 4, 8, 16), 2: (8, 16), 3: (1, 2, 4, 8), 4: (8, 16), 6: (8, 16)}
ADAM7 = ((0, 0, 8, 8), (4, 0, 8, 8), (0, 4, 4, 8), (2, 0, 4, 4), (0, 2, 2, 4), (1, 0, 2, 2), (0, 1, 1, 2))


def chunk(kind, body):
    return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body))


def pack_row(samples, depth):
    if depth == 16:
        return b"".join(struct.pack(">H", s) for s in samples)
    if depth == 8:
        return bytes(samples)
    out, per = bytearray(), 8 // depth
    for i in range(0, len(samples), per):
        byte = 0
        for j, s in enumerate(samples[i:i + per]):
            byte |= s << (8 - depth * (j + 1))
        out.append(byte)
    return bytes(out)


def scanlines(pixels, width, height, depth, interlaced):
    rows = []
    passes = ADAM7 if interlaced else ((0, 0, 1, 1),)
    for x0, y0, dx, dy in passes:
        for y in range(y0, height, dy):
            line = [s for x in range(x0, width, dx) for s in pixels[y][x]]
            if line:
                rows.append(b"\0" + pack_row(line, depth))
    return b"".join(rows)


def png(colour, depth, width, height, interlaced, trns, seed):
    rng = random.Random(seed)
    top = (1 << depth) - 1
    entries = min(1 << depth, 256) if colour == 3 else 0
    pixels = [[tuple(rng.randint(0, entries - 1 if colour == 3 else top) for _ in range(CHANNELS[colour]))
               for _ in range(width)] for _ in range(height)]
    body = [chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, depth, colour, 0, 0, int(interlaced)))]
    if colour == 3:
        body.append(chunk(b"PLTE", bytes(rng.randint(0, 255) for _ in range(3 * entries))))
    if trns:
        if colour == 3:
            body.append(chunk(b"tRNS", bytes(rng.randint(0, 255) for _ in range(entries // 2 + 1))))
        else:
            key = pixels[0][0]
            body.append(chunk(b"tRNS", b"".join(struct.pack(">H", s) for s in key)))
    # The image data in chunks of 256 bytes, as encoders write it in chunks of some size.
    data = zlib.compress(scanlines(pixels, width, height, depth, interlaced))
    body.extend(chunk(b"IDAT", data[at:at + 256]) for at in range(0, len(data), 256))
    body.append(chunk(b"IEND", b""))
    return b"\x89PNG\r\n\x1a\n" + b"".join(body)


def rgb_png(width, height, raw, damage_zlib=None):
    """An RGB picture of 8 bits from its scanlines (filter bytes included), the zlib stream
    changed by damage_zlib when given, every CRC right."""
    data = zlib.compress(raw)
    if damage_zlib:
        data = damage_zlib(data)
    body = [chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0))]
    body.extend(chunk(b"IDAT", data[at:at + 256]) for at in range(0, len(data), 256))
    body.append(chunk(b"IEND", b""))
    return b"\x89PNG\r\n\x1a\n" + b"".join(body)


def main():
    out = sys.argv[1]
    seed = 1
    for colour, depths in DEPTHS.items():
        for depth in depths:
            for trns in (False, True):
                if trns and colour in (4, 6):
                    continue
                for interlaced in (False, True):
                    for width, height in ((13, 11), (1, 1), (40, 3)):
                        name = "%d-%d%s%s-%dx%d.png" % (colour, depth, "-trns" if trns else "",
                                                        "-adam7" if interlaced else "", width, height)
                        with open(os.path.join(out, name), "wb") as f:
                            f.write(png(colour, depth, width, height, interlaced, trns, seed))
                        seed += 1
    whole = png(2, 8, 64, 48, False, False, 7)
    first = whole.index(b"IDAT") - 4
    last = whole.rindex(b"IDAT") - 4
    third = first + 3 * (12 + 256)
    adam7 = png(6, 8, 64, 48, True, False, 8)
    paletted = png(3, 8, 16, 16, True, False, 9)
    plte = paletted.index(b"PLTE") - 4
    plte_end = plte + 12 + struct.unpack(">I", paletted[plte:plte + 4])[0]
    # A palette picture for the interlace passes, whole and cut short two thirds in.
    passes = png(3, 8, 61, 45, True, False, 10)
    passes_first = passes.index(b"IDAT") - 4
    passes_chunks = passes.count(b"IDAT")
    # Scanlines of every filter type in turn, then one of a type that does not exist, and
    # the same stream with a wrong zlib checksum at its end.
    rng = random.Random(11)
    lines = [bytes([y % 5]) + bytes(rng.randint(0, 255) for _ in range(3 * 64)) for y in range(48)]
    bad_filter = b"".join(lines[:20]) + b"\5" + lines[20][1:] + b"".join(lines[21:])
    damaged = {
        "filters": rgb_png(64, 48, b"".join(lines)),
        "bad-filter": rgb_png(64, 48, bad_filter),
        "bad-adler": rgb_png(64, 48, b"".join(lines), lambda data: data[:-4] + bytes(b ^ 0xFF for b in data[-4:])),
        "critical-after-data": whole[:-12] + chunk(b"PLTE", bytes(3)) + whole[-12:],
        "passes-adam7": passes,
        "passes-cut-adam7": passes[:passes_first + passes_chunks * 2 // 3 * (12 + 256)],
        "bad-plte-crc-adam7": paletted[:plte_end - 4] + b"\0\0\0\0" + paletted[plte_end:],
        "whole": whole,
        "cut-short": whole[:(first + last) // 2],
        "bad-crc": whole[:third - 4] + b"\0\0\0\0" + whole[third:],
        "bad-crc-last": whole[:-16] + b"\0\0\0\0" + whole[-12:],
        "cut-short-adam7": adam7[:adam7.rindex(b"IDAT") - 4 - 2 * (12 + 256)],
        "no-idat": whole[:first] + whole[-12:],
    }
    for name, data in damaged.items():
        with open(os.path.join(out, name + ".png"), "wb") as f:
            f.write(data)


main()
