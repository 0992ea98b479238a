"""The web page as people meet it, in headless Chromium or Firefox ESR: files dropped on a
running list (pictures, and only non-pictures, which leave the list and the picture as
they were), a comma inside a name in the address, a folder in the address, the page's
messages (file names only, cleared when another picture comes), a phone held upright and
sideways at a device-pixel ratio of 3 (the picture's share of the screen, its size kept
when the video mode changes, the controls and key buttons whole beside or under it, every
key button taken by a tap), the controls in one row at 1024 pixels, and the file
chooser's text for files from the address.
   python3 web_people.py WEB_DIR VIEWER WORK_DIR SAMPLE_GIF BROWSER chromium|firefox
Prints one line per check; exits 1 on the first failure."""
import json
import os
import shutil
import sys
import urllib.parse

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from web_browser import serve  # noqa: E402
import web_checks  # noqa: E402
from web_checks import fail, make_site, run_checks, page_url, wait_idle, wait_state  # noqa: E402

web_dir, viewer, work, sample, program, kind = sys.argv[1:7]
site = make_site(web_dir, work, sample)
shutil.copy(sample, os.path.join(site, "dawn,dusk.gif"))
os.mkdir(os.path.join(site, "sub"))
shutil.copy(sample, os.path.join(site, "sub", "inside.gif"))


def check_same(browser, images, keys, what):
    web_checks.check_same(browser, viewer, work, site, images, keys, what)


def view(browser, width, height, ratio=1, phone=False):
    """The viewport in CSS pixels at RATIO; a phone has touch (Chromium only emulates it)."""
    if kind == "firefox":
        browser.resize(width, height, ratio)
        return
    browser.page("Emulation.setDeviceMetricsOverride", width=width, height=height, deviceScaleFactor=ratio,
                 mobile=phone)
    browser.page("Emulation.setTouchEmulationEnabled", enabled=phone, maxTouchPoints=5 if phone else 1)


def settle(browser, since):
    """The program has let its wait time out twice since SINCE (the timer count before the
    input): the input taken and its view drawn."""
    browser.wait_for("viewerPage.state === 'idle' && viewerPage.timerWakes >= %d" % (since + 2), 20)


def press(browser, key):
    since = browser.evaluate("viewerPage.timerWakes")
    browser.key(key)
    settle(browser, since)


def drop(browser, names):
    """The files of the site named NAMES dropped together on the page."""
    since = browser.evaluate("viewerPage.timerWakes")
    browser.evaluate("""Promise.all(%s.map((name) => fetch(name).then((r) => r.blob())
      .then((blob) => new File([blob], name)))).then((chosen) => {
        const dropped = new DataTransfer();
        for (const file of chosen) dropped.items.add(file);
        document.getElementById("stage").dispatchEvent(new DragEvent("drop", {dataTransfer: dropped,
          bubbles: true, cancelable: true}));
        return true;
      })""" % json.dumps(names))
    settle(browser, since)


def text(browser, element):
    return browser.evaluate("document.getElementById(%s).textContent" % json.dumps(element))


def picture_box(browser):
    return browser.evaluate("(() => { const r = canvas.getBoundingClientRect();"
                            " return [r.left, r.top, r.width, r.height]; })()")


def expect(condition, what):
    if not condition:
        fail(what)
    print("ok: " + what)


def drops_on_a_running_list(browser):
    files = ["sample.gif", "pattern.bmp"]
    browser.navigate(page_url(base, ",".join(files)))
    wait_idle(browser, timeout=30)
    press(browser, "Space")
    # Only files that are no pictures: the list and its picture stay, the run goes on.
    drop(browser, ["notes.gif"])
    state = browser.evaluate("viewerPage")
    expect(state["runs"] == 1 and state["state"] == "idle",
           "a drop of no picture leaves the run going (runs %d, %s)" % (state["runs"], state["state"]))
    expect(text(browser, "shown") == "pattern.bmp (2 of 2) - viewer",
           "a drop of no picture keeps the list: %r" % text(browser, "shown"))
    check_same(browser, files, "Space", "a drop of no picture keeps the picture")
    expect("notes.gif" in text(browser, "message") and "/" not in text(browser, "message"),
           "the drop's message names the file alone: %r" % text(browser, "message"))
    press(browser, "Backspace")
    check_same(browser, files, "Space Backspace", "the kept list still steps")
    # Pictures dropped on the running program become its list, in the same run.
    drop(browser, ["pattern.pcx", "sample.gif"])
    browser.wait_for("document.getElementById('shown').textContent === 'pattern.pcx (1 of 2) - viewer'", 20)
    expect(browser.evaluate("viewerPage.runs") == 1, "dropped pictures go to the running program")
    check_same(browser, ["pattern.pcx", "sample.gif"], "", "dropped pictures show their first")
    expect(text(browser, "chosen") == "pattern.pcx and sample.gif",
           "the chooser names the dropped files: %r" % text(browser, "chosen"))
    press(browser, "Space")
    check_same(browser, ["pattern.pcx", "sample.gif"], "Space", "the dropped list steps")


def names_and_folders_in_the_address(browser):
    # A comma written %2C is part of the name; a plain comma parts two names.
    browser.navigate(base + "index.html?file=" + urllib.parse.quote("dawn,dusk.gif", safe="") + ",pattern.bmp")
    wait_idle(browser, timeout=30)
    expect(text(browser, "shown") == "dawn,dusk.gif (1 of 2) - viewer",
           "an encoded comma stays in its name: %r" % text(browser, "shown"))
    expect(text(browser, "chosen") == "dawn,dusk.gif and pattern.bmp",
           "the chooser names the address's files: %r" % text(browser, "chosen"))
    files = ["sample.gif", "pattern.bmp", "notes.gif", "pattern.pcx"]
    browser.navigate(page_url(base, ",".join(files)))
    wait_idle(browser, timeout=30)
    expect(text(browser, "chosen") == "sample.gif and 3 more" and "No file" not in
           browser.evaluate("document.getElementById('controls').innerText"),
           "four files from the address: the chooser reads %r" % text(browser, "chosen"))
    # A passed-over file's message names it alone, and stays with the picture after it
    # until another picture comes.
    press(browser, "Space")
    press(browser, "Space")
    message = text(browser, "message")
    expect(text(browser, "shown").startswith("pattern.pcx") and "notes.gif" in message and "/images" not in message,
           "the passed-over file's message names it alone: %r" % message)
    press(browser, "Backspace")
    expect(text(browser, "shown").startswith("pattern.bmp") and text(browser, "message") == "",
           "the message is gone with its picture: %r" % text(browser, "message"))
    # An adapter in the address that the program does not take: the run ends at once with
    # the program's line naming it, and nothing is shown.
    browser.navigate(page_url(base, "sample.gif", settings={"adapter": "nonsense"}))
    state = wait_state(browser, "ended", timeout=30)
    expect(state["status"] == 1 and text(browser, "message").startswith("viewer: DOSPC_ADAPTER=nonsense: ") and
           state["title"] == "", "an adapter the program does not take: %r" % text(browser, "message"))
    # A folder cannot be listed by the page: it says so, with or without the slash.
    for folder in ("sub/", "sub"):
        browser.navigate(page_url(base, folder))
        state = wait_state(browser, "failed", runs=0, timeout=20)
        message = text(browser, "message")
        expect("cannot list folders" in message and "not a GIF" not in message,
               "?file=%s: %r" % (folder, message))
    # The end of a run names the file, not the page's folder for it.
    browser.navigate(page_url(base, "notes.gif"))
    wait_idle(browser, timeout=30)   # "Error loading image!!" waits for a key
    browser.key("x")
    state = wait_state(browser, "ended", timeout=30)
    expect(state["status"] == 100 and "notes.gif" in state["output"] and "/images" not in state["output"],
           "the load error's output names the file alone: %r" % state["output"])


# The key buttons a phone taps, in an order that ends where the native viewer's same keys
# do: a slideshow started and at once stopped (its message gone by the end, as after the
# native wait), the index opened and the picture chosen again.
PHONE_KEYS = ["+", "-", "]", "[", "h", "v", "i", "s", "/", "Home", "d", "a", "Space", "Backspace",
              "F9", "F9", "Enter", "Enter"]
NATIVE_KEYS = " ".join(PHONE_KEYS).replace("F9 F9", "F9 F9 wait:3500")

# What keeps a part of the page beside or under the picture from showing whole: a scroll
# bar taking room from it, a control reaching past its right edge, the help cut at the
# bottom of the header.
COLUMN_PROBLEMS = """(() => {
  const problems = [];
  for (const box of [document.querySelector("header"), document.getElementById("keyrow"),
                     document.getElementById("caption")]) {
    const style = getComputedStyle(box);
    if (style.display === "none") continue;
    const across = box.offsetWidth - parseFloat(style.borderLeftWidth) - parseFloat(style.borderRightWidth) - box.clientWidth;
    const down = box.offsetHeight - parseFloat(style.borderTopWidth) - parseFloat(style.borderBottomWidth) - box.clientHeight;
    if (across > 0.5 || down > 0.5) problems.push(`${box.id || box.localName}: scroll bars take ${across} x ${down} px`);
    const edge = box.getBoundingClientRect().left + box.clientLeft + box.clientWidth;
    for (const part of box.querySelectorAll("button, select, label, .note, summary")) {
      if (part.getClientRects().length && part.getBoundingClientRect().right > edge + 0.5)
        problems.push(`${part.id || part.textContent.trim().slice(0, 20)} reaches past ${box.id || box.localName}'s edge`);
    }
  }
  const header = document.querySelector("header"), help = document.getElementById("help");
  const bottom = header.getBoundingClientRect().top + header.clientTop + header.clientHeight;
  if (help.getBoundingClientRect().bottom > bottom + 0.5) problems.push("the help is cut at the header's bottom");
  return problems;
})()"""

# Brings a key button into its row's view (the row scrolls in a column) and gives its
# middle, or why it cannot be tapped: hidden, or not wholly on the screen and in its row.
KEY_PLACE = """(() => {
  const button = document.querySelector('#keyrow [data-key="%s"]'), row = document.getElementById("keyrow");
  if (!button || button.hidden) return "no such button";
  button.scrollIntoView({block: "nearest", inline: "nearest"});
  const r = button.getBoundingClientRect(), box = row.getBoundingClientRect();
  const inRow = r.top >= box.top + row.clientTop - 0.5 && r.bottom <= box.top + row.clientTop + row.clientHeight + 0.5;
  if (!inRow || r.left < 0 || r.top < 0 || r.right > innerWidth + 0.5 || r.bottom > innerHeight + 0.5)
    return `at ${r.left},${r.top} ${r.width}x${r.height}, not wholly in view`;
  return [r.left + r.width / 2, r.top + r.height / 2];
})()"""


def tap_every_key(browser, width, height):
    images = ["sample.gif", "pattern.bmp"]
    browser.navigate(page_url(base, ",".join(images)))
    wait_idle(browser, timeout=30)
    shown = browser.evaluate("[...document.querySelectorAll('#keyrow button[data-key]')]"
                             ".filter((b) => !b.hidden).map((b) => b.dataset.key)")
    expect(sorted(shown) == sorted(set(PHONE_KEYS) | {"Esc"}),
           "%d x %d: the key buttons of a list are %s" % (width, height, " ".join(shown)))
    def tap(key):
        place = browser.evaluate(KEY_PLACE % key)
        expect(isinstance(place, list), "%d x %d: the %s button in view: %s" % (width, height, key, place))
        presses, since = browser.evaluate("[viewerPage.keyPresses, viewerPage.timerWakes]")
        browser.tap(*place)
        return presses, since

    for n, key in enumerate(PHONE_KEYS):
        presses, since = tap(key)
        browser.wait_for("viewerPage.keyPresses === %d" % (presses + 1), 10)
        if PHONE_KEYS[n:n + 2] != ["F9", "F9"]:
            settle(browser, since)
    check_same(browser, images, NATIVE_KEYS, "%d x %d: every key button tapped" % (width, height))
    tap("Esc")
    state = wait_state(browser, "ended", timeout=30)
    expect(state["status"] == 1, "%d x %d: Esc tapped ends with status %s" % (width, height, state["status"]))


def phones(browser):
    # Upright and sideways at ratio 3: the picture takes the whole width, or the whole
    # height, of the screen, margins aside, and keeps its size when the mode changes; the
    # controls, the caption and the key buttons show whole, and every key button is taken
    # by a tap.
    for width, height in ((390, 844), (844, 390)):
        view(browser, width, height, 3, phone=True)
        browser.navigate(page_url(base, "sample.gif"))
        wait_idle(browser, timeout=30)
        left, top, shown_width, shown_height = picture_box(browser)
        share = shown_width * shown_height / (width * height)
        bound = shown_width / width if width < height else shown_height / height
        expect(bound >= 0.9 and left >= 0 and top >= 0 and left + shown_width <= width + 0.5 and
               top + shown_height <= height + 0.5,
               "%d x %d at ratio 3: the picture is %.0f x %.0f CSS pixels, %.0f%% of the screen, %.0f%% of its %s"
               % (width, height, shown_width, shown_height, 100 * share, 100 * bound,
                  "width" if width < height else "height"))
        expect(browser.evaluate("getComputedStyle(document.getElementById('keyrow')).display !== 'none'"),
               "%d x %d: key buttons on a touch screen" % (width, height))
        problems = browser.evaluate(COLUMN_PROBLEMS)
        expect(not problems, "%d x %d: %s" % (width, height, "; ".join(problems) or
                                              "the controls, the help and the key buttons show whole"))
        press(browser, "F6")
        after = picture_box(browser)
        expect(browser.evaluate("viewerPage.width") == 640 and abs(after[2] - shown_width) <= 1 and
               abs(after[3] - shown_height) <= 1,
               "%d x %d: 640 x 480 is shown at %.0f x %.0f as 320 x 200 was" % (width, height, after[2], after[3]))
        tap_every_key(browser, width, height)
    view(browser, 1024, 768)


def controls_in_one_row(browser):
    view(browser, 1024, 768)
    browser.navigate(page_url(base, "sample.gif,pattern.bmp"))
    wait_idle(browser, timeout=30)
    boxes = browser.evaluate("[...document.querySelectorAll('#controls > *')].filter((e) => !e.hidden)"
                             ".map((e) => [e.getBoundingClientRect().top, e.getBoundingClientRect().bottom])")
    # One row: every control's box overlaps every other's in height.
    expect(max(top for top, _ in boxes) < min(bottom for _, bottom in boxes),
           "at 1024 pixels the controls are one row (tops and bottoms: %s)" % boxes)


server, base = serve(site)
run_checks(kind, program, work, server, "people",
           [lambda browser: view(browser, 1024, 768), drops_on_a_running_list, names_and_folders_in_the_address,
            controls_in_one_row])
# Phones in a browser of their own: Firefox takes its screen for a touch screen only from
# its start.
server, base = serve(site)
run_checks(kind, program, work, server, "phones", [phones], touch=True)
