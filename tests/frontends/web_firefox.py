"""The viewer's web page in headless Firefox (WebDriver BiDi), checked against the native
headless viewer: the picture as Firefox shows it, sharp at several window sizes and
device-pixel ratios; keys and the wheel through input actions; ESC's exit status; a list
of files stepped through with Space and its caption.
   python3 web_firefox.py WEB_DIR VIEWER WORK_DIR SAMPLE_GIF FIREFOX
Prints one line per check; exits 1 on the first failure."""
import os
import signal
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from web_bidi import BrowserError, Firefox  # noqa: E402
from web_browser import serve  # noqa: E402
import web_checks  # noqa: E402
from web_checks import (canvas_middle, fail, make_site, native_screenshot,  # noqa: E402
                        page_screen, page_url, wait_idle, wait_state)

web_dir, viewer, work, sample, firefox = sys.argv[1:6]
site = make_site(web_dir, work, sample)


def native(images, keys):
    images = [images] if isinstance(images, str) else images
    return native_screenshot(viewer, work, [os.path.join(site, image) for image in images], keys, {})


def failed(browser, what):
    browser.screenshot(os.path.join(work, "failed-page.png"))
    fail(what)


def check_same(browser, images, keys, what):
    return web_checks.check_same(browser, viewer, work, site, images, keys, what)


def check_shown(browser, want, what):
    """The canvas as Firefox shows it, cut from a screenshot at the device's pixels: each of
    its pixels one of the screen's colours, one to one with the canvas's own pixels, and at
    the middle of each screen pixel's place the native viewer's pixel (or, on a picture
    smaller than the screen, each pixel the native one under its middle)."""
    _, screen = page_screen(browser, details=True)
    ratio = screen["ratio"]
    box = (round(screen["left"] * ratio), round(screen["top"] * ratio),
           round((screen["left"] + screen["cssWidth"]) * ratio), round((screen["top"] + screen["cssHeight"]) * ratio))
    shot = browser.screenshot_image()
    picture = shot.crop(box)
    if picture.size != (screen["canvasWidth"], screen["canvasHeight"]):
        failed(browser, "%s: the canvas of %dx%d pixels is shown on %dx%d" % (
            what, screen["canvasWidth"], screen["canvasHeight"], picture.size[0], picture.size[1]))
    colours = set(screen["colours"])
    data = picture.tobytes()
    foreign = sum(1 for i in range(0, len(data), 3)
                  if (data[i] << 16 | data[i + 1] << 8 | data[i + 2]) not in colours)
    width, height = want.size
    shown_width, shown_height = picture.size
    misplaced = 0
    if shown_width >= width and shown_height >= height:
        for y in range(height):
            row = int((y + 0.5) * shown_height / height)
            for x in range(width):
                if picture.getpixel((int((x + 0.5) * shown_width / width), row)) != want.getpixel((x, y)):
                    misplaced += 1
    else:
        # Smaller than the screen: each pixel shown is the screen pixel under its middle.
        for y in range(shown_height):
            row = int((y + 0.5) * height / shown_height)
            for x in range(shown_width):
                if picture.getpixel((x, y)) != want.getpixel((int((x + 0.5) * width / shown_width), row)):
                    misplaced += 1
    if foreign or misplaced:
        failed(browser, "%s: %d of %d pixels shown (%.2f%%) are not screen colours, %d pixels not"
               " the native ones" % (what, foreign, len(data) // 3, 100.0 * foreign / (len(data) // 3), misplaced))
    print("ok: %s: all %dx%d pixels shown are screen colours, each screen pixel the native one" % (
        what, picture.size[0], picture.size[1]))


def settle(browser, since):
    """Waits until the program has let its wait time out twice after SINCE (the timer count
    before the input): the short wait after a drawing and a whole idle second, so that the
    input has been taken and its view drawn."""
    browser.wait_for("viewerPage.state === 'idle' && viewerPage.timerWakes >= %d" % (since + 2), 15)


def press(browser, keys):
    for key in keys.split():
        since = browser.evaluate("viewerPage.timerWakes")
        browser.key(key)
        settle(browser, since)


# A test runner's timeout ends the run through the cleanup below.
signal.signal(signal.SIGTERM, lambda *_: fail("terminated"))
server, base = serve(site)
started = time.time()
browser = Firefox(firefox, os.path.join(work, "profile-firefox"), pid_file=os.path.join(work, "browser.pid"))
print("firefox: %s, WebDriver BiDi up in %.1f s" % (browser.version, time.time() - started))
try:
    # The sample through the address, shown exactly as the native viewer shows it, at two
    # window sizes and at a device-pixel ratio of 1.25, in 320 x 200 (pixels 1.2 times as
    # tall), 640 x 480 (larger than the picture at 800 x 600) and the text screen.
    for width, height, ratio in ((800, 600, 1), (1024, 768, 1), (800, 600, 1.25)):
        browser.resize(width, height, ratio)
        for keys in ("", "F6", "F1"):
            browser.navigate(page_url(base, "sample.gif", keys))
            wait_idle(browser, timeout=20)
            what = "window %dx%d at ratio %g, sample keys %r" % (width, height, ratio, keys)
            if browser.evaluate("window.devicePixelRatio") != ratio:
                fail("%s: the page runs at a device-pixel ratio of %r" % (what, browser.evaluate("devicePixelRatio")))
            want = check_same(browser, "sample.gif", keys, what)
            check_shown(browser, want, what)
    browser.resize(1024, 768)

    # Keys typed through input actions reach the viewer; ESC ends the run with status 1.
    browser.navigate(page_url(base, "sample.gif"))
    wait_idle(browser, timeout=20)
    if browser.evaluate("document.activeElement.id") != "screen":
        fail("the canvas does not have the focus after the start")
    press(browser, "] +")
    check_same(browser, "sample.gif", "] +", "keys ] + typed")
    browser.key("Esc")
    state = wait_state(browser, "ended", timeout=15)
    if state["status"] != 1:
        fail("exit status %r after ESC, want 1" % state["status"])
    if browser.evaluate("document.getElementById('ended').hidden"):
        fail("the end of the run is not shown")
    print("ok: ESC ends with exit status 1")

    # Two files in the address make a list: Space shows the second, and the caption its place.
    files = ["sample.gif", "pattern.bmp"]
    browser.navigate(page_url(base, ",".join(files)))
    wait_idle(browser, timeout=20)
    press(browser, "Space")
    check_same(browser, files, "Space", "the address's list after Space")
    caption = browser.evaluate("document.getElementById('shown').textContent")
    if caption != "pattern.bmp (2 of 2) - viewer":
        fail("the caption after Space is %r" % caption)
    print("ok: the caption reads %r" % caption)

    # The wheel: a turn away zooms in about the pointer, a turn back zooms out again. The
    # pointer is over the middle of a screen pixel, which the native run's tokens name.
    browser.navigate(page_url(base, "sample.gif"))
    wait_idle(browser, timeout=20)
    x, y, width, height = canvas_middle(browser)
    screen_width, screen_height = browser.evaluate("[viewerPage.width, viewerPage.height]")
    at_x, at_y = screen_width * 3 // 10, screen_height * 2 // 5
    x = x - width / 2 + (at_x + 0.5) * width / screen_width
    y = y - height / 2 + (at_y + 0.5) * height / screen_height
    up, down = "WheelUp@%d,%d" % (at_x, at_y), "WheelDown@%d,%d" % (at_x, at_y)
    for delta, keys, what in ((-120, up, "a wheel turn away zooms in about the pointer"),
                              (120, up + " " + down, "a wheel turn back zooms out")):
        since = browser.evaluate("viewerPage.timerWakes")
        browser.wheel(x, y, delta)
        settle(browser, since)
        check_same(browser, "sample.gif", keys, what)
except BrowserError as error:
    fail("%s; browser console: %s" % (error, browser.console[-5:]))
finally:
    browser.close()
    server.shutdown()
print("PASS (%.1f s)" % (time.time() - started))
