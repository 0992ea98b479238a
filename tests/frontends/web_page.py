"""The viewer's web page in headless Chromium, checked against the native headless viewer:
views, sharp scaling at several window sizes and device-pixel ratios, runs and their ends,
key scripts in the address, file names, lists of files and the page's messages.
   python3 web_page.py WEB_DIR VIEWER WORK_DIR SAMPLE_GIF CHROMIUM
Prints one line per check; exits 1 on the first failure."""
import base64
import io
import json
import os
import shutil
import signal
import subprocess
import sys
import time

from PIL import Image

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from web_browser import Browser, BrowserError, serve  # noqa: E402
import web_checks  # noqa: E402
from web_checks import (canvas_middle, differences, fail, make_site, native_screenshot,  # noqa: E402
                        page_screen, page_url, wait_idle, wait_state)

web_dir, viewer, work, sample, chromium = sys.argv[1:6]
site = make_site(web_dir, work, sample)


def native(images, keys, settings):
    if isinstance(images, str):
        images = [images]
    return native_screenshot(viewer, work, [os.path.join(site, image) for image in images], keys, settings)


def check_same(browser, images, keys, settings, what):
    return web_checks.check_same(browser, viewer, work, site, images, keys, what, settings)


def shown_pixels(browser):
    """The canvas as the browser shows it, read from a screenshot at the device's pixels:
    how many of its pixels are not screen colours, and the picture's size there."""
    _, screen = page_screen(browser, details=True)
    shot = browser.screenshot_image()
    ratio = screen["ratio"]
    box = (round(screen["left"] * ratio), round(screen["top"] * ratio),
           round((screen["left"] + screen["cssWidth"]) * ratio), round((screen["top"] + screen["cssHeight"]) * ratio))
    picture = shot.crop(box)
    colours = set(screen["colours"])
    data = picture.tobytes()
    foreign = sum(1 for i in range(0, len(data), 3)
                  if (data[i] << 16 | data[i + 1] << 8 | data[i + 2]) not in colours)
    return foreign, picture.size, screen


# A test runner's timeout ends the run through the cleanup below.
signal.signal(signal.SIGTERM, lambda *_: fail("terminated"))
server, base = serve(site)
browser = Browser(chromium, os.path.join(work, "profile"), pid_file=os.path.join(work, "browser.pid"))
try:
    # Scripted views: the page's screen against the native screenshot of the same keys,
    # and the canvas showing exactly that screen.
    cases = [
        ("sample.gif", "", {}),
        ("sample.gif", "+", {}),
        ("sample.gif", "]", {}),
        ("sample.gif", "+ Right ]", {}),
        ("sample.gif", "F6", {}),
        ("sample.gif", "+ Right Down Home", {}),
        ("sample.gif", "", {"adapter": "ega"}),
        ("sample.gif", "F6", {"adapter": "svga"}),   # the Super VGA of the adapter list
        ("pattern.bmp", "", {}),
        ("pattern.bmp", "] h", {}),
        ("pattern.pcx", "", {}),
        ("pattern.pcx", "F4 +", {}),
        ("large.bmp", "PgDn Right", {"memory": "128"}),   # rows in the work file, checked below
    ]
    for image, keys, settings in cases:
        started = time.time()
        browser.navigate(page_url(base, image, keys, settings))
        state = wait_idle(browser)
        check_same(browser, image, keys, settings, "%s keys %r %s in %.2f s" % (
            image, keys, settings or "", time.time() - started))
        if image == "sample.gif" and not keys and not settings:
            print("from page load: first frame %d ms, first complete picture %d ms" % (
                state["firstFrameMs"], state["firstPictureMs"]))
        if settings.get("memory"):
            files = browser.evaluate("run.module.FS.readdir('/tmp').filter((name) => !name.startsWith('.'))")
            if not files:
                fail("no work file in the in-memory file system's /tmp")

    # Sharp at every size: each pixel shown on the page is one of the screen's colours, in
    # 320 x 200 (pixels 1.2 times as tall), 640 x 480 and the text screen.
    sizes = [(800, 600), (1024, 768)]
    for width, height in sizes:
        browser.resize(width, height)
        for keys in ("", "F6", "F1"):
            browser.navigate(page_url(base, "sample.gif", keys, {"w": str(width)}))
            wait_idle(browser)
            foreign, size, screen = shown_pixels(browser)
            if foreign:
                browser.screenshot(os.path.join(work, "failed-page.png"))
                fail("%dx%d keys %r: %d of %d pixels shown are not screen colours" % (
                    width, height, keys, foreign, size[0] * size[1]))
            print("ok: window %dx%d, %dx%d screen keys %r: all %dx%d pixels shown are screen colours" % (
                width, height, screen["width"], screen["height"], keys, size[0], size[1]))
    browser.resize(1024, 860)

    # Key scripts in the address that end in a screenshot or a wait: the page's keys take over.
    for keys, want in (("+ wait:200", "+"), ("] shot:/script.png", "]")):
        browser.navigate(page_url(base, "sample.gif", keys))
        wait_idle(browser)
        time.sleep(0.5)
        if browser.evaluate("viewerPage.state") != "idle":
            fail("the key script %r ended the run" % keys)
        check_same(browser, "sample.gif", want, {}, "the key script %r leaves the viewer to the page's keys" % keys)
    if not browser.evaluate("run.module.FS.analyzePath('/script.png').exists"):
        fail("the script's shot: wrote no file")
    browser.navigate(page_url(base, "sample.gif", "wait:200 Esc"))
    state = wait_state(browser, "ended")
    if state["status"] != 1:
        fail("exit status %r after the key script 'wait:200 Esc', want 1" % state["status"])
    print("ok: the key script 'wait:200 Esc' ends with exit status 1")

    # Keys typed on the focused canvas; then ESC ends the run with status 1.
    browser.navigate(page_url(base, "sample.gif"))
    wait_idle(browser)
    if browser.evaluate("document.activeElement.id") != "screen":
        fail("the canvas does not have the focus after the start")
    # Keys typed on the canvas: the browser's own use of Tab (the next control) and of
    # Ctrl+R (reload) must not happen.
    typed = []
    for keys in ("+ Right ]", "Tab Home", "F6 Ctrl+r"):
        for key in keys.split():
            browser.key(key)
            wait_idle(browser)
        typed.append(keys)
        check_same(browser, "sample.gif", " ".join(typed), {}, "keys typed on the canvas: %s" % " ".join(typed))
    if browser.evaluate("document.activeElement.id") != "screen":
        fail("the canvas lost the focus to a key")
    browser.key("Esc")
    state = browser.wait_for("viewerPage.state === 'ended' && viewerPage", 20)
    if state["status"] != 1:
        fail("exit status %r after ESC, want 1" % state["status"])
    if browser.evaluate("document.getElementById('ended').hidden"):
        fail("the end of the run is not shown")
    print("ok: ESC ends with exit status 1")

    # New runs from the start, on the page's own buttons: the same file on another
    # adapter, then the sample.
    browser.evaluate("document.getElementById('adapter').value = 'cga';"
                     " document.getElementById('rerun').click()")
    wait_idle(browser, runs=2)
    check_same(browser, "sample.gif", "", {"adapter": "cga"}, "the same file run again on a CGA")
    browser.evaluate("document.getElementById('adapter').value = 'vga';"
                     " document.getElementById('sample').click()")
    wait_idle(browser, runs=3)
    check_same(browser, "sample.gif", "", {}, "the sample opened again")
    if browser.evaluate("viewerPage.title") != "sample.gif - viewer" or \
            "sample.gif" not in browser.evaluate("document.getElementById('shown').textContent"):
        fail("the page does not show the program's title: %r" % browser.evaluate("viewerPage.title"))

    # The screen saved as a PNG: the pixels, and the shape of a 320 x 200 pixel.
    saved = browser.evaluate("""(() => {
      const module = run.module;
      putPageText("/screen.png");
      if (!programCall("WebSaveScreen")) return null;
      const bytes = module.FS.readFile("/screen.png");
      let text = "";
      for (let i = 0; i < bytes.length; i += 32768) text += String.fromCharCode.apply(null, bytes.subarray(i, i + 32768));
      return btoa(text);
    })()""")
    if not saved:
        fail("the page could not save the screen")
    png = Image.open(io.BytesIO(base64.b64decode(saved)))
    problem = differences(png.convert("RGB"), native("sample.gif", "", {}))
    if problem:
        fail("saved PNG: " + problem)
    dpi = png.info.get("aspect") or png.info.get("dpi")
    if not dpi or abs(dpi[0] / dpi[1] - 1.2) > 0.001:
        fail("saved PNG has no pHYs aspect of 1.2: %r" % (png.info,))
    print("ok: the saved PNG holds the screen with its pixel aspect")

    # A right click quits as the mouse button does.
    middle = canvas_middle(browser)
    browser.click(middle[0], middle[1], "right")
    state = browser.wait_for("viewerPage.state === 'ended' && viewerPage", 20)
    if state["status"] != 1:
        fail("exit status %r after a right click, want 1" % state["status"])
    print("ok: a right click ends with exit status 1")

    # A file that is no picture: the load message, a key, exit status 100.
    browser.navigate(page_url(base, "notes.gif"))
    wait_idle(browser)
    browser.key("Enter")
    state = browser.wait_for("viewerPage.state === 'ended' && viewerPage", 20)
    if state["status"] != 100 or "Error loading image!!" not in state["output"]:
        fail("after a bad file: status %r, output %r" % (state["status"], state["output"]))
    shown = browser.evaluate("document.getElementById('ended').textContent")
    if "100" not in shown or "Error loading image!!" not in shown:
        fail("the page does not show the status and the message: %r" % shown)
    print("ok: a bad file ends with exit status 100 and the load message")

    # File names: one whose last 60 UTF-16 units begin inside an emoji, one longer than a
    # host file name may be (cut to whole characters, keeping its end), and one made of
    # a family emoji, kept whole.
    emoji_name = "\U0001F600" + "e" * 55 + ".gif"
    shutil.copy(sample, os.path.join(site, emoji_name))
    browser.navigate(page_url(base, emoji_name))
    state = wait_idle(browser)
    if state["title"] != emoji_name + " - viewer":
        fail("the file %r shows as %r" % (emoji_name, state["title"]))
    check_same(browser, "sample.gif", "", {}, "a file whose name has an emoji where a cut fell")
    family = "\U0001F468\u200D\U0001F469\u200D\U0001F467"
    for name, want in (("\u00fc" * 120 + family + "end.gif", family + "end.gif"),
                       (family * 20 + ".gif", None)):
        runs = browser.evaluate("viewerPage.runs")
        browser.evaluate("fetch('sample.gif').then((r) => r.arrayBuffer()).then((b) => "
                         "startRun([{name: %s, bytes: new Uint8Array(b)}], ''))" % json.dumps(name))
        state = wait_idle(browser, runs=runs + 1)
        kept = state["title"][:-len(" - viewer")]
        if len(kept.encode()) > 255 or not name.endswith(kept) or (want and not kept.endswith(want)):
            fail("the name of %d bytes became %r" % (len(name.encode()), kept))
        if want is None and (len(kept) - len(".gif")) % len(family):
            fail("a long name was cut inside a character: %r" % kept)
        check_same(browser, "sample.gif", "", {}, "a name of %d bytes kept as %d bytes of whole characters" % (
            len(name.encode()), len(kept.encode())))

    # The address's settings reach the program as written: one it does not take ends the
    # run, before anything is shown, with the very line the native viewer gives for it.
    for settings, keys, variables in (({"adapter": "vgaa"}, "", {"DOSPC_ADAPTER": "vgaa"}),
                                      ({"memory": "lots"}, "", {"DOSPC_MEMORY_KB": "lots"}),
                                      ({}, "Right Spcae", {"DOSPC_KEYS": "Right Spcae"})):
        browser.navigate(page_url(base, "sample.gif", keys, settings))
        state = wait_state(browser, "ended", timeout=30)
        env = dict(os.environ, DOSPC_DISPLAY="headless", **variables)
        line = subprocess.run([viewer, sample], env=env, capture_output=True, timeout=60).stderr.decode().strip()
        text = browser.evaluate("document.getElementById('message').textContent")
        if not line.startswith("viewer: DOSPC_") or text != line or state["status"] != 1 or state["output"] != line:
            fail("the address's %r: the page says %r (status %r), the viewer %r" % (variables, text, state["status"], line))
        print("ok: the address's %r is refused as the viewer refuses it: %s" % (variables, line))
    # The page's own messages: a file the server does not have, and the page opened as a file.
    browser.navigate(page_url(base, "missing.gif"))
    state = wait_state(browser, "failed", runs=0, timeout=20)
    text = browser.evaluate("document.getElementById('message').textContent")
    if base + "missing.gif" not in text or "404" not in text:
        fail("a file the server does not have: %r" % text)
    print("ok: a missing file is named with the server's answer: %s" % text)
    browser.navigate(page_url(base, "http://127.0.0.1:9/sample.gif"))
    state = wait_state(browser, "failed", runs=0, timeout=20)
    text = browser.evaluate("document.getElementById('message').textContent")
    if "127.0.0.1:9/sample.gif" not in text or "Access-Control-Allow-Origin" not in text:
        fail("a server that does not answer: %r" % text)
    print("ok: an address that does not answer is named, with what its server must allow")
    browser.navigate("file://" + os.path.join(site, "index.html"))
    browser.wait_for("window.viewerPage && viewerPage.state === 'failed'", 20)
    text = browser.evaluate("document.getElementById('message').textContent")
    if "web server" not in text or "http.server" not in text:
        fail("the page opened as a file does not say it needs a server: %r" % text)
    print("ok: the page opened from file:// says it needs a web server")
except BrowserError as error:
    fail("%s; browser console: %s" % (error, browser.console[-5:]))
finally:
    browser.close()

# Sharp at device-pixel ratios of 1.25 and 2, with the browser at that scale as a monitor's
# scaling sets it.
for scale in (1.25, 2):
    browser = Browser(chromium, os.path.join(work, "profile-%g" % scale), width=800, height=600, scale=scale,
                      pid_file=os.path.join(work, "browser.pid"))
    try:
        for keys in ("", "F6", "F1"):
            browser.navigate(page_url(base, "sample.gif", keys))
            wait_idle(browser)
            foreign, size, screen = shown_pixels(browser)
            if screen["ratio"] != scale:
                fail("the page runs at a device-pixel ratio of %r, not %r" % (screen["ratio"], scale))
            if foreign:
                browser.screenshot(os.path.join(work, "failed-page.png"))
                fail("ratio %g keys %r: %d of %d pixels shown are not screen colours" % (
                    scale, keys, foreign, size[0] * size[1]))
            print("ok: device-pixel ratio %g, %dx%d screen keys %r: all %dx%d pixels shown are screen colours" % (
                scale, screen["width"], screen["height"], keys, size[0], size[1]))
    except BrowserError as error:
        fail("%s; browser console: %s" % (error, browser.console[-5:]))
    finally:
        browser.close()
server.shutdown()
print("PASS")
