"""Headless Firefox driven over WebDriver BiDi on its websocket, with a fresh profile of its
own, for the web page tests: the page's viewport, scripts evaluated in it, keys and the
wheel through input actions, and screenshots."""
import base64
import io
import json
import os
import shutil
import signal
import subprocess
import time

from web_browser import BrowserError, PageWaits
from web_websocket import WebSocket, WebSocketError


# Keys named as the key script names them, as WebDriver's key values.
KEYS = {
    "Esc": "\uE00C", "Enter": "\uE007", "Space": " ", "Backspace": "\uE003", "Tab": "\uE004",
    "Home": "\uE011", "End": "\uE010", "PgUp": "\uE00E", "PgDn": "\uE00F",
    "Left": "\uE012", "Up": "\uE013", "Right": "\uE014", "Down": "\uE015", "Del": "\uE017",
}
KEYS.update({"F%d" % n: chr(0xE031 + n - 1) for n in range(1, 13)})

# A quiet profile: no first-run pages, no updates or reports, nothing fetched on its own.
PREFERENCES = {
    "browser.shell.checkDefaultBrowser": False,
    "browser.startup.homepage_override.mstone": "ignore",
    "browser.startup.page": 0,
    "datareporting.policy.dataSubmissionEnabled": False,
    "toolkit.telemetry.reportingpolicy.firstRun": False,
    "app.update.disabledForTesting": True,
    "browser.aboutwelcome.enabled": False,
    "extensions.update.enabled": False,
    "services.settings.server": "http://127.0.0.1:9/",
    "network.captive-portal-service.enabled": False,
    "network.connectivity-service.enabled": False,
}


# A touch screen, as a phone's: its pointer is coarse and it sends touch events.
TOUCH_PREFERENCES = {
    "ui.primaryPointerCapabilities": 1,
    "ui.allPointerCapabilities": 1,
    "dom.w3c_touch_events.enabled": 1,
}


class Firefox(PageWaits):
    # The browser leads a process group of its own; PID_FILE receives its id, so that a
    # caller can end the whole group should this process be killed.
    # PROFILE is made afresh, and removed when the browser ends. With TOUCH the browser
    # takes its screen for a touch screen.
    def __init__(self, firefox, profile, width=1024, height=860, pid_file=None, timeout=30, touch=False):
        shutil.rmtree(profile, ignore_errors=True)
        os.makedirs(profile)
        self.profile = profile
        with open(os.path.join(self.profile, "user.js"), "w") as out:
            for name, value in dict(PREFERENCES, **(TOUCH_PREFERENCES if touch else {})).items():
                out.write("user_pref(%s, %s);\n" % (json.dumps(name), json.dumps(value)))
        self.log = open(os.path.join(self.profile, "browser.log"), "w")
        self.process = subprocess.Popen(
            [firefox, "--headless", "--no-remote", "--remote-debugging-port=0", "--profile", self.profile,
             "about:blank"],
            start_new_session=True, stdin=subprocess.DEVNULL, stdout=self.log, stderr=self.log,
            env=dict(os.environ, MOZ_HEADLESS="1", MOZ_CRASHREPORTER_DISABLE="1"))
        if pid_file:
            with open(pid_file, "w") as out:
                out.write("%d\n" % self.process.pid)
        self._socket = None
        self._next_id = 0
        self.console = []
        self.url = None
        try:
            self._connect(timeout)
            session = self.call("session.new", capabilities={})
            self.version = "%s %s" % (session["capabilities"].get("browserName"),
                                      session["capabilities"].get("browserVersion"))
            self.call("session.subscribe", events=["log.entryAdded"])
            contexts = self.call("browsingContext.getTree")["contexts"]
            self.context = contexts[0]["context"]
            self.resize(width, height)
        except Exception:
            self.close()
            raise

    def _connect(self, timeout):
        # The port the browser took is written into the profile once it listens.
        server_file = os.path.join(self.profile, "WebDriverBiDiServer.json")
        deadline = time.time() + timeout
        while True:
            if self.process.poll() is not None:
                raise BrowserError("firefox ended with status %d before it listened" % self.process.returncode)
            try:
                with open(server_file) as data:
                    port = json.load(data)["ws_port"]
                self._socket = WebSocket("127.0.0.1", port, "/session")
                return
            except (OSError, ValueError, KeyError, WebSocketError):
                if time.time() > deadline:
                    raise BrowserError("firefox did not offer WebDriver BiDi in %d s" % timeout)
                time.sleep(0.1)

    def _call(self, method, params, timeout=30):
        self._next_id += 1
        wanted = self._next_id
        self._socket.send(json.dumps({"id": wanted, "method": method, "params": params}))
        deadline = time.time() + timeout
        while True:
            try:
                message = json.loads(self._socket.receive(deadline))
            except WebSocketError as error:
                raise BrowserError("%s: %s" % (method, error))
            if message.get("type") == "event":
                if message.get("method") == "log.entryAdded":
                    entry = message["params"]
                    self.console.append("%s: %s" % (entry.get("level"), entry.get("text")))
                continue
            if message.get("id") != wanted:
                continue
            if message.get("type") == "error":
                raise BrowserError("%s: %s: %s" % (method, message.get("error"), message.get("message")))
            return message.get("result", {})

    def call(self, method, **params):
        return self._call(method, params)

    def resize(self, width, height, ratio=1):
        """The page's viewport in CSS pixels, at that device-pixel ratio."""
        self.call("browsingContext.setViewport", context=self.context,
                  viewport={"width": width, "height": height}, devicePixelRatio=ratio)

    def evaluate(self, expression, timeout=30):
        """The value of EXPRESSION in the page (a promise awaited), passed back as JSON."""
        wrapped = "(async () => JSON.stringify(await (%s)))()" % expression
        result = self._call("script.evaluate", {"expression": wrapped, "target": {"context": self.context},
                                                "awaitPromise": True, "resultOwnership": "none"}, timeout)
        if result.get("type") == "exception":
            raise BrowserError("%s: %s" % (expression[:80], result["exceptionDetails"].get("text")))
        value = result["result"]
        return json.loads(value["value"]) if value.get("type") == "string" else None

    def navigate(self, url):
        self.url = url
        self.call("browsingContext.navigate", context=self.context, url=url, wait="interactive")

    def _act(self, source):
        self.call("input.performActions", context=self.context, actions=[source])

    def key(self, name):
        """Presses and releases a key named as the key script does ("Esc", "+", "]")."""
        value = KEYS.get(name, name)
        self._act({"type": "key", "id": "keyboard",
                   "actions": [{"type": "keyDown", "value": value}, {"type": "keyUp", "value": value}]})

    def wheel(self, x, y, delta_y):
        """One turn of the wheel over (x, y) in the viewport, the pointer moved there first."""
        self._act({"type": "pointer", "id": "mouse", "parameters": {"pointerType": "mouse"},
                   "actions": [{"type": "pointerMove", "x": round(x), "y": round(y)}]})
        self._act({"type": "wheel", "id": "wheel",
                   "actions": [{"type": "scroll", "x": round(x), "y": round(y), "deltaX": 0, "deltaY": delta_y}]})

    def tap(self, x, y):
        """A finger put down at (x, y) in the viewport and lifted."""
        self._act({"type": "pointer", "id": "finger", "parameters": {"pointerType": "touch"},
                   "actions": [{"type": "pointerMove", "x": round(x), "y": round(y)},
                               {"type": "pointerDown", "button": 0}, {"type": "pointerUp", "button": 0}]})

    def screenshot_png(self):
        return base64.b64decode(self.call("browsingContext.captureScreenshot", context=self.context,
                                          origin="viewport")["data"])

    def screenshot_image(self):
        """The viewport as shown, at the device's own pixels, as a Pillow image."""
        from PIL import Image
        return Image.open(io.BytesIO(self.screenshot_png())).convert("RGB")

    def screenshot(self, path):
        with open(path, "wb") as out:
            out.write(self.screenshot_png())

    def close(self):
        """Ends the browser (asked, then killed with its whole group) and removes its profile."""
        if self._socket:
            try:
                self._call("browser.close", {}, timeout=5)
            except BrowserError:
                pass
            self._socket.close()
            self._socket = None
        try:
            self.process.wait(timeout=5)
        except subprocess.TimeoutExpired:
            pass
        try:
            os.killpg(self.process.pid, signal.SIGKILL)
        except OSError:
            pass
        if self.process.poll() is None:
            self.process.wait(timeout=5)
        self.log.close()
        shutil.rmtree(self.profile, ignore_errors=True)
