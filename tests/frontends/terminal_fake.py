#!/usr/bin/python3
"""A fake terminal on a pty for the viewer's terminal front end.

  terminal_fake.py VIEWER IMAGE SHOT.png SHOT_P.png
Runs the viewer on a pty (100 x 40 cells unless a case says otherwise) for each case of
a table: the fake terminal answers (or not) the kitty graphics query, the primary and
secondary device attributes, the cell size, the text area's pixel size and the sixel
graphics attributes, with DOSPC_TERMINAL_GRAPHICS set or not. Some fakes are
multiplexers that show any application string or title they get, some report window
pixels with a border and spare pixels, one has 16 colour registers. It checks which
output comes (sixel, kitty or half blocks), decodes a sixel or kitty picture and
compares it with SHOT (the headless screenshot) enlarged pixel by pixel at 4:3, checks
its place, the shape of a half-block picture, that nothing more is written while idle,
and that ESC ends the viewer with the terminal put back. Some cases go on with the help
screen (F1, text only), a resize and the palette swatches (p, the screen SHOT_P: of a
sixel picture only the rows that changed are sent). Prints one line per failure; exit
status 1 when any case failed.
"""
import base64
import fcntl
import multiprocessing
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

# What a fake terminal does, all optional:
#   da, da2: its primary and secondary device attributes answers (without "ESC [")
#   kitty: answers the kitty graphics query; cell: answers the cell size (CSI 16 t);
#   area: answers the text area's size (CSI 14 t); registers, max: sixel attributes
#   pixels: the window size carries pixels (default True); border: pixels around the
#   cells (default 2 each side, as xterm); spare: pixels beyond the last cell across and
#   down; size: columns and rows; cellpx: the cell's pixels
#   shows_titles: a multiplexer that puts application strings and titles on show
#   late: seconds it takes to answer; env: settings it makes; steps: the help, resize
#   (to 80 x 30, or resize) and palette steps follow; the graphics limit it tells is the
#   smaller of max and the window, as xterm's; window_images: it answers the limit query
#   with an error but draws images as large as its window, as mlterm
XTERM = {"da": "?63;1;4;22c", "da2": ">41;379;0c"}
MLTERM = {"da": "?63;1;2;3;4;6;7;15;18;22;29c", "da2": ">24;279;0c", "window_images": True, "cell": True,
          "area": True, "registers": 1024, "size": (180, 60), "cellpx": (10, 19), "border": 0}
TMUX = {"da": "?1;2c", "da2": ">84;0;0c", "shows_titles": True, "cellpx": (16, 32), "border": 0}
SCREEN = {"da": "?1;2c", "da2": ">83;40900;0c", "shows_titles": True, "cellpx": (16, 32), "border": 0}
# name, what the terminal does, DOSPC_TERMINAL_GRAPHICS, want
CASES = [
    ("sixel terminal", dict(XTERM, steps=True), None, "sixel"),
    ("kitty terminal", {"da": "?62;22c", "kitty": True, "steps": True}, None, "kitty"),
    ("kitty and sixel", {"da": "?62;4c", "kitty": True}, None, "kitty"),
    ("no graphics", {"da": "?1;2c"}, None, "blocks"),
    ("no graphics, wide cells", {"da": "?1;2c", "cellpx": (10, 19), "cell": True}, None, "blocks"),
    ("silent terminal", {}, None, "blocks"),
    ("size only by answer", {"da": "?62;4c", "area": True, "pixels": False, "steps": True}, None, "sixel"),
    ("no pixel size", {"da": "?62;4c", "pixels": False}, None, "blocks"),
    ("16 colour registers", dict(XTERM, registers=16, max=(500, 400)), None, "sixel"),
    ("spare pixels, cell size answered", dict(XTERM, cell=True, spare=(6, 13), steps=True), None, "sixel"),
    ("spare pixels", dict(XTERM, spare=(5, 13)), None, "sixel"),
    # Sixel images wider or taller than the graphics limit are dropped whole: the
    # picture's offset into its first cell counts, and 1000 x 1000 holds when none is told.
    ("1000 x 1000 limit, wide window",
     dict(XTERM, size=(180, 60), cellpx=(6, 13), max=(1000, 1000), steps=True), None, "sixel"),
    ("limit follows a growing window", dict(XTERM, size=(60, 20), max=(2000, 2000), steps=True, resize=(180, 60)),
     None, "sixel"),
    ("height limit binds", dict(XTERM, size=(180, 60), cellpx=(7, 14), max=(1200, 600)), None, "sixel"),
    ("no limit told, wide window", dict(XTERM, size=(180, 60), cellpx=(7, 14)), None, "sixel"),
    # mlterm tells no limit: the picture fills its window, also as it grows.
    ("mlterm, wide window", dict(MLTERM, steps=True), None, "sixel"),
    ("mlterm, no pixels in the window size", dict(MLTERM, pixels=False, size=(150, 45)), None, "sixel"),
    ("mlterm, growing window", dict(MLTERM, size=(60, 20), steps=True, resize=(180, 60)), None, "sixel"),
    ("904 x 400 window of 19 px rows", dict(XTERM, size=(100, 20), cellpx=(9, 19), spare=(0, 16)), None, "sixel"),
    ("kitty, spare pixels", {"da": "?62;22c", "kitty": True, "cell": True, "spare": (3, 9)}, None, "kitty"),
    ("tmux", dict(TMUX, env={"TMUX": "/tmp/tmux-0/default,1,0"}), None, "blocks"),
    ("tmux not named", TMUX, None, "blocks"),
    ("tmux with sixel", dict(TMUX, da="?1;2;4c", env={"TMUX": "/tmp/tmux-0/default,1,0"}, cellpx=(7, 14)),
     None, "sixel"),
    ("GNU screen", dict(SCREEN, env={"STY": "1234.pts-0.host"}), None, "blocks"),
    ("GNU screen not named", SCREEN, None, "blocks"),
    ("forced blocks", {"da": "?62;4c", "kitty": True, "cellpx": (10, 19), "cell": True}, "blocks", "blocks"),
    ("forced sixel", {}, "sixel", "sixel"),
    ("forced sixel, 16 registers", {"da": "?63;4c", "registers": 16}, "sixel", "sixel"),
    ("forced sixel, late answers", {"da": "?63;4c", "registers": 16, "cell": True, "late": 0.2, "border": 0,
                                    "size": (100, 20), "cellpx": (9, 19)}, "sixel", "sixel"),
    ("forced sixel, no pixel size", {"pixels": False, "cellpx": (8, 16)}, "sixel", "sixel"),
    ("forced kitty", {"da": "?62;4c"}, "kitty", "kitty"),
    ("forced kitty, silent", {}, "kitty", "kitty"),
    ("forced sixel on kitty", {"da": "?62;22c", "kitty": True}, "sixel", "sixel"),
    ("forced sixel on mlterm", MLTERM, "sixel", "sixel"),
    ("forced sixel in tmux", dict(TMUX, cellpx=(7, 14), env={"TMUX": "/tmp/tmux-0/default,1,0"}), "sixel", "sixel"),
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
    window = (CELL_W * columns, CELL_H * rows)
    rows = rows - 1 if sixel else rows
    area_w, area_h = CELL_W * columns, CELL_H * rows
    fit_w, fit_h = limit_w, limit_h = area_w, area_h
    if sixel:
        limit_w, limit_h = (min(window[0], MAX[0]), min(window[1], MAX[1])) if MAX else (1000, 1000)
        fit_w, fit_h = min(fit_w, limit_w), min(fit_h, limit_h)
    width, height = fit_w, int(fit_w * 3 / 4 + 0.5)
    if height > fit_h:
        height, width = fit_h, min(int(fit_h * 4 / 3 + 0.5), fit_w)
    left, top = (area_w - width) // 2, (area_h - height) // 2
    # Where the limit binds, the picture starts at a cell's edge.
    if width + left % CELL_W > limit_w:
        left -= left % CELL_W
    if height + top % CELL_H > limit_h:
        top -= top % CELL_H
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


def block_extent(out, columns, rows):
    """Columns and rows of the half-block picture on the screen after out, as a terminal
    shows it: cursor positions, colours skipped, one cell a character."""
    grid = {}
    x = y = 0
    text = out[out.rfind(b"\x1b[2J"):].decode("utf-8", "replace")
    for m in re.finditer(r"\x1b\[([0-9;?]*)([A-Za-z])|\x1b[^\[]|([^\x1b])", text):
        if m.group(2) == "H":
            position = (m.group(1).split(";") + ["1", "1"])[:2]
            y, x = int(position[0] or 1) - 1, int(position[1] or 1) - 1
        elif m.group(3):
            grid[(x, y)] = m.group(3)
            x = min(x + 1, columns - 1)
    cells = [(cx, cy) for (cx, cy), c in grid.items() if c == "\u2580" and cy < rows]
    if not cells:
        return 0, 0
    return (max(cx for cx, _ in cells) - min(cx for cx, _ in cells) + 1,
            max(cy for _, cy in cells) - min(cy for _, cy in cells) + 1)


def check_block_shape(case, out, columns, rows, cell):
    """The half-block picture is 4:3 with cells of cell's shape (w, h), and fills the
    terminal across or down."""
    width, height = block_extent(out, columns, rows)
    if not width:
        fail(case, "no half-block picture")
        return
    w, h = cell
    # An odd number of half-cells leaves the bottom half of the last row black.
    errors = [abs(width * w / (halves * h / 2) / (4 / 3) - 1) for halves in (2 * height - 1, 2 * height)]
    if min(errors) > 0.015:
        fail(case, "the half-block picture is %d x %d cells of %d x %d pixels: %.3f to 1, not 4:3"
             % (width, height, w, h, width * w / (2 * height * h / 2)))
    if width != min(columns, 320) and height != rows:
        fail(case, "the half-block picture of %d x %d cells does not fill the terminal" % (width, height))


def run_case(viewer, image, shot, case, answers, setting, want):
    global MAX, CELL_W, CELL_H
    MAX = answers.get("max") or ((1 << 20, 1 << 20) if answers.get("window_images") else None)
    CELL_W, CELL_H = answers.get("cellpx", (7, 14))
    columns0, rows0 = answers.get("size", (COLUMNS, ROWS))
    pixels_known = answers.get("pixels", True)
    border = answers.get("border", 2)
    spare = answers.get("spare", (0, 0))
    master, slave = os.openpty()
    geometry = [columns0, rows0]

    def set_size(columns, rows):
        geometry[:] = [columns, rows]
        # The pixel fields count the border around the cells and the spare pixels.
        xpixel = columns * CELL_W + 2 * border + spare[0] if pixels_known else 0
        ypixel = rows * CELL_H + 2 * border + spare[1] if pixels_known else 0
        fcntl.ioctl(master, termios.TIOCSWINSZ, struct.pack("HHHH", rows, columns, xpixel, ypixel))

    set_size(columns0, rows0)
    env = dict(os.environ, DOSPC_DISPLAY="terminal", TERM="xterm-256color", LANG="C.UTF-8")
    for name in ("DOSPC_TERMINAL_GRAPHICS", "TMUX", "STY"):
        env.pop(name, None)
    env.update(answers.get("env", {}))
    if setting:
        env["DOSPC_TERMINAL_GRAPHICS"] = setting
    process = subprocess.Popen([viewer, image], stdin=slave, stdout=slave, stderr=slave, env=env,
                               start_new_session=True)
    os.close(slave)
    out = b""
    scanned = 0
    start = time.monotonic()
    first_query = [None]
    picture_at = [None]

    pending = []   # answers not yet due: (when, bytes)

    def answer(reply):
        pending.append((time.monotonic() + answers.get("late", 0), reply))
        send_due()

    def send_due():
        while pending and pending[0][0] <= time.monotonic():
            os.write(master, pending.pop(0)[1])

    def read_for(seconds, quiet=None):
        """Reads for seconds, or until nothing came for quiet seconds."""
        nonlocal out
        deadline = time.monotonic() + seconds
        active = time.monotonic()   # when something last came or was answered
        while True:
            now = time.monotonic()
            left = deadline - now
            if left <= 0 or quiet and not pending and now - active >= quiet:
                return
            wait = min(left, active + quiet - now) if quiet else left
            if pending:
                wait = min(wait, pending[0][0] - now)
            ready, _, _ = select.select([master], [], [], max(0, wait))
            if pending and pending[0][0] <= time.monotonic():
                send_due()
                active = time.monotonic()
            if not ready:
                continue
            active = time.monotonic()
            try:
                chunk = os.read(master, 65536)
            except OSError:
                return
            if not chunk:
                return
            out += chunk
            if picture_at[0] is None and any(m in out for m in (b"\x1bP", b"\x1b_Ga=T", "\u2580".encode())):
                picture_at[0] = time.monotonic()
            yield_answers()

    def yield_answers():
        nonlocal scanned
        queries = re.compile(rb"\x1b\[>?c|\x1b_G([^\x1b]*)\x1b\\|\x1b\[1[46]t|\x1b\[\?(\d);(\d);?(\d*)S")
        for m in queries.finditer(out, scanned):
            q = m.group(0)
            if first_query[0] is None:
                first_query[0] = time.monotonic()
            if q == b"\x1b[c":
                if "da" in answers:
                    answer(b"\x1b[" + answers["da"].encode())
            elif q == b"\x1b[>c":
                if "da2" in answers:
                    answer(b"\x1b[" + answers["da2"].encode())
            elif q.startswith(b"\x1b_G"):
                if answers.get("kitty") and b"a=q" in q:
                    answer(b"\x1b_Gi=31;OK\x1b\\")
            elif q == b"\x1b[14t":
                if answers.get("area"):
                    answer(b"\x1b[4;%d;%dt" % (geometry[1] * CELL_H, geometry[0] * CELL_W))
            elif q == b"\x1b[16t":
                if answers.get("cell"):
                    answer(b"\x1b[6;%d;%dt" % (CELL_H, CELL_W))
            else:
                item, action, value = m.group(2), m.group(3), m.group(4)
                if item == b"1" and action == b"1" and "registers" in answers:
                    answer(b"\x1b[?1;0;%dS" % answers["registers"])
                if item == b"1" and action == b"3" and "registers" in answers:
                    answer(b"\x1b[?1;0;%sS" % value)   # a set is answered with the new number
                if item == b"2" and action == b"1" and answers.get("window_images"):
                    answer(b"\x1b[?1;3;0S")   # mlterm's answer: item 1, failed
                if item == b"2" and action == b"1" and "max" in answers:
                    # As xterm: the smaller of the window's pixels and the largest image.
                    window = (geometry[0] * CELL_W, geometry[1] * CELL_H)
                    answer(b"\x1b[?2;0;%d;%dS" % tuple(min(w, m) for w, m in zip(window, answers["max"])))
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
        # A forced mode asks once, and waits for the answers only when it needs them for
        # the picture's size; the forced half blocks ask only the cell size.
        rounds = len(re.findall(rb"\x1b\[c", out))
        if setting in ("sixel", "kitty") and rounds != 1 or setting == "blocks" and rounds != 0:
            fail(case, "%d rounds of queries" % rounds)
        if setting in ("sixel", "kitty") and pixels_known and first_query[0] and picture_at[0]:
            delay = picture_at[0] - first_query[0]
            if os.environ.get("FAKE_VERBOSE"):
                print("%s: the picture %.0f ms after the queries" % (case, 1000 * delay))
            if delay > 0.2:
                fail(case, "the picture came %.0f ms after the queries: waited for answers" % (1000 * delay))
        if answers.get("shows_titles"):
            # The multiplexer shows application strings, titles and status lines as text.
            shown = re.findall(rb"\x1b(?:_|k|\]|\^)[^\x1b\x07]*", out)
            if shown:
                fail(case, "the multiplexer shows %r" % shown[0][:60])
        if want in ("sixel", "kitty"):
            check_picture(case, shot, out, want, columns0, rows0)
        else:
            shape = (CELL_W, CELL_H) if pixels_known or answers.get("cell") or answers.get("area") else (1, 2)
            check_block_shape(case, out, columns0, rows0, shape)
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
            set_size(*answers.get("resize", (80, 30)))
            os.kill(process.pid, signal.SIGWINCH)
            read_for(5, quiet=0.8)
            check_picture(case + ", after a resize to %d x %d" % tuple(geometry), shot, out[before:], want,
                          *geometry)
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
    if raised and out.rfind(b"\x1b[?1;3;256S") > out.rfind(b"\x1bP"):
        fail(case, "the colour registers raised after the last picture")
    back = b"\x1b[?1;3;%dS" % answers.get("registers", 0)
    if raised and back not in tail:
        fail(case, "the colour registers are not put back to %d at the end: %r" % (answers["registers"], tail[-60:]))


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
            limit = (min(canvas_w, MAX[0]), min(canvas_h, MAX[1])) if MAX else (1000, 1000)
            if full_w > limit[0] or full_h > limit[1]:
                fail(case, "a sixel image of %d x %d, offset included, beyond the graphics limit of %d x %d"
                     % (full_w, full_h, limit[0], limit[1]))
                return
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


def run_one(job):
    """One case in a process of its own: its failures."""
    viewer, image, shot_path, shot_p_path, (case, answers, setting, want) = job
    global SHOT_P
    SHOT_P = Image.open(shot_p_path).convert("RGB")
    failures.clear()
    run_case(viewer, image, Image.open(shot_path).convert("RGB"), case, answers, setting, want)
    return list(failures)


def main():
    # The cases run a few at a time; each has its own pty and viewer.
    jobs = [tuple(sys.argv[1:5]) + (entry,) for entry in CASES]
    with multiprocessing.Pool(4) as pool:
        found = [line for lines in pool.map(run_one, jobs) for line in lines]
    for line in found:
        print("FAIL: " + line)
    if found:
        sys.exit(1)
    print("all %d fake terminal cases passed" % len(CASES))


MAX = None
SHOT_P = None
if __name__ == "__main__":
    main()
