"""What the web page tests share: the site with pictures made here, the native headless
viewer's screenshots to compare with, and the page's screen read back from the browser."""
import base64
import json
import os
import shutil
import signal
import subprocess
import sys
import time
import urllib.parse

from PIL import Image

from web_bidi import Firefox
from web_browser import Browser, BrowserError


def fail(text):
    print("FAIL: " + text)
    sys.exit(1)


def pattern(width, height, seed):
    image = Image.new("P", (width, height))
    image.putpalette([v for i in range(256)
                      for v in ((i * 37 + seed) % 256, (i * 91) % 256, (i * 13 + 3 * seed) % 256)])
    image.putdata([((x // 8) * 7 + (y // 6) * 3 + (x * y) // 97 + seed) % 256
                   for y in range(height) for x in range(width)])
    return image


def make_site(web_dir, work, sample):
    """The web folder with the test pictures beside it; returns its path."""
    site = os.path.join(work, "site")
    shutil.copytree(web_dir, site)
    pattern(400, 300, 5).save(os.path.join(site, "pattern.bmp"))
    pattern(320, 200, 11).save(os.path.join(site, "pattern.pcx"))
    pattern(640, 480, 17).save(os.path.join(site, "large.bmp"))
    shutil.copy(sample, os.path.join(site, "sample.gif"))
    with open(os.path.join(site, "notes.gif"), "wb") as out:
        out.write(b"These are notes, not a picture.\n" * 20)
    return site


def native_screenshot(viewer, work, paths, keys, settings):
    """The native viewer's headless screenshot after KEYS, on the image PATHS."""
    shot = os.path.join(work, "native.png")
    if os.path.exists(shot):
        os.remove(shot)
    env = dict(os.environ, DOSPC_DISPLAY="headless", DOSPC_KEYS=(keys + " shot:" + shot).strip())
    for name, value in settings.items():   # the address's names for the settings
        env[{"adapter": "DOSPC_ADAPTER", "memory": "DOSPC_MEMORY_KB"}[name]] = value
    subprocess.run([viewer] + list(paths), env=env, cwd=work, timeout=60,
                   stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    if not os.path.exists(shot):
        fail("no native screenshot for %s with %r" % (paths, keys))
    with Image.open(shot) as picture:
        return picture.convert("RGB")


# The emulated screen as the page holds it, and the canvas it is shown on: every canvas
# pixel must be one of the screen's colours, and the canvas pixel at the middle of each
# screen pixel's place must be that pixel.
READ_SCREEN = """(() => {
  const width = screenCanvas.width, height = screenCanvas.height;
  if (!viewerPage.width || width !== viewerPage.width || height !== viewerPage.height) return {error: `screen ${width}x${height}`};
  const screen = screenCanvas.getContext("2d").getImageData(0, 0, width, height).data;
  const shown = context.getImageData(0, 0, canvas.width, canvas.height).data;
  const colours = new Set();
  for (let i = 0; i < screen.length; i += 4) colours.add(screen[i] << 16 | screen[i + 1] << 8 | screen[i + 2]);
  let foreign = 0, misplaced = 0;
  for (let i = 0; i < shown.length; i += 4) if (!colours.has(shown[i] << 16 | shown[i + 1] << 8 | shown[i + 2])) foreign++;
  const enlarged = canvas.width >= width && canvas.height >= height;
  for (let y = 0; enlarged && y < height; y++) {
    const row = Math.floor((y + 0.5) * canvas.height / height);
    for (let x = 0; x < width; x++) {
      const at = (row * canvas.width + Math.floor((x + 0.5) * canvas.width / width)) * 4, k = (y * width + x) * 4;
      if (shown[at] !== screen[k] || shown[at + 1] !== screen[k + 1] || shown[at + 2] !== screen[k + 2]) misplaced++;
    }
  }
  const rgb = new Uint8Array(width * height * 3);
  for (let i = 0, k = 0; i < screen.length; i += 4) { rgb[k++] = screen[i]; rgb[k++] = screen[i + 1]; rgb[k++] = screen[i + 2]; }
  let text = "";
  for (let i = 0; i < rgb.length; i += 32768) text += String.fromCharCode.apply(null, rgb.subarray(i, i + 32768));
  const place = canvas.getBoundingClientRect();
  return {width, height, foreign, misplaced, canvasWidth: canvas.width, canvasHeight: canvas.height,
          left: place.left, top: place.top, cssWidth: place.width, cssHeight: place.height,
          ratio: window.devicePixelRatio || 1, shape: place.width / place.height, rgb: btoa(text),
          colours: [...colours]};
})()"""


def page_screen(browser, details=False):
    screen = browser.evaluate(READ_SCREEN)
    if "error" in screen:
        fail(screen["error"])
    if screen["foreign"]:
        fail("%d canvas pixels are not screen colours" % screen["foreign"])
    if screen["misplaced"]:
        fail("%d screen pixels are not at their place on the canvas" % screen["misplaced"])
    if abs(screen["shape"] - 4 / 3) > 0.01:
        fail("the canvas is shown at %.3f, not 4:3" % screen["shape"])
    image = Image.frombytes("RGB", (screen["width"], screen["height"]), base64.b64decode(screen["rgb"]))
    return (image, screen) if details else image


def differences(a, b):
    if a.size != b.size:
        return "size %dx%d, want %dx%d" % (a.size + b.size)
    pa, pb = a.tobytes(), b.tobytes()
    wrong = [i // 3 for i in range(0, len(pa), 3) if pa[i:i + 3] != pb[i:i + 3]]
    if not wrong:
        return None
    x, y = wrong[0] % a.size[0], wrong[0] // a.size[0]
    return "%d pixels differ, first at (%d, %d): %s, want %s" % (
        len(wrong), x, y, a.getpixel((x, y)), b.getpixel((x, y)))


def page_url(base, image, keys="", settings=None):
    """The page's address for IMAGE (several names joined by commas, which stay commas: a
    comma written %2C is part of a name) with the key script and the settings."""
    query = {"file": image}
    if keys:
        query["keys"] = keys
    query.update(settings or {})
    quote = lambda text, *_: urllib.parse.quote(text, safe="/," if text == image else "/")
    return base + "index.html?" + urllib.parse.urlencode(query, quote_via=quote)


def wait_state(browser, state, runs=1, timeout=60):
    return browser.wait_for("location.href === %s && window.viewerPage && viewerPage.runs === %d &&"
                            " viewerPage.state === %s && viewerPage" % (
                                json.dumps(browser.url), runs, json.dumps(state)), timeout)


def wait_idle(browser, runs=1, timeout=60):
    return wait_state(browser, "idle", runs, timeout)


def canvas_middle(browser):
    return browser.evaluate("(() => { const r = document.getElementById('screen').getBoundingClientRect();"
                            " return [r.x + r.width / 2, r.y + r.height / 2, r.width, r.height]; })()")


def check_same(browser, viewer, work, site, images, keys, what, settings=None):
    """Fails unless the page shows what the native viewer shows for IMAGES (names in SITE)
    after KEYS; the page, its screen and the wanted one are kept in WORK on a failure.
    Returns the wanted screen."""
    images = [images] if isinstance(images, str) else images
    want = native_screenshot(viewer, work, [os.path.join(site, image) for image in images], keys,
                             settings or {})
    shown = page_screen(browser)
    problem = differences(shown, want)
    if problem:
        browser.screenshot(os.path.join(work, "failed-page.png"))
        shown.save(os.path.join(work, "failed-screen.png"))
        want.save(os.path.join(work, "failed-want.png"))
        fail("%s: %s" % (what, problem))
    print("ok: %s (%dx%d)" % (what, want.size[0], want.size[1]))
    return want


def run_checks(kind, program, work, server, name, checks, touch=False):
    """Opens the browser (Chromium, or Firefox when KIND is "firefox") with a profile named
    NAME in WORK and runs CHECKS, each given the browser; on a browser error the page is
    kept in WORK. Ends the browser and SERVER, and prints PASS with the time taken. TOUCH
    makes Firefox take its screen for a touch screen (Chromium emulates one page by page)."""
    signal.signal(signal.SIGTERM, lambda *_: fail("terminated"))
    started = time.time()
    profile = os.path.join(work, "profile-" + name)
    pid_file = os.path.join(work, "browser.pid")
    browser = (Firefox(program, profile, pid_file=pid_file, touch=touch) if kind == "firefox"
               else Browser(program, profile, width=1024, height=768, pid_file=pid_file))
    try:
        for check in checks:
            check(browser)
    except BrowserError as error:
        browser.screenshot(os.path.join(work, "failed-page.png"))
        fail("%s; browser console: %s" % (error, browser.console[-5:]))
    finally:
        browser.close()
        server.shutdown()
    print("PASS %s (%.1f s)" % (kind, time.time() - started))
