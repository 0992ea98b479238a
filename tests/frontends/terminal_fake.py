#!/usr/bin/python3
"""A fake terminal on a pty for the viewer's terminal front end.

  terminal_fake.py VIEWER IMAGE SHOT.png SHOT_P.png
Runs the viewer on a pty of 100 x 40 cells for each case of a table: the fake terminal
answers (or not) the kitty graphics query, the primary device attributes, the text
area's pixel size and the sixel graphics attributes, with DOSPC_TERMINAL_GRAPHICS set or
not. It checks which output comes (sixel, kitty or half blocks), decodes a sixel or
kitty picture and compares it with SHOT (the headless screenshot) enlarged pixel by
pixel at 4:3, checks its place, that nothing more is written while idle, and that ESC
ends the viewer with the terminal put back. Some cases go on with the help screen (F1,
text only), a resize and the palette swatches (p, the screen SHOT_P: of a sixel picture
only the rows that changed are sent). Prints one line per failure; exit status 1
when any case failed.
"""
import base64
import fcntl
import os
import re
import select
import signal
import struct
import subprocess
import sys
import termios
import time
import zlib

from PIL import Image

COLUMNS, ROWS = 100, 40
CELL_W, CELL_H = 7, 14

# name, what the terminal answers, DOSPC_TERMINAL_GRAPHICS, pixels in TIOCGWINSZ, want
CASES = [
    ("sixel terminal", {"da": "?63;1;4;22c", "steps": True}, None, True, "sixel"),
    ("kitty terminal", {"da": "?62;22c", "kitty": True, "steps": True}, None, True, "kitty"),
    ("kitty and sixel", {"da": "?62;4c", "kitty": True}, None, True, "kitty"),
    ("no graphics", {"da": "?1;2c"}, None, True, "blocks"),
    ("silent terminal", {}, None, True, "blocks"),
    ("size only by answer", {"da": "?62;4c", "area": True, "steps": True}, None, False, "sixel"),
    ("no pixel size", {"da": "?62;4c"}, None, False, "blocks"),
    ("16 colour registers", {"da": "?63;4c", "registers": 16, "max": (500, 400)}, None, True, "sixel"),
    ("forced blocks", {"da": "?62;4c", "kitty": True}, "blocks", True, "blocks"),
    ("forced sixel", {}, "sixel", True, "sixel"),
    ("forced kitty", {"da": "?62;4c"}, "kitty", True, "kitty"),
    ("forced sixel on kitty", {"da": "?62;22c", "kitty": True}, "sixel", True, "sixel"),
    ("unknown setting", {"da": "?62;4c"}, "pixels", True, "sixel"),
]

failures = []


def fail(case, message):
    failures.append("%s: %s" % (case, message))


def decode_sixel(data):
    """The picture of one sixel image (bytes after 'q' up to ESC \\): rows of RGB or None."""
    width, height = 0, 0
    m = re.match(rb'"(\d+);(\d+);(\d+);(\d+)', data)
    if m:
        width, height = int(m.group(3)), int(m.group(4))
        data = data[m.end():]
    pixels = [[None] * width for _ in range(height)]
    registers = {}
    colour = 0
    x = band = 0
    i = 0
    while i < len(data):
        c = data[i]
        if c == ord("#"):
            m = re.match(rb"#(\d+)(?:;(\d+);(\d+);(\d+);(\d+))?", data[i:])
            colour = int(m.group(1))
            if m.group(2):
                assert m.group(2) == b"2", "only RGB registers"
                registers[colour] = tuple(round(int(v) * 255 / 100) for v in m.group(3, 4, 5))
            i += m.end()
            continue
        count = 1
        if c == ord("!"):
            m = re.match(rb"!(\d+)", data[i:])
            count = int(m.group(1))
            i += m.end()
            c = data[i]
        if c == ord("$"):
            x = 0
        elif c == ord("-"):
            x = 0
            band += 1
        elif 63 <= c <= 126:
            bits = c - 63
            for _ in range(count):
                for k in range(6):
                    y = band * 6 + k
                    if bits & (1 << k) and y < height and x < width:
                        pixels[y][x] = registers[colour]
                x += 1
        i += 1
    return width, height, pixels


def expected_layout(shot, sixel, columns, rows):
    rows = rows - 1 if sixel else rows
    area_w, area_h = CELL_W * columns, CELL_H * rows
    fit_w, fit_h = area_w, area_h
    if sixel and MAX:
        fit_w, fit_h = min(fit_w, MAX[0]), min(fit_h, MAX[1])
    width, height = fit_w, int(fit_w * 3 / 4 + 0.5)
    if height > fit_h:
        height, width = fit_h, min(int(fit_h * 4 / 3 + 0.5), fit_w)
    left, top = (area_w - width) // 2, (area_h - height) // 2
    return width, height, left, top


def compare(case, shot, width, height, pixel_at, tolerance):
    """The picture against the screenshot enlarged: each terminal pixel shows the screen
    pixel its centre falls in."""
    source = shot.load()
    bad = 0
    for y in range(height):
        sy = (2 * y + 1) * shot.height // (2 * height)
        for x in range(width):
            sx = (2 * x + 1) * shot.width // (2 * width)
            have = pixel_at(x, y)
            want = source[sx, sy]
            if have is None or max(abs(a - b) for a, b in zip(have, want)) > tolerance:
                bad += 1
                if bad == 1:
                    fail(case, "pixel (%d, %d) is %s, want %s" % (x, y, have, want))
    if bad:
        fail(case, "%d of %d pixels differ" % (bad, width * height))


def run_case(viewer, image, shot, case, answers, setting, pixels_known, want):
    global MAX
    MAX = answers.get("max")
    master, slave = os.openpty()
    geometry = [COLUMNS, ROWS]

    def set_size(columns, rows):
        geometry[:] = [columns, rows]
        # Like xterm, the pixel fields count a border of 2 pixels around the cells.
        fcntl.ioctl(master, termios.TIOCSWINSZ,
                    struct.pack("HHHH", rows, columns, columns * CELL_W + 4 if pixels_known else 0,
                                rows * CELL_H + 4 if pixels_known else 0))

    set_size(COLUMNS, ROWS)
    env = dict(os.environ, DOSPC_DISPLAY="terminal", TERM="xterm-256color", LANG="C.UTF-8")
    env.pop("DOSPC_TERMINAL_GRAPHICS", None)
    if setting:
        env["DOSPC_TERMINAL_GRAPHICS"] = setting
    process = subprocess.Popen([viewer, image], stdin=slave, stdout=slave, stderr=slave, env=env,
                               start_new_session=True)
    os.close(slave)
    out = b""
    scanned = 0
    start = time.monotonic()

    def answer(reply):
        os.write(master, reply)

    def read_for(seconds, quiet=None):
        """Reads for seconds, or until nothing came for quiet seconds."""
        nonlocal out
        deadline = time.monotonic() + seconds
        while True:
            left = deadline - time.monotonic()
            if left <= 0:
                return
            ready, _, _ = select.select([master], [], [], min(left, quiet or left))
            if not ready:
                if quiet:
                    return
                continue
            try:
                chunk = os.read(master, 65536)
            except OSError:
                return
            if not chunk:
                return
            out += chunk
            yield_answers()

    def yield_answers():
        nonlocal scanned
        queries = re.compile(rb"\x1b\[c|\x1b_G([^\x1b]*)\x1b\\|\x1b\[14t|\x1b\[\?(\d);(\d);?(\d*)S")
        for m in queries.finditer(out, scanned):
            q = m.group(0)
            if q == b"\x1b[c":
                if "da" in answers:
                    answer(b"\x1b[" + answers["da"].encode())
            elif q.startswith(b"\x1b_G"):
                if answers.get("kitty") and b"a=q" in q:
                    answer(b"\x1b_Gi=31;OK\x1b\\")
            elif q == b"\x1b[14t":
                if answers.get("area"):
                    answer(b"\x1b[4;%d;%dt" % (geometry[1] * CELL_H, geometry[0] * CELL_W))
            else:
                item, action = m.group(2), m.group(3)
                if item == b"1" and action == b"1" and "registers" in answers:
                    answer(b"\x1b[?1;0;%dS" % answers["registers"])
                if item == b"2" and action == b"4" and "max" in answers:
                    answer(b"\x1b[?2;0;%d;%dS" % answers["max"])
            scanned = m.end()

    # The screen settles: the picture of the loaded image is the last one written.
    read_for(10, quiet=0.8)
    waited = time.monotonic() - start
    try:
        kinds_seen = [k for k, v in (("sixel", b"\x1bP" in out), ("kitty", b"\x1b_Ga=T" in out),
                                     ("blocks", "\u2580".encode() in out)) if v]
        if kinds_seen != [want]:
            fail(case, "output is %s, want %s" % ("+".join(kinds_seen) or "nothing", want))
            return
        if waited > 9:
            fail(case, "the screen did not settle")
        if want in ("sixel", "kitty"):
            check_picture(case, shot, out, want, COLUMNS, ROWS)
        # Idle: nothing more is written.
        before = len(out)
        read_for(0.5)
        if len(out) != before:
            fail(case, "the idle viewer wrote %d bytes" % (len(out) - before))
        if want != "blocks" and answers.get("steps"):
            # F1: the help screen is text, and no picture is left under it.
            before = len(out)
            os.write(master, b"\x1bOP")
            read_for(5, quiet=0.8)
            written = out[before:]
            if b"Display" not in written or b"window" not in written:
                fail(case, "no help text after F1")
            if b"\x1bP" in written or b"\x1b_Ga=T" in written:
                fail(case, "a picture drawn for the help screen")
            if b"\x1b[2J" not in written or (want == "kitty" and b"\x1b_Ga=d,d=A" not in written):
                fail(case, "the picture is not cleared for the help screen")
            # A key brings the picture back.
            before = len(out)
            os.write(master, b"x")
            read_for(5, quiet=0.8)
            check_picture(case + ", after the help", shot, out[before:], want, *geometry)
            # A resize: the picture is fitted anew.
            before = len(out)
            set_size(80, 30)
            os.kill(process.pid, signal.SIGWINCH)
            read_for(5, quiet=0.8)
            check_picture(case + ", after a resize to 80 x 30", shot, out[before:], want, *geometry)
            if b"\x1b[2J" not in out[before:]:
                fail(case, "the old picture is not cleared after the resize")
            # p: the palette swatches over the top of the picture. Of a sixel picture only
            # the character rows that changed are sent again.
            resized = before
            before = len(out)
            os.write(master, b"p")
            read_for(5, quiet=0.8)
            check_picture(case + ", after p", SHOT_P, out[resized:], want, *geometry)
            if os.environ.get("FAKE_VERBOSE"):
                print("%s: whole picture %d bytes, p %d bytes" % (case, before - resized, len(out) - before))
            if want == "sixel" and (before - resized) < 3 * (len(out) - before):
                fail(case, "p took %d bytes, the whole picture %d: unchanged rows sent again?"
                     % (len(out) - before, before - resized))
    finally:
        os.write(master, b"\x1b")
        read_for(5, quiet=None)   # until the viewer ends and the pty reports it
        try:
            process.wait(timeout=2)
        except subprocess.TimeoutExpired:
            process.kill()
            process.wait()
            fail(case, "the viewer did not end after ESC")
        os.close(master)
    if process.returncode != 1:
        fail(case, "exit status %d, want 1" % process.returncode)
    if setting not in (None, "auto", "sixel", "kitty", "blocks") and b"DOSPC_TERMINAL_GRAPHICS=" + setting.encode() not in out:
        fail(case, "no message about DOSPC_TERMINAL_GRAPHICS=%s" % setting)
    tail = out[-200:]
    if not tail.endswith(b"\x1b[?1049l"):
        fail(case, "the alternate screen is not left at the end: %r" % tail[-40:])
    if want == "kitty" and b"\x1b_Ga=d,d=A" not in tail:
        fail(case, "the kitty images are not deleted at the end")
    raised = b"\x1b[?1;3;256S" in out
    if raised != (answers.get("registers", 256) < 256 and want == "sixel"):
        fail(case, "colour registers raised: %s" % raised)
    if raised and b"\x1b[?1;2;0S" not in tail:
        fail(case, "the colour registers are not put back at the end")


def check_picture(case, shot, out, kind, columns, rows):
    sixel = kind == "sixel"
    width, height, left, top = expected_layout(shot, sixel, columns, rows)
    if sixel:
        # The sixel images are painted in order over what the screen shows, as a terminal
        # does; clearing the screen removes them.
        canvas_w, canvas_h = columns * CELL_W, rows * CELL_H
        canvas = None
        images = 0
        for m in re.finditer(rb"\x1b\[2J|\x1b\[(\d+);(\d+)H\x1bP([0-9;]*)q(.*?)\x1b\\", out, re.S):
            if m.group(0) == b"\x1b[2J":
                canvas = [[None] * canvas_w for _ in range(canvas_h)]
                continue
            if canvas is None:
                fail(case, "a sixel image before the screen is cleared")
                return
            images += 1
            at_x, at_y = (int(m.group(2)) - 1) * CELL_W, (int(m.group(1)) - 1) * CELL_H
            full_w, full_h, pixels = decode_sixel(m.group(4))
            if at_x + full_w > canvas_w or at_y + full_h > (rows - 1) * CELL_H:
                fail(case, "a sixel image of %d x %d at (%d, %d) reaches the bottom row or beyond the screen"
                     % (full_w, full_h, at_x, at_y))
                return
            for y in range(full_h):
                line, target = pixels[y], canvas[at_y + y]
                for x in range(full_w):
                    if line[x] is not None:
                        target[at_x + x] = line[x]
        if not images:
            fail(case, "no sixel image")
            return
        outside = sum(1 for y in range(canvas_h) for x in range(canvas_w) if canvas[y][x] is not None and
                      not (left <= x < left + width and top <= y < top + height))
        if outside:
            fail(case, "%d pixels drawn outside the picture's place" % outside)
        pixel_at = lambda x, y: canvas[top + y][left + x]
        tolerance = 2   # registers are in percent
        compare(case, shot, width, height, pixel_at, tolerance)
        return
    else:
        commands = re.findall(rb"\x1b_G([^;\x1b]*);?([^\x1b]*)\x1b\\", out)
        first = [i for i, c in enumerate(commands) if c[0].startswith(b"a=T")][-1]
        keys = dict(kv.split(b"=") for kv in commands[first][0].split(b","))
        payload = b""
        for control, data in commands[first:]:
            payload += data
            if b"m=0" in control:
                break
        m = list(re.finditer(rb"\x1b\[(\d+);(\d+)H\x1b_Ga=T", out))[-1]
        row, column = int(m.group(1)) - 1, int(m.group(2)) - 1
        pad_left, pad_top = int(keys[b"X"]), int(keys[b"Y"])
        if (int(keys[b"s"]), int(keys[b"v"])) != (width, height):
            fail(case, "kitty image is %s x %s, want %d x %d" % (keys[b"s"], keys[b"v"], width, height))
            return
        if keys.get(b"f") != b"24" or keys.get(b"o") != b"z":
            fail(case, "kitty image format %s" % commands[first][0])
            return
        rgb = zlib.decompress(base64.b64decode(payload))
        pixel_at = lambda x, y: tuple(rgb[3 * (y * width + x):3 * (y * width + x) + 3])
        tolerance = 0
    at = (column * CELL_W + pad_left, row * CELL_H + pad_top)
    if at != (left, top):
        fail(case, "picture at pixel %s, want it centred at %s" % (at, (left, top)))
    if width * 3 != height * 4 and abs(width * 3 - height * 4) > 3:
        fail(case, "picture is %d x %d, not 4:3" % (width, height))
    compare(case, shot, width, height, pixel_at, tolerance)


def main():
    global SHOT_P
    viewer, image, shot_path, shot_p_path = sys.argv[1:5]
    shot = Image.open(shot_path).convert("RGB")
    SHOT_P = Image.open(shot_p_path).convert("RGB")
    for case, answers, setting, pixels_known, want in CASES:
        run_case(viewer, image, shot, case, answers, setting, pixels_known, want)
    for line in failures:
        print("FAIL: " + line)
    if failures:
        sys.exit(1)
    print("all %d fake terminal cases passed" % len(CASES))


MAX = None
SHOT_P = None
if __name__ == "__main__":
    main()
