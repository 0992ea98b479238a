#!/usr/bin/env python3
"""Checks a grab of the viewer's window against the emulated screen it should show.

    sdl_compare.py WINDOW.png SCREEN.png

SCREEN.png is the emulated screen at one pixel a pixel (a headless screenshot). The
window must show it letterboxed at the 4:3 shape of a PC monitor, every pixel the
colour of the screen pixel under it, or, within one step of the whole-factor scaling
from a pixel edge, a blend of the colours that meet there. The bars are black.
Exit status 0 when the window matches, 1 when not (with the first faults on stderr).
"""
import math
import sys

from PIL import Image

TOLERANCE = 6            # per channel, for rounding in the scaler
ALLOWED_FAULTS = 0.0005  # share of the window's pixels


def letterbox(out_w, out_h, pic_w, pic_h):
    scale = min(out_w / pic_w, out_h / pic_h)
    w = max(1, int(pic_w * scale + 0.5))
    h = max(1, int(pic_h * scale + 0.5))
    return (out_w - w) // 2, (out_h - h) // 2, w, h


def spans(out_len, offset, src_len):
    """For each window coordinate inside the picture, the range of source coordinates
    whose colours may meet there."""
    factor = max(1, out_len // src_len)
    reach = 1.0 / factor + 1e-6
    result = []
    for i in range(out_len):
        u = (i + 0.5) * src_len / out_len
        lo = max(0, min(src_len - 1, math.floor(u - reach)))
        hi = max(0, min(src_len - 1, math.floor(u + reach)))
        centre = max(0, min(src_len - 1, math.floor(u)))
        result.append((centre, lo, hi))
    return result


def main():
    window = Image.open(sys.argv[1]).convert("RGB")
    screen = Image.open(sys.argv[2]).convert("RGB")
    ww, wh = window.size
    sw, sh = screen.size
    dx, dy, dw, dh = letterbox(ww, wh, sw, sw * 3 / 4)
    win = window.load()
    src = screen.load()
    columns = spans(dw, dx, sw)
    rows = spans(dh, dy, sh)
    budget = int(ww * wh * ALLOWED_FAULTS)
    faults = []
    for y in range(wh):
        inside_y = dy <= y < dy + dh
        for x in range(ww):
            have = win[x, y]
            if not (inside_y and dx <= x < dx + dw):
                if max(have) > TOLERANCE:
                    faults.append((x, y, have, "black"))
                continue
            cx, x0, x1 = columns[x - dx]
            cy, y0, y1 = rows[y - dy]
            want = src[cx, cy]
            if all(abs(have[c] - want[c]) <= TOLERANCE for c in range(3)):
                continue
            near = [src[u, v] for u in range(x0, x1 + 1) for v in range(y0, y1 + 1)]
            if all(min(p[c] for p in near) - TOLERANCE <= have[c] <= max(p[c] for p in near) + TOLERANCE
                   for c in range(3)):
                continue
            faults.append((x, y, have, want))
        if len(faults) > budget:
            break
    if len(faults) > budget:
        print(f"{sys.argv[1]}: {len(faults)}+ pixels differ from {sys.argv[2]} "
              f"(picture at {dx},{dy} size {dw}x{dh} in {ww}x{wh})", file=sys.stderr)
        for x, y, have, want in faults[:5]:
            print(f"  at {x},{y} have {have} want {want}", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
