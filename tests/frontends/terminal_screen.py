#!/usr/bin/python3
"""Checks a terminal screen captured by `tmux capture-pane -e -p`.

  terminal_screen.py picture CAPTURE SHOT.png COLUMNS ROWS
      The picture drawn with upper half blocks (foreground = top pixel, background =
      bottom pixel) must be the screenshot scaled to fit COLUMNS x ROWS cells at a 4:3
      monitor's aspect (two square half-cells a cell), centred, by a box filter.
  terminal_screen.py written CAPTURE SHOT.png COLUMNS ROWS CELL_HEIGHT FG ROW:TEXT...
      Each TEXT is what the program wrote on text row ROW (from 0) of the screen's grid
      of 8 x CELL_HEIGHT cells, a row's texts left to right, in colour FG (hex RRGGBB);
      the screenshot shows where (the cells holding FG pixels). Each TEXT is once in the
      terminal rows that show its ROW, in the row where ROW's middle falls, from within a
      column of where its first cell falls; every cell whose pixels keep a pixel away
      from the text rows is the screenshot as `picture` has it.
  terminal_screen.py text CAPTURE FG BG LINE...
      Every LINE appears as text on the screen, its visible characters in colour FG on
      BG (hex RRGGBB).
  terminal_screen.py grabbed GRAB SHOT.png BACKGROUND
      GRAB is a terminal window's pixels with BACKGROUND (hex #RRGGBB) around the
      picture. The picture (every pixel not the background) must be 4:3 and, scaled back
      to the screenshot's size, equal it for at least 95% of its pixels within 8 levels.
  terminal_screen.py grabbed-shape GRAB SHOT.png BACKGROUND
      As grabbed, for a picture of half blocks: only its 4:3 shape, within a cell.
  terminal_screen.py registers
      Run in the terminal: prints the number of sixel colour registers it reports.
Exit status 0 when the check holds; the reason on standard error otherwise.
"""
import re
import sys

from PIL import Image

BLACK = (0, 0, 0)
HALF_BLOCK = "\u2580"


def xterm_colour(n):
    """The RGB of an xterm 256-colour index."""
    base = [(0, 0, 0), (205, 0, 0), (0, 205, 0), (205, 205, 0), (0, 0, 238), (205, 0, 205),
            (0, 205, 205), (229, 229, 229), (127, 127, 127), (255, 0, 0), (0, 255, 0),
            (255, 255, 0), (92, 92, 255), (255, 0, 255), (0, 255, 255), (255, 255, 255)]
    if n < 16:
        return base[n]
    if n < 232:
        n -= 16
        levels = [0, 95, 135, 175, 215, 255]
        return (levels[n // 36], levels[n // 6 % 6], levels[n % 6])
    grey = 8 + 10 * (n - 232)
    return (grey, grey, grey)


def parse_capture(text, columns, rows):
    """Cells (character, fg, bg) from capture-pane output; None is the default colour."""
    grid = [[(" ", None, None) for _ in range(columns)] for _ in range(rows)]
    fg = bg = None
    sgr = re.compile(r"\x1b\[([0-9;:]*)m")
    for y, line in enumerate(text.split("\n")[:rows]):
        x = 0
        i = 0
        while i < len(line):
            if line[i] == "\x1b":
                m = sgr.match(line, i)
                if not m:
                    raise SystemExit("unexpected escape sequence %r on row %d" % (line[i:i + 12], y))
                params = [int(p) if p else 0 for p in re.split("[;:]", m.group(1))] or [0]
                j = 0
                while j < len(params):
                    p = params[j]
                    if p == 0:
                        fg = bg = None
                    elif p in (38, 48):
                        if params[j + 1] == 2:
                            rgb = tuple(params[j + 2:j + 5])
                            j += 4
                        else:
                            rgb = xterm_colour(params[j + 2])
                            j += 2
                        if p == 38:
                            fg = rgb
                        else:
                            bg = rgb
                    elif p == 39:
                        fg = None
                    elif p == 49:
                        bg = None
                    elif 30 <= p <= 37:
                        fg = xterm_colour(p - 30)
                    elif 40 <= p <= 47:
                        bg = xterm_colour(p - 40)
                    elif 90 <= p <= 97:
                        fg = xterm_colour(p - 90 + 8)
                    elif 100 <= p <= 107:
                        bg = xterm_colour(p - 100 + 8)
                    j += 1
                i = m.end()
                continue
            if x < columns:
                grid[y][x] = (line[i], fg, bg)
            x += 1
            i += 1
    return grid


def layout(width, height, columns, rows):
    """Half-cells across and down of the picture, as the front end fits it."""
    aspect = (3.0 / height) / (4.0 / width)
    shown = height * aspect
    scale = min(columns / width, 2.0 * rows / shown, 1.0)
    out_w = min(max(int(width * scale + 0.5), 1), columns)
    out_h = min(max(int(shown * scale + 0.5), 1), 2 * rows)
    return out_w, out_h


def check_picture(capture, shot_path, columns, rows, skip=None):
    """skip(x, y), when given, names cells of the picture left unchecked (text's place)."""
    grid = parse_capture(capture, columns, rows)
    shot = Image.open(shot_path).convert("RGB")
    want_w, want_h = layout(shot.width, shot.height, columns, rows)
    skip = skip or (lambda x, y: False)
    blocks = [(x, y) for y in range(rows) for x in range(columns) if grid[y][x][0] == HALF_BLOCK or skip(x, y)]
    if not blocks:
        raise SystemExit("no half-block cells on the screen")
    left = min(x for x, _ in blocks)
    top = min(y for _, y in blocks)
    cells_w = max(x for x, _ in blocks) - left + 1
    cells_h = max(y for _, y in blocks) - top + 1
    if len(blocks) != cells_w * cells_h:
        raise SystemExit("the half-block cells are not one rectangle")
    if cells_w != want_w or cells_h != (want_h + 1) // 2:
        raise SystemExit("picture is %d x %d cells, want %d x %d" % (cells_w, cells_h, want_w, (want_h + 1) // 2))
    if left != (columns - want_w) // 2 or top != (rows - cells_h) // 2:
        raise SystemExit("picture at cell (%d, %d), want it centred at (%d, %d)"
                         % (left, top, (columns - want_w) // 2, (rows - cells_h) // 2))
    scaled = Image.new("RGB", (want_w, cells_h * 2), BLACK)
    scaled.paste(shot.resize((want_w, want_h), Image.BOX), (0, 0))
    pixels = scaled.load()
    worst = 0
    near = 0
    total = 0
    for cy in range(cells_h):
        for cx in range(want_w):
            if skip(left + cx, top + cy):
                continue
            _, fg, bg = grid[top + cy][left + cx]
            for have, want in ((fg, pixels[cx, 2 * cy]), (bg, pixels[cx, 2 * cy + 1])):
                have = have if have is not None else (-999, -999, -999)
                diff = max(abs(a - b) for a, b in zip(have, want))
                worst = max(worst, diff)
                near += diff <= 4
                total += 1
    # The box filter here rounds between its two passes; the front end rounds once.
    if near < total or worst > 4:
        raise SystemExit("colours differ: %d of %d half-cells within 4, worst difference %d"
                         % (near, total, worst))
    for y in range(rows):
        for x in range(columns):
            if left <= x < left + want_w and top <= y < top + cells_h or skip(x, y):
                continue
            char, _, bg = grid[y][x]
            if char != " " or bg not in (None, BLACK):
                raise SystemExit("cell (%d, %d) outside the picture is %r on %r" % (x, y, char, bg))
    print("picture %dx%d half-cells at (%d, %d), worst colour difference %d" % (want_w, want_h, left, top, worst))


def text_places(shot, cell_height, fg, row):
    """Where the runs of written text start on the screen's text row: the first cells of
    the groups of cells holding fg pixels, a gap of two empty cells or more between
    groups."""
    pixels = shot.load()
    inked = [any(pixels[x, y] == fg for x in range(8 * c, 8 * c + 8)
                 for y in range(row * cell_height, (row + 1) * cell_height))
             for c in range(shot.width // 8)]
    starts, gap = [], 2
    for c, ink in enumerate(inked):
        if ink and gap >= 2:
            starts.append(c)
        gap = 0 if ink else gap + 1
    return starts


def check_written(capture, shot_path, columns, rows, cell_height, fg_hex, written):
    shot = Image.open(shot_path).convert("RGB")
    fg = tuple(int(fg_hex[i:i + 2], 16) for i in (0, 2, 4))
    out_w, out_h = layout(shot.width, shot.height, columns, rows)
    left, top = (columns - out_w) // 2, (rows - (out_h + 1) // 2) // 2
    grid = parse_capture(capture, columns, rows)
    lines = ["".join(cell[0] for cell in line) for line in grid]
    text_rows = sorted({row for row, _ in written})

    def near(x, y, row):
        """The cell's pixels, widened by one, meet text row `row`."""
        y0 = 2 * (y - top) * shot.height // out_h - 1
        y1 = 2 * (y - top + 1) * shot.height // out_h + 1
        return left <= x < left + out_w and y1 > row * cell_height and y0 < (row + 1) * cell_height

    for row in text_rows:
        starts = text_places(shot, cell_height, fg, row)
        middle = row * cell_height + cell_height // 2
        want_row = top + (2 * middle + 1) * out_h // (2 * shot.height) // 2
        for text in [text for r, text in written if r == row]:
            groups = len(re.split(" {2,}", text.strip()))
            if len(starts) < groups:
                raise SystemExit("the screenshot has no place for %r on text row %d" % (text, row))
            first, starts = starts[0], starts[groups:]
            want_column = left + (16 * first + 1) * out_w // (2 * shot.width)
            found = [(y, x) for y, line in enumerate(lines) for x in range(len(line))
                     if line.startswith(text, x) and near(left, y, row)]
            if len(found) != 1:
                raise SystemExit("%r is in the rows of text row %d %d times, at %s" % (text, row, len(found), found))
            y, x = found[0]
            if y != want_row or abs(x - want_column) > 1:
                raise SystemExit("%r is at (%d, %d), want (%d, %d)" % (text, x, y, want_column, want_row))
    check_picture(capture, shot_path, columns, rows, lambda x, y: any(near(x, y, row) for row in text_rows))
    print("%d texts once at their places" % len(written))


def check_text(capture, fg_hex, bg_hex, lines):
    grid = parse_capture(capture, 1000, 1000)
    want_fg = tuple(int(fg_hex[i:i + 2], 16) for i in (0, 2, 4))
    want_bg = tuple(int(bg_hex[i:i + 2], 16) for i in (0, 2, 4))
    rows = ["".join(cell[0] for cell in row) for row in grid]
    for line in lines:
        found = [(y, rows[y].find(line)) for y in range(len(rows)) if line in rows[y]]
        if not found:
            raise SystemExit("text %r is not on the screen" % line)
        y, x = found[0]
        for i, char in enumerate(line):
            _, fg, bg = grid[y][x + i]
            if (char != " " and fg != want_fg) or bg not in (want_bg,) + ((None,) if want_bg == BLACK else ()):
                raise SystemExit("%r at column %d of row %d is %r on %r, want %r on %r"
                                 % (char, x + i, y, fg, bg, want_fg, want_bg))
    print("%d text lines found" % len(lines))


def picture_box(grab, background_hex, black_too=False):
    """The box of the grab's pixels that are not the background colour (nor black, the
    cells around a half-block picture)."""
    backgrounds = [tuple(int(background_hex.lstrip("#")[i:i + 2], 16) for i in (0, 2, 4))]
    if black_too:
        backgrounds.append(BLACK)
    mask = Image.new("L", grab.size, 0)
    source, marks = grab.load(), mask.load()
    for y in range(grab.height):
        for x in range(grab.width):
            if all(max(abs(a - b) for a, b in zip(source[x, y], background)) > 2 for background in backgrounds):
                marks[x, y] = 255
    box = mask.getbbox()
    if box is None:
        raise SystemExit("no picture in the window")
    return box


def check_shape(grab_path, background_hex):
    """A half-block picture: 4:3 within one cell of xterm's 6 x 13 pixels."""
    box = picture_box(Image.open(grab_path).convert("RGB"), background_hex, black_too=True)
    width, height = box[2] - box[0], box[3] - box[1]
    if abs(width * 3 - height * 4) > 4 * 13:   # one cell down: two half-cells, one of them black
        raise SystemExit("the half-block picture is %d x %d, %.3f to 1, not 4:3" % (width, height, width / height))
    print("half-block picture %d x %d at (%d, %d), %.3f to 1" % (width, height, box[0], box[1], width / height))


def report_registers():
    """Asks the terminal this runs in for its sixel colour registers and prints them."""
    import os
    import select
    import termios
    import tty
    fd = os.open("/dev/tty", os.O_RDWR)
    saved = termios.tcgetattr(fd)
    tty.setraw(fd)
    try:
        os.write(fd, b"\x1b[?1;1;0S\x1b[c")
        answer = b""
        while not re.search(rb"\x1b\[\?[0-9;]*c", answer):
            ready, _, _ = select.select([fd], [], [], 2)
            if not ready:
                break
            answer += os.read(fd, 256)
    finally:
        termios.tcsetattr(fd, termios.TCSADRAIN, saved)
        os.close(fd)
    m = re.search(rb"\x1b\[\?1;0;(\d+)S", answer)
    print(m.group(1).decode() if m else "none")


def check_grabbed(grab_path, shot_path, background_hex):
    grab = Image.open(grab_path).convert("RGB")
    shot = Image.open(shot_path).convert("RGB")
    box = picture_box(grab, background_hex)
    width, height = box[2] - box[0], box[3] - box[1]
    if abs(width * 3 - height * 4) > 4:
        raise SystemExit("the picture is %d x %d at (%d, %d), not 4:3" % (width, height, box[0], box[1]))
    back = grab.crop(box).resize(shot.size, Image.NEAREST).load()
    want = shot.load()
    near = sum(1 for y in range(shot.height) for x in range(shot.width)
               if max(abs(a - b) for a, b in zip(back[x, y], want[x, y])) <= 8)
    share = near / (shot.width * shot.height)
    if share < 0.95:
        raise SystemExit("only %.1f%% of the pixels within 8 levels (picture %d x %d at (%d, %d))"
                         % (100 * share, width, height, box[0], box[1]))
    print("picture %d x %d at (%d, %d), %.2f%% of the pixels within 8 levels"
          % (width, height, box[0], box[1], 100 * share))


def main(argv):
    if argv[1] == "grabbed":
        check_grabbed(argv[2], argv[3], argv[4])
        return
    if argv[1] == "grabbed-shape":
        check_shape(argv[2], argv[4])
        return
    if argv[1] == "registers":
        report_registers()
        return
    with open(argv[2], encoding="utf-8") as f:
        capture = f.read()
    if argv[1] == "picture":
        check_picture(capture, argv[3], int(argv[4]), int(argv[5]))
    elif argv[1] == "written":
        written = [(int(spec.split(":", 1)[0]), spec.split(":", 1)[1]) for spec in argv[8:]]
        check_written(capture, argv[3], int(argv[4]), int(argv[5]), int(argv[6]), argv[7], written)
    elif argv[1] == "text":
        check_text(capture, argv[3], argv[4], argv[5:])
    else:
        raise SystemExit(__doc__)


if __name__ == "__main__":
    main(sys.argv)
