"""PNG and JPEG on the web page, in headless Chromium or Firefox ESR: files picked in the
chooser on a page that runs nothing yet, and dropped on a running list, shown as the native
headless viewer shows them. PNG (a 4-bit palette with a transparent entry, RGBA with its
alpha put over black, 16-bit grey) exactly; JPEG (colour on the Super VGA's direct-colour
screen, greyscale through its 256 grey levels, one turned upright by its EXIF orientation)
within one DAC step, since the page's
decoder rounds its IDCT and upsampling in its own way and comes within a level or two of
libjpeg-turbo's.
   python3 web_formats.py WEB_DIR VIEWER WORK_DIR SAMPLE_GIF BROWSER chromium|firefox
Prints one line per check; exits 1 on the first failure."""
import json
import os
import random
import sys

from PIL import Image

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from web_browser import serve  # noqa: E402
import web_checks  # noqa: E402
from web_checks import fail, make_site, native_screenshot, page_screen, pattern, run_checks, wait_idle  # noqa: E402

web_dir, viewer, work, sample, program, kind = sys.argv[1:7]
site = make_site(web_dir, work, sample)

# A 4-bit palette whose entry 5 is half transparent, shown over black.
palette = pattern(200, 150, 9).point(lambda v: v % 16)
palette.putpalette([v for i in range(16) for v in ((i * 53) % 256, (i * 97 + 30) % 256, (i * 29 + 200) % 256)])
palette.save(os.path.join(site, "palette.png"), bits=4, transparency=bytes([255] * 5 + [128] + [255] * 10))
rgba = Image.new("RGBA", (320, 200))
rgba.putdata([((x * 5) % 256, (y * 3 + x) % 256, (x * y) % 256, (x + 2 * y) % 256) for y in range(200) for x in range(320)])
rgba.save(os.path.join(site, "rgba.png"))
grey16 = Image.new("I", (160, 100))
grey16.putdata([(x * 409 + y * 257) % 65536 for y in range(100) for x in range(160)])
grey16.save(os.path.join(site, "grey16.png"))
rng = random.Random(5)
gradient = Image.radial_gradient("L").resize((240, 180))
photo = Image.merge("RGB", (gradient, gradient.rotate(90), Image.linear_gradient("L").resize((240, 180))))
for _ in range(40):
    x, y = rng.randrange(220), rng.randrange(160)
    photo.paste(tuple(rng.randrange(256) for _ in range(3)), (x, y, x + 17, y + 13))
photo.save(os.path.join(site, "photo.jpg"), quality=90)
photo.convert("L").save(os.path.join(site, "grey.jpg"), quality=90)
turned = Image.Exif()
turned[274] = 6   # held on its side, its top at the right
photo.save(os.path.join(site, "turned.jpg"), quality=90, exif=turned.tobytes())
PNGS = ["palette.png", "rgba.png", "grey16.png"]
JPEGS = ["photo.jpg", "grey.jpg", "turned.jpg"]
SUPER_VGA = {"adapter": "svga"}
# One step of the 6-bit DAC on the 8-bit screen, which a grey level a level or two off
# may cross; in direct colour the JPEG's own levels.
JPEG_MOST = 5


def expect(condition, what):
    if not condition:
        fail(what)
    print("ok: " + what)


def settle(browser, since):
    browser.wait_for("viewerPage.state === 'idle' && viewerPage.timerWakes >= %d" % (since + 2), 20)


def press(browser, key):
    since = browser.evaluate("viewerPage.timerWakes")
    browser.key(key)
    settle(browser, since)


def hand_over(browser, names, how):
    """The files of the site named NAMES picked in the chooser, or dropped on the page."""
    browser.evaluate("""Promise.all(%s.map((name) => fetch(name).then((r) => r.blob())
      .then((blob) => new File([blob], name)))).then((chosen) => {
        const files = new DataTransfer();
        for (const file of chosen) files.items.add(file);
        if (%s) {
          const chooser = document.getElementById("file");
          chooser.files = files.files;
          chooser.dispatchEvent(new Event("change"));
        } else {
          document.getElementById("stage").dispatchEvent(new DragEvent("drop", {dataTransfer: files,
            bubbles: true, cancelable: true}));
        }
        return true;
      })""" % (json.dumps(names), "true" if how == "pick" else "false"))


def caption_is(browser, text):
    browser.wait_for("document.getElementById('shown').textContent === %s" % json.dumps(text), 30)
    wait_idle(browser, timeout=30)


def check_same(browser, images, keys, what, settings=None):
    web_checks.check_same(browser, viewer, work, site, images, keys, what, settings)


def check_near(browser, images, keys, what, settings=None):
    """The page's screen against the native one, each component within JPEG_MOST."""
    want = native_screenshot(viewer, work, [os.path.join(site, image) for image in images], keys, settings or {})
    shown = page_screen(browser)
    if shown.size != want.size:
        fail("%s: size %dx%d, want %dx%d" % ((what,) + shown.size + want.size))
    a, b = shown.tobytes(), want.tobytes()
    differences = [abs(x - y) for x, y in zip(a, b)]
    most = max(differences)
    if most > JPEG_MOST:
        shown.save(os.path.join(work, "failed-screen.png"))
        want.save(os.path.join(work, "failed-want.png"))
        fail("%s: a component %d levels from the native screen's (at most %d)" % (what, most, JPEG_MOST))
    print("ok: %s (%dx%d): at most %d levels from the native screen, %.4f on average, %d of %d components differ" % (
        what, want.size[0], want.size[1], most, sum(differences) / len(differences),
        sum(1 for d in differences if d), len(differences)))


def pngs_picked_then_dropped(browser):
    browser.navigate(base + "index.html")
    browser.wait_for("window.viewerPage && viewerPage.state === 'ready'", 20)
    hand_over(browser, PNGS, "pick")
    caption_is(browser, "palette.png (1 of 3) - viewer")
    check_same(browser, PNGS, "", "a 4-bit palette PNG with a transparent entry, picked")
    press(browser, "Space")
    check_same(browser, PNGS, "Space", "an RGBA PNG, its alpha over black")
    press(browser, "Space")
    check_same(browser, PNGS, "Space Space", "a 16-bit grey PNG")
    dropped = ["rgba.png", "palette.png"]
    hand_over(browser, dropped, "drop")
    caption_is(browser, "rgba.png (1 of 2) - viewer")
    expect(browser.evaluate("viewerPage.runs") == 1, "the dropped PNGs go to the running program")
    check_same(browser, dropped, "", "an RGBA PNG dropped on the running list")
    press(browser, "Space")
    check_same(browser, dropped, "Space", "the dropped palette PNG")


def jpegs_picked_then_dropped(browser):
    browser.navigate(base + "index.html?adapter=svga")
    browser.wait_for("window.viewerPage && viewerPage.state === 'ready'", 20)
    hand_over(browser, JPEGS, "pick")
    caption_is(browser, "photo.jpg (1 of 3) - viewer")
    check_near(browser, JPEGS, "", "a colour JPEG picked, in the Super VGA's direct colour", SUPER_VGA)
    press(browser, "Space")
    check_near(browser, JPEGS, "Space", "a greyscale JPEG", SUPER_VGA)
    press(browser, "Space")
    check_near(browser, JPEGS, "Space Space", "a JPEG whose EXIF orientation turns it upright", SUPER_VGA)
    hand_over(browser, ["photo.jpg"], "drop")
    caption_is(browser, "photo.jpg - viewer")
    check_near(browser, ["photo.jpg"], "", "a colour JPEG dropped on the running list", SUPER_VGA)
    # Turned and zoomed from there, as natively.
    press(browser, "]")
    press(browser, "+")
    check_near(browser, ["photo.jpg"], "] +", "the dropped JPEG turned and zoomed", SUPER_VGA)


server, base = serve(site)
run_checks(kind, program, work, server, "formats", [pngs_picked_then_dropped, jpegs_picked_then_dropped])
