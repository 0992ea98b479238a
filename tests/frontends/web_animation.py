"""An animated GIF on the web page, in headless Chromium or Firefox ESR: its frames change on
the page over time, each one shown exactly as the native headless viewer shows that frame
at its time; A pauses it (the picture then holds) and A again lets it go on. The frames
bring more than 256 colours, as does a true-colour BMP shown beside them: the colours
chosen for them on the page are the native viewer's. The status line and the thumbnail
index over a true-colour BMP and paletted pictures are the native viewer's too.
   python3 web_animation.py WEB_DIR VIEWER WORK_DIR SAMPLE_GIF BROWSER chromium|firefox
Prints one line per check; exits 1 on the first failure."""
import os
import sys
import time

from PIL import Image

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from web_browser import serve  # noqa: E402
from web_checks import (check_same, differences, fail, make_site, native_screenshot, page_screen, page_url,  # noqa: E402
                        pattern, run_checks, wait_idle)

web_dir, viewer, work, sample, program, kind = sys.argv[1:7]
site = make_site(web_dir, work, sample)

# Four whole-screen frames, each unlike the others, 300 ms each, played for ever.
FRAME_MS = 300
frames = [pattern(320, 200, seed) for seed in (3, 40, 77, 120)]
frames[0].save(os.path.join(site, "anim.gif"), save_all=True, append_images=frames[1:],
               duration=FRAME_MS, loop=0, optimize=False)
true_colour = Image.new("RGB", (320, 200))
true_colour.putdata([((x * 5) % 256, (y * 7 + x) % 256, (x * y) % 256) for y in range(200) for x in range(320)])
true_colour.save(os.path.join(site, "true.bmp"))


def expect(condition, what):
    if not condition:
        fail(what)
    print("ok: " + what)


def sample_screens(browser, seconds):
    """The distinct screens the page shows over SECONDS, as bytes, in the order first seen."""
    seen = []
    end = time.time() + seconds
    while time.time() < end:
        shown = page_screen(browser).tobytes()
        if shown not in seen:
            seen.append(shown)
        time.sleep(0.05)
    return seen


def frames_change(browser):
    # Each frame as the native viewer shows it, in the middle of its time.
    want = [native_screenshot(viewer, work, [os.path.join(site, "anim.gif")],
                              "wait:%d" % (FRAME_MS * n + FRAME_MS // 2), {}).tobytes() for n in range(4)]
    expect(len(set(want)) == 4, "the native viewer shows four different frames")
    browser.navigate(page_url(base, "anim.gif"))
    wait_idle(browser, timeout=30)
    seen = sample_screens(browser, 4 * FRAME_MS * 2 / 1000)
    # A screen caught while the next frame is being drawn over the last (a busy machine
    # gives the page its turn in the middle) is the two frames' rows, each whole: the
    # drawn rows of the next one and the rest of the one before. Anything else is wrong.
    row_bytes = len(want[0]) // 200

    def frame_rows(shown):
        return [[n for n in range(4) if want[n][y * row_bytes:(y + 1) * row_bytes] == shown[y * row_bytes:(y + 1) * row_bytes]]
                for y in range(200)]

    def torn(shown):
        rows = frame_rows(shown)
        return any(all(a in r or (a + 1) % 4 in r for r in rows) for a in range(4))
    strange = [shown for shown in seen if shown not in want and not torn(shown)]
    expect(not strange, "every screen the page shows is one of the frames, or one being drawn over the last"
           " (%d of %d are not)" % (len(strange), len(seen)))
    seen = [shown for shown in seen if shown in want]
    expect(all(frame in seen for frame in want), "the page shows all four frames in turn (%d seen)"
           % len([frame for frame in want if frame in seen]))
    # The order is the file's: from each frame the next one seen is the one after it.
    order = [want.index(shown) for shown in seen]
    expect(all((b - a) % 4 == 1 for a, b in zip(order, order[1:])), "the frames come in order: %s" % order)
    return want


def true_colour_chosen_alike(browser):
    browser.navigate(page_url(base, "true.bmp"))
    wait_idle(browser, timeout=30)
    check_same(browser, viewer, work, site, "true.bmp", "", "a true-colour BMP's chosen colours")


def index_and_status_line(browser):
    images = ["true.bmp", "pattern.bmp", "sample.gif"]
    for keys in ("S", "Enter", "Enter Right S", "Enter Right Enter"):
        want = native_screenshot(viewer, work, [os.path.join(site, image) for image in images], keys + " wait:2000", {})
        browser.navigate(page_url(base, ",".join(images), keys=keys))
        wait_idle(browser, timeout=30)
        # The index's thumbnails come one by one while the program is idle.
        end = time.time() + 20
        while page_screen(browser).tobytes() != want.tobytes() and time.time() < end:
            time.sleep(0.1)
        problem = differences(page_screen(browser), want)
        expect(problem is None, "%s: the page shows what the native viewer shows (%s)" % (keys, problem or "same"))


def pause_and_resume(browser, want):
    browser.key("a")
    time.sleep(0.3)
    held = sample_screens(browser, 3 * FRAME_MS / 1000)
    expect(len(held) == 1 and held[0] in want, "A pauses: the page holds one frame (%d seen)" % len(held))
    browser.key("a")
    went_on = sample_screens(browser, 3 * FRAME_MS / 1000)
    expect(len(went_on) >= 2, "A again: the frames go on (%d seen)" % len(went_on))


server, base = serve(site)
run_checks(kind, program, work, server, "animation",
           [lambda browser: pause_and_resume(browser, frames_change(browser)), true_colour_chosen_alike,
            index_and_status_line])
