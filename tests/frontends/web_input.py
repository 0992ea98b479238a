"""The web page's input in headless Chromium, checked against the native headless viewer:
which keys the page keeps from the browser, touch (swipe, pinch), the mouse (drag, wheel),
the key buttons, lists of several files, and how seldom an idle page wakes.
   python3 web_input.py WEB_DIR VIEWER WORK_DIR SAMPLE_GIF CHROMIUM
Prints one line per check; exits 1 on the first failure."""
import json
import os
import re
import signal
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from web_browser import Browser, BrowserError, serve  # noqa: E402
import web_checks  # noqa: E402
from web_checks import canvas_middle, fail, make_site, page_url, pattern, wait_idle  # noqa: E402

web_dir, viewer, work, sample, chromium = sys.argv[1:6]
site = make_site(web_dir, work, sample)
pattern(1200, 900, 23).save(os.path.join(site, "big.bmp"))   # larger than any screen: it scrolls


def check_same(browser, images, keys, what):
    web_checks.check_same(browser, viewer, work, site, images, keys, what)


def settle(browser, seconds=0.2):
    """Waits until the program has taken every key given and waits for the next."""
    time.sleep(seconds)
    browser.wait_for("viewerPage.state === 'idle' && viewerPage", 30)


def settle_fully(browser, since):
    """Waits until the program has let its wait time out twice after SINCE (the timer
    count before the input): the short wait after a drawing and a whole idle second, so
    that keys given while a view was drawn have all been taken."""
    browser.wait_for("viewerPage.state === 'idle' && viewerPage.timerWakes >= %d" % (since + 2), 30)


def timer_wakes(browser):
    return browser.evaluate("viewerPage.timerWakes")


# Every timer, frame and message callback the page gets, counted from its first script on.
COUNT_WAKES = """
window.pageWakes = 0;
(() => {
  const counted = (callback) => function (...args) { window.pageWakes++; return callback.apply(this, args); };
  const setTimer = window.setTimeout, setRepeat = window.setInterval, frame = window.requestAnimationFrame;
  window.setTimeout = (callback, ...rest) => setTimer(typeof callback === "function" ? counted(callback) : callback, ...rest);
  window.setInterval = (callback, ...rest) => setRepeat(typeof callback === "function" ? counted(callback) : callback, ...rest);
  window.requestAnimationFrame = (callback) => frame(counted(callback));
  const handler = Object.getOwnPropertyDescriptor(MessagePort.prototype, "onmessage");
  Object.defineProperty(MessagePort.prototype, "onmessage", {
    set(callback) { handler.set.call(this, callback && counted(callback)); },
    get() { return handler.get.call(this); },
  });
})();
"""

# Records on the canvas, after the page's own handlers, whether each key press was kept
# from the browser.
RECORD_KEYS = """(() => {
  window.keptKeys = [];
  document.getElementById("screen").addEventListener("keydown", (event) => {
    if (!/^(Shift|Control|Alt|Meta)/.test(event.code)) keptKeys.push(event.defaultPrevented);
  });
})()"""


def cpu_seconds(group):
    """CPU time (user and system) of every process in the process group so far."""
    total = 0
    ticks = os.sysconf("SC_CLK_TCK")
    for pid in os.listdir("/proc"):
        if not pid.isdigit():
            continue
        try:
            with open("/proc/%s/stat" % pid) as stat:
                fields = stat.read().rsplit(")", 1)[1].split()
        except OSError:
            continue
        if int(fields[2]) == group:
            total += (int(fields[11]) + int(fields[12])) / ticks
    return total


signal.signal(signal.SIGTERM, lambda *_: fail("terminated"))
server, base = serve(site)
browser = Browser(chromium, os.path.join(work, "profile-input"), pid_file=os.path.join(work, "browser.pid"))
try:
    browser.page("Page.addScriptToEvaluateOnNewDocument", source=COUNT_WAKES)

    # An idle viewer: the page wakes at most twice a second.
    browser.navigate(page_url(base, "sample.gif"))
    wait_idle(browser)
    time.sleep(1)
    wakes, timeout_wakes = browser.evaluate("[pageWakes, viewerPage.timerWakes]")
    cpu = cpu_seconds(browser.process.pid)
    seconds = 6
    time.sleep(seconds)
    wakes = browser.evaluate("pageWakes") - wakes
    timeout_wakes = browser.evaluate("viewerPage.timerWakes") - timeout_wakes
    cpu = cpu_seconds(browser.process.pid) - cpu
    if wakes > 2 * seconds or browser.evaluate("viewerPage.state") != "idle":
        fail("the idle page woke %d times in %d s" % (wakes, seconds))
    print("ok: idle, the page woke %.1f times a second (%.1f from its wait's timeout); the browser used"
          " %.2f%% of a core" % (wakes / seconds, timeout_wakes / seconds, 100 * cpu / seconds))

    # The mouse: a drag with the left button scrolls by the view steps, following the
    # pointer; the wheel zooms about the pointer.
    browser.navigate(page_url(base, "big.bmp"))
    wait_idle(browser)
    x, y, width, height = canvas_middle(browser)
    screen_width, screen_height = browser.evaluate("[viewerPage.width, viewerPage.height]")
    step_x, step_y = width / screen_width * 25, height / screen_height * 25
    # The wheel zooms about the pointer: over the middle of a screen pixel, which the
    # native run's wheel tokens name.
    at_x, at_y = screen_width * 3 // 10, screen_height * 2 // 5
    wheel_x = x - width / 2 + (at_x + 0.5) * width / screen_width
    wheel_y = y - height / 2 + (at_y + 0.5) * height / screen_height
    up, down = "WheelUp@%d,%d" % (at_x, at_y), "WheelDown@%d,%d" % (at_x, at_y)
    before = timer_wakes(browser)
    browser.wheel(wheel_x, wheel_y, -120)
    settle_fully(browser, before)
    check_same(browser, "big.bmp", up, "a wheel turn away zooms in about the pointer")
    before = timer_wakes(browser)
    browser.wheel(wheel_x, wheel_y, 120)
    browser.wheel(wheel_x, wheel_y, 120)
    settle_fully(browser, before)
    check_same(browser, "big.bmp", " ".join([up, down, down]), "two wheel turns back zoom out twice")
    before = timer_wakes(browser)
    browser.drag([(x, y), (x - step_x, y), (x - 2.5 * step_x, y - 1.5 * step_y)])
    settle_fully(browser, before)
    check_same(browser, "big.bmp", " ".join([up, down, down, "Right Right Down"]),
               "a drag left and up by 2.5 and 1.5 steps")

    # Touch, on a phone-like page: a swipe scrolls, a pinch zooms, the key buttons show.
    browser.page("Emulation.setTouchEmulationEnabled", enabled=True, maxTouchPoints=5)
    browser.navigate(page_url(base, "big.bmp"))
    wait_idle(browser)
    if not browser.evaluate("getComputedStyle(document.getElementById('keyrow')).display !== 'none'"):
        fail("no key buttons on a touch screen")
    x, y, width, height = canvas_middle(browser)
    step_x, step_y = width / screen_width * 25, height / screen_height * 25
    before = timer_wakes(browser)
    browser.touch([[(x, y)], [(x + step_x, y)], [(x + 3.2 * step_x, y + 2.1 * step_y)]])
    settle_fully(browser, before)
    check_same(browser, "big.bmp", "Left Left Left Up Up", "a swipe right and down by 3.2 and 2.1 steps")
    before = timer_wakes(browser)
    browser.touch([[(x - 40, y), (x + 40, y)], [(x - 50, y), (x + 50, y)], [(x - 60, y), (x + 60, y)]])
    settle_fully(browser, before)
    check_same(browser, "big.bmp", "Left Left Left Up Up +", "fingers spread 1.5 times zoom in a step")
    before = timer_wakes(browser)
    browser.touch([[(x - 100, y), (x + 100, y)], [(x - 60, y), (x + 60, y)], [(x - 30, y), (x + 30, y)]])
    settle_fully(browser, before)
    check_same(browser, "big.bmp", "Left Left Left Up Up + - - -",
               "fingers closed to 0.3 of their distance zoom out three steps")
    for key in ("]", "i", "Home", "h"):
        before = timer_wakes(browser)
        browser.evaluate("document.querySelector('#keyrow [data-key=\"%s\"]').click()" % key)
        settle_fully(browser, before)
    before = timer_wakes(browser)
    browser.evaluate("const mode = document.getElementById('mode'); mode.value = 'F6';"
                     " mode.dispatchEvent(new Event('change'))")
    settle_fully(browser, before)
    check_same(browser, "big.bmp", "Left Left Left Up Up + - - - ] i Home h F6", "the key buttons")
    if browser.evaluate("[...document.querySelectorAll('#keyrow .list')].some((button) => !button.hidden)"):
        fail("Space and Backspace buttons for a single image")
    browser.page("Emulation.setTouchEmulationEnabled", enabled=False)
    # Several files: the address's list, and files dropped together, browsed with Space
    # and Backspace (a file that cannot be shown is passed over); the page shows the
    # title with the place, and Space and Backspace buttons.
    files = ["sample.gif", "pattern.bmp", "notes.gif", "pattern.pcx"]
    browser.navigate(page_url(base, ",".join(files)))
    wait_idle(browser)
    keys = []
    for key, title in (("Space", "pattern.bmp"), ("Space", "pattern.pcx"), ("Backspace", "pattern.bmp")):
        browser.key(key)
        keys.append(key)
        settle(browser)
        check_same(browser, files, " ".join(keys), "the address's list after %s" % " ".join(keys))
        shown = browser.evaluate("document.getElementById('shown').textContent")
        if not re.match(re.escape(title) + r" \([0-9]+ of [0-9]+\)", shown):
            fail("after %s the page shows %r, not %s and its place" % (" ".join(keys), shown, title))
    if not browser.evaluate("[...document.querySelectorAll('#keyrow .list')].every((button) => !button.hidden)"):
        fail("no Space and Backspace buttons for a list")
    print("ok: the page shows the image's name and place: %s" % shown)
    runs = browser.evaluate("viewerPage.runs")
    browser.evaluate("""Promise.all(["pattern.pcx", "sample.gif"].map((name) => fetch(name).then((r) => r.blob())
      .then((blob) => new File([blob], name)))).then((chosen) => {
        const dropped = new DataTransfer();
        for (const file of chosen) dropped.items.add(file);
        document.getElementById("stage").dispatchEvent(new DragEvent("drop", {dataTransfer: dropped, bubbles: true, cancelable: true}));
      })""")
    # They go to the running program, which shows their first.
    browser.wait_for("document.getElementById('shown').textContent === 'pattern.pcx (1 of 2) - viewer'", 30)
    if browser.evaluate("viewerPage.runs") != runs:
        fail("files dropped on a running list started a new run")
    settle(browser)
    before = timer_wakes(browser)
    browser.evaluate("document.querySelector('#keyrow [data-key=\"Space\"]').click()")
    settle_fully(browser, before)
    check_same(browser, ["pattern.pcx", "sample.gif"], "Space", "two dropped files, the next one by its button")

    # Keys the page keeps from the browser: the viewer's own, with the modifiers it reads.
    # The browser's shortcuts reach neither the viewer nor stay from the browser. They come
    # last, as the browser's own doings (its menus, its page zoom) may stay after them.
    browser.navigate(page_url(base, "sample.gif"))
    wait_idle(browser)
    browser.evaluate(RECORD_KEYS)
    table = [
        ("+", 1), ("-", 1), ("]", 1), ("h", 1), ("Up", 1), ("PgDn", 1), ("Tab", 1), ("Shift+Tab", 1),
        ("Del", 1), ("Home", 1), ("F5", 1), ("F4", 1), ("F7", 1), ("Space", 1), ("Backspace", 1),
        ("Ctrl+r", 1), ("Ctrl+g", 1), ("Ctrl+b", 1), ("Alt+r", 1), ("Alt+g", 1), ("Alt+b", 1), ("Alt+p", 1),
        ("Ctrl+Left", 1), ("Ctrl+Right", 1), ("p", 1), ("/", 1), ("Ctrl+Home", 1), ("Ctrl+End", 1), ("F9", 1),
        ("Ctrl+l", 0), ("Ctrl+f", 0), ("Ctrl+p", 0), ("Ctrl+=", 0), ("Ctrl+-", 0), ("Ctrl+0", 0),
        ("Ctrl+1", 0), ("Ctrl+9", 0), ("Alt+d", 0), ("Alt+f", 0), ("F12", 0),
    ]
    for key, _ in table:
        browser.key(key)
        settle(browser)
    kept = browser.evaluate("keptKeys")
    wrong = ["%s %s" % (key, "let through" if want else "kept") for (key, want), got in zip(table, kept)
             if bool(got) != bool(want)]
    if len(kept) != len(table) or wrong:
        fail("keys kept from the browser: %s (%d of %d seen)" % (", ".join(wrong), len(kept), len(table)))
    check_same(browser, "sample.gif", " ".join(key for key, want in table if want),
               "the viewer's keys kept from the browser, its shortcuts left to it (%d keys)" % len(table))
    # Alt+Left is the browser's: it goes back to the page before.
    browser.key("Alt+Left")
    browser.wait_for("location.href !== %s" % json.dumps(browser.url), 10)
    print("ok: Alt+Left goes back, as the browser does")

except BrowserError as error:
    fail("%s; browser console: %s" % (error, browser.console[-5:]))
finally:
    browser.close()
    server.shutdown()
print("PASS")
