"""The viewer's web page in headless Chromium, checked against the native headless viewer.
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
import urllib.parse

from PIL import Image

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from web_browser import Browser, BrowserError, serve  # noqa: E402

web_dir, viewer, work, sample, chromium = sys.argv[1:6]
site = os.path.join(work, "site")
shutil.copytree(web_dir, site)


def fail(text):
    print("FAIL: " + text)
    sys.exit(1)


# --- Pictures, made here -------------------------------------------------------------------

def pattern(width, height, seed):
    image = Image.new("P", (width, height))
    image.putpalette([v for i in range(256)
                      for v in ((i * 37 + seed) % 256, (i * 91) % 256, (i * 13 + 3 * seed) % 256)])
    image.putdata([((x // 8) * 7 + (y // 6) * 3 + (x * y) // 97 + seed) % 256
                   for y in range(height) for x in range(width)])
    return image


pattern(400, 300, 5).save(os.path.join(site, "pattern.bmp"))
pattern(320, 200, 11).save(os.path.join(site, "pattern.pcx"))
pattern(640, 480, 17).save(os.path.join(site, "large.bmp"))
shutil.copy(sample, os.path.join(site, "sample.gif"))
with open(os.path.join(site, "notes.gif"), "wb") as out:
    out.write(b"These are notes, not a picture.\n" * 20)


def native_screenshot(image, keys, settings):
    """The native viewer's headless screenshot after KEYS."""
    shot = os.path.join(work, "native.png")
    if os.path.exists(shot):
        os.remove(shot)
    env = dict(os.environ, DOSPC_DISPLAY="headless", DOSPC_KEYS=(keys + " shot:" + shot).strip())
    for name, value in settings.items():
        env["DOSPC_" + name.upper()] = value
    subprocess.run([viewer, os.path.join(site, image)], env=env, cwd=work, timeout=60,
                   stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    if not os.path.exists(shot):
        fail("no native screenshot for %s with %r" % (image, keys))
    with Image.open(shot) as picture:
        return picture.convert("RGB")


# The canvas holds the screen enlarged by whole factors: each block must be one colour,
# and the block colours are the emulated screen.
READ_SCREEN = """(() => {
  const canvas = document.getElementById("screen");
  const width = viewerPage.width, height = viewerPage.height;
  const fx = canvas.width / width, fy = canvas.height / height;
  if (!width || fx !== Math.floor(fx) || fy !== Math.floor(fy)) return {error: `canvas ${canvas.width}x${canvas.height} for ${width}x${height}`};
  const data = canvas.getContext("2d").getImageData(0, 0, canvas.width, canvas.height).data;
  const rgb = new Uint8Array(width * height * 3);
  let uneven = 0;
  for (let y = 0; y < height; y++) {
    for (let x = 0; x < width; x++) {
      const at = ((y * fy) * canvas.width + x * fx) * 4;
      const k = (y * width + x) * 3;
      rgb[k] = data[at]; rgb[k + 1] = data[at + 1]; rgb[k + 2] = data[at + 2];
      const far = (((y + 1) * fy - 1) * canvas.width + (x + 1) * fx - 1) * 4;
      if (data[far] !== data[at] || data[far + 1] !== data[at + 1] || data[far + 2] !== data[at + 2]) uneven++;
    }
  }
  let text = "";
  for (let i = 0; i < rgb.length; i += 32768) text += String.fromCharCode.apply(null, rgb.subarray(i, i + 32768));
  const shown = canvas.getBoundingClientRect();
  return {width, height, fx, fy, uneven, shape: shown.width / shown.height, rgb: btoa(text)};
})()"""


def page_screen(browser):
    screen = browser.evaluate(READ_SCREEN)
    if "error" in screen:
        fail(screen["error"])
    if screen["uneven"]:
        fail("%d blocks of the canvas are not one colour" % screen["uneven"])
    if abs(screen["shape"] - 4 / 3) > 0.01:
        fail("the canvas is shown at %.3f, not 4:3" % screen["shape"])
    return Image.frombytes("RGB", (screen["width"], screen["height"]), base64.b64decode(screen["rgb"]))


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


def page_url(image, keys="", settings=None):
    query = {"file": image}
    if keys:
        query["keys"] = keys
    query.update(settings or {})
    return base + "index.html?" + urllib.parse.urlencode(query, quote_via=urllib.parse.quote)


def wait_idle(browser, runs=1, timeout=60):
    return browser.wait_for("location.href === %s && window.viewerPage && viewerPage.runs === %d &&"
                            " viewerPage.state === 'idle' && viewerPage" % (json.dumps(browser.url), runs), timeout)


def check_same(browser, image, keys, settings, what):
    want = native_screenshot(image, keys, settings)
    problem = differences(page_screen(browser), want)
    if problem:
        browser.screenshot(os.path.join(work, "failed-page.png"))
        fail("%s: %s" % (what, problem))
    print("ok: %s (%dx%d)" % (what, want.size[0], want.size[1]))


# A test runner's timeout ends the run through the cleanup below.
signal.signal(signal.SIGTERM, lambda *_: fail("terminated"))
server, base = serve(site)
browser = Browser(chromium, os.path.join(work, "profile"), pid_file=os.path.join(work, "browser.pid"))
try:
    # Scripted views: the page's canvas against the native screenshot of the same keys.
    cases = [
        ("sample.gif", "", {}),
        ("sample.gif", "+", {}),
        ("sample.gif", "]", {}),
        ("sample.gif", "+ Right ]", {}),
        ("sample.gif", "F6", {}),
        ("sample.gif", "+ Right Down Home", {}),
        ("sample.gif", "", {"adapter": "ega"}),
        ("pattern.bmp", "", {}),
        ("pattern.bmp", "] h", {}),
        ("pattern.pcx", "", {}),
        ("pattern.pcx", "F4 +", {}),
        ("large.bmp", "PgDn Right", {"memory": "128"}),   # rows in the work file, checked below
    ]
    for image, keys, settings in cases:
        started = time.time()
        browser.navigate(page_url(image, keys, settings))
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

    # Keys typed on the focused canvas; then ESC ends the run with status 1.
    browser.navigate(page_url("sample.gif"))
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
    problem = differences(png.convert("RGB"), native_screenshot("sample.gif", "", {}))
    if problem:
        fail("saved PNG: " + problem)
    dpi = png.info.get("aspect") or png.info.get("dpi")
    if not dpi or abs(dpi[0] / dpi[1] - 1.2) > 0.001:
        fail("saved PNG has no pHYs aspect of 1.2: %r" % (png.info,))
    print("ok: the saved PNG holds the screen with its pixel aspect")

    # A right click quits as the mouse button does.
    box = browser.evaluate("(() => { const r = document.getElementById('screen').getBoundingClientRect();"
                           " return [r.x + r.width / 2, r.y + r.height / 2]; })()")
    browser.click(box[0], box[1], "right")
    state = browser.wait_for("viewerPage.state === 'ended' && viewerPage", 20)
    if state["status"] != 1:
        fail("exit status %r after a right click, want 1" % state["status"])
    print("ok: a right click ends with exit status 1")

    # A file that is no picture: the load message, a key, exit status 100.
    browser.navigate(page_url("notes.gif"))
    wait_idle(browser)
    browser.key("Enter")
    state = browser.wait_for("viewerPage.state === 'ended' && viewerPage", 20)
    if state["status"] != 100 or "Error loading image!!" not in state["output"]:
        fail("after a bad file: status %r, output %r" % (state["status"], state["output"]))
    shown = browser.evaluate("document.getElementById('ended').textContent")
    if "100" not in shown or "Error loading image!!" not in shown:
        fail("the page does not show the status and the message: %r" % shown)
    print("ok: a bad file ends with exit status 100 and the load message")
except BrowserError as error:
    fail("%s; browser console: %s" % (error, browser.console[-5:]))
finally:
    browser.close()
    server.shutdown()
print("PASS")
