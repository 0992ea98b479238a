"""Headless Chromium driven over its DevTools protocol (on a pipe, so nothing but the
browser itself is needed), and a static file server on 127.0.0.1, for the web page tests."""
import base64
import fcntl
import functools
import http.server
import json
import os
import select
import signal
import subprocess
import threading
import time


class BrowserError(Exception):
    pass


class PageWaits:
    """What both browsers' drivers offer on top of their own evaluate()."""

    def wait_for(self, expression, timeout=30):
        """Waits until EXPRESSION is true in the page; returns its value."""
        deadline = time.time() + timeout
        while time.time() < deadline:
            value = self.evaluate(expression)
            if value:
                return value
            time.sleep(0.05)
        raise BrowserError("timed out waiting for " + expression)


class QuietHandler(http.server.SimpleHTTPRequestHandler):
    extensions_map = dict(http.server.SimpleHTTPRequestHandler.extensions_map,
                          **{".wasm": "application/wasm", ".js": "text/javascript"})

    def log_message(self, *args):
        pass


def serve(directory):
    """Serves DIRECTORY on a free port of 127.0.0.1; returns (server, base URL)."""
    handler = functools.partial(QuietHandler, directory=directory)
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), handler)
    server.daemon_threads = True
    threading.Thread(target=server.serve_forever, daemon=True).start()
    return server, "http://127.0.0.1:%d/" % server.server_address[1]


# Keys for Input.dispatchKeyEvent: key, code, Windows key code, text.
KEYS = {
    "Esc": ("Escape", "Escape", 27, ""), "Enter": ("Enter", "Enter", 13, "\r"),
    "Home": ("Home", "Home", 36, ""), "End": ("End", "End", 35, ""),
    "Right": ("ArrowRight", "ArrowRight", 39, ""), "Left": ("ArrowLeft", "ArrowLeft", 37, ""),
    "Up": ("ArrowUp", "ArrowUp", 38, ""), "Down": ("ArrowDown", "ArrowDown", 40, ""),
    "Tab": ("Tab", "Tab", 9, ""), "Space": (" ", "Space", 32, " "), "Backspace": ("Backspace", "Backspace", 8, ""),
    "PgUp": ("PageUp", "PageUp", 33, ""), "PgDn": ("PageDown", "PageDown", 34, ""),
    "Del": ("Delete", "Delete", 46, ""),
    "+": ("+", "Equal", 187, "+"), "=": ("=", "Equal", 187, "="), "]": ("]", "BracketRight", 221, "]"),
    "[": ("[", "BracketLeft", 219, "["), "-": ("-", "Minus", 189, "-"), "/": ("/", "Slash", 191, "/"),
}
KEYS.update({"F%d" % n: ("F%d" % n, "F%d" % n, 111 + n, "") for n in range(1, 13)})
KEYS.update({c: (c, "Key" + c.upper(), ord(c.upper()), c) for c in "abcdefghijklmnopqrstuvwxyz"})
KEYS.update({c: (c, "Digit" + c, ord(c), c) for c in "0123456789"})
MODIFIERS = {"Alt": 1, "Ctrl": 2, "Shift": 8}


class Browser(PageWaits):
    # The browser leads a process group of its own; PID_FILE receives its id, so that a
    # caller can end the whole group should this process be killed.
    # SCALE runs the browser at that device-pixel ratio, as a monitor's scaling does.
    def __init__(self, chromium, profile, width=1024, height=860, pid_file=None, scale=None):
        read_pipe, self._to_browser = os.pipe()
        self._from_browser, write_pipe = os.pipe()
        # The DevTools pipe is the browser's descriptors 3 (in) and 4 (out).
        def child_fds():
            high_read = fcntl.fcntl(read_pipe, fcntl.F_DUPFD, 10)
            high_write = fcntl.fcntl(write_pipe, fcntl.F_DUPFD, 10)
            os.dup2(high_read, 3)
            os.dup2(high_write, 4)
        self.process = subprocess.Popen(
            [chromium, "--headless=new", "--no-sandbox", "--disable-gpu", "--disable-dev-shm-usage",
             "--remote-debugging-pipe", "--user-data-dir=" + profile, "--no-first-run",
             "--no-default-browser-check", "--disable-extensions", "--disable-background-networking",
             "--disable-component-update", "--disable-sync", "--mute-audio", "--hide-scrollbars",
             "--window-size=%d,%d" % (width, height)]
            + (["--force-device-scale-factor=%g" % scale] if scale else []) + ["about:blank"],
            preexec_fn=child_fds, pass_fds=(3, 4), start_new_session=True,
            stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(read_pipe)
        os.close(write_pipe)
        if pid_file:
            with open(pid_file, "w") as out:
                out.write("%d\n" % self.process.pid)
        self._buffer = b""
        self._next_id = 0
        self.events = []
        self.console = []
        targets = self.call("Target.getTargets")["targetInfos"]
        page = [t for t in targets if t["type"] == "page"]
        target = page[0]["targetId"] if page else self.call("Target.createTarget", url="about:blank")["targetId"]
        self.session = self.call("Target.attachToTarget", targetId=target, flatten=True)["sessionId"]
        self.page("Page.enable")
        self.page("Runtime.enable")
        self.scale = scale
        self.resize(width, height)

    def resize(self, width, height):
        """The page's viewport in CSS pixels; the device-pixel ratio stays the browser's."""
        self.page("Emulation.setDeviceMetricsOverride", width=width, height=height,
                  deviceScaleFactor=0 if self.scale else 1, mobile=False)

    def _send(self, method, params, session):
        self._next_id += 1
        message = {"id": self._next_id, "method": method, "params": params}
        if session:
            message["sessionId"] = session
        os.write(self._to_browser, json.dumps(message).encode() + b"\0")
        return self._next_id

    def _read_message(self, deadline):
        while b"\0" not in self._buffer:
            if time.time() > deadline:
                raise BrowserError("the browser did not answer in time")
            ready, _, _ = select.select([self._from_browser], [], [], 0.5)
            if ready:
                chunk = os.read(self._from_browser, 1 << 20)
                if not chunk:
                    raise BrowserError("the browser closed its DevTools pipe")
                self._buffer += chunk
        message, self._buffer = self._buffer.split(b"\0", 1)
        return json.loads(message)

    def _call(self, method, params, session, timeout=30):
        wanted = self._send(method, params, session)
        deadline = time.time() + timeout
        while True:
            message = self._read_message(deadline)
            if message.get("id") == wanted:
                if "error" in message:
                    raise BrowserError("%s: %s" % (method, message["error"]))
                return message.get("result", {})
            if message.get("method") == "Runtime.consoleAPICalled":
                args = message["params"].get("args", [])
                self.console.append(" ".join(str(a.get("value", a.get("description", ""))) for a in args))
            elif message.get("method") == "Runtime.exceptionThrown":
                self.console.append("exception: " + json.dumps(message["params"]["exceptionDetails"])[:500])

    def call(self, method, **params):
        return self._call(method, params, None)

    def page(self, method, **params):
        return self._call(method, params, self.session)

    def evaluate(self, expression, timeout=30):
        result = self._call("Runtime.evaluate", {"expression": expression, "returnByValue": True,
                                                 "awaitPromise": True}, self.session, timeout)
        if "exceptionDetails" in result:
            raise BrowserError("%s: %s" % (expression[:80], result["exceptionDetails"].get("text")))
        return result["result"].get("value")

    def navigate(self, url):
        self.url = url
        self.page("Page.navigate", url=url)

    def key(self, name):
        """Presses and releases a key named as the key script does ("F6", "+", "Ctrl+r")."""
        *held, name = name.split("+") if len(name) > 1 else [name]
        if not name:
            name = "+"
            held = held[:-1]
        modifiers = sum(MODIFIERS[m] for m in held)
        key, code, keycode, text = KEYS[name]
        if modifiers & 3:
            text = ""   # Ctrl and Alt combinations type no character
        down = {"type": "keyDown" if text else "rawKeyDown", "key": key, "code": code,
                "windowsVirtualKeyCode": keycode, "nativeVirtualKeyCode": keycode, "modifiers": modifiers}
        if text:
            down["text"] = text
            down["unmodifiedText"] = text
        self._call("Input.dispatchKeyEvent", down, self.session)
        self._call("Input.dispatchKeyEvent", {"type": "keyUp", "key": key, "code": code,
                                              "windowsVirtualKeyCode": keycode, "modifiers": modifiers},
                   self.session)

    def click(self, x, y, button="left"):
        for kind in ("mousePressed", "mouseReleased"):
            self._call("Input.dispatchMouseEvent", {"type": kind, "x": x, "y": y, "button": button,
                                                    "clickCount": 1}, self.session)

    def drag(self, points, button="left"):
        """Presses the mouse button at the first point, moves through the others, releases."""
        buttons = {"left": 1, "right": 2}[button]
        self._call("Input.dispatchMouseEvent", {"type": "mousePressed", "x": points[0][0], "y": points[0][1],
                                                "button": button, "buttons": buttons, "clickCount": 1}, self.session)
        for x, y in points[1:]:
            self._call("Input.dispatchMouseEvent", {"type": "mouseMoved", "x": x, "y": y, "button": button,
                                                    "buttons": buttons}, self.session)
        self._call("Input.dispatchMouseEvent", {"type": "mouseReleased", "x": points[-1][0], "y": points[-1][1],
                                                "button": button, "buttons": 0, "clickCount": 1}, self.session)

    def wheel(self, x, y, delta_y, modifiers=0):
        """One turn of the wheel over (x, y), the pointer moved there first as a hand does."""
        self._call("Input.dispatchMouseEvent", {"type": "mouseMoved", "x": x, "y": y}, self.session)
        self._call("Input.dispatchMouseEvent", {"type": "mouseWheel", "x": x, "y": y, "deltaX": 0,
                                                "deltaY": delta_y, "modifiers": modifiers}, self.session)

    def touch(self, steps):
        """Fingers on the screen: STEPS is a list of lists of (x, y), one list a moment, one
        point a finger (the first moment puts them down, the last lifts them)."""
        for index, fingers in enumerate(steps):
            kind = "touchStart" if index == 0 else "touchMove"
            points = [{"x": x, "y": y, "id": n} for n, (x, y) in enumerate(fingers)]
            self._call("Input.dispatchTouchEvent", {"type": kind, "touchPoints": points}, self.session)
        self._call("Input.dispatchTouchEvent", {"type": "touchEnd", "touchPoints": []}, self.session)

    def tap(self, x, y):
        """A finger put down at (x, y) and lifted."""
        self.touch([[(x, y)]])

    def screenshot_image(self):
        """The page as shown, at the device's own pixels, as a Pillow image."""
        from PIL import Image
        import io
        data = self.page("Page.captureScreenshot", format="png")["data"]
        return Image.open(io.BytesIO(base64.b64decode(data))).convert("RGB")

    def screenshot(self, path):
        data = self.page("Page.captureScreenshot", format="png")["data"]
        with open(path, "wb") as out:
            out.write(base64.b64decode(data))

    def close(self):
        try:
            self._send("Browser.close", {}, None)
            self.process.wait(timeout=5)
        except Exception:
            pass
        if self.process.poll() is None:
            os.killpg(self.process.pid, signal.SIGKILL)
            self.process.wait(timeout=5)
        for fd in (self._to_browser, self._from_browser):
            try:
                os.close(fd)
            except OSError:
                pass
