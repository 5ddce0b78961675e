"""A real browser on the browser build: Debian's chromium driven by chromedriver, the build's
folder served on loopback, touches sent as the browser's own touch events."""
import contextlib
import functools
import http.server
import os
import shutil
import sys
import tempfile
import threading
import time
import unittest

from selenium import webdriver
from selenium.webdriver.chrome.service import Service

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
sys.path.insert(0, os.path.join(ROOT, "scripts"))
import importlib.util  # noqa: E402

_spec = importlib.util.spec_from_file_location("web_serve", os.path.join(ROOT, "scripts", "web-serve.py"))
web_serve = importlib.util.module_from_spec(_spec)
_spec.loader.exec_module(web_serve)

PHONE_PORTRAIT = (390, 844)
PHONE_LANDSCAPE = (844, 390)


def find_chromium():
    for name in (os.environ.get("ROADHOP_CHROMIUM"), "chromium", "chromium-browser", "google-chrome"):
        if name and shutil.which(name):
            return shutil.which(name)
    return None


def find_chromedriver():
    for name in (os.environ.get("ROADHOP_CHROMEDRIVER"), "chromedriver"):
        if name and shutil.which(name):
            return shutil.which(name)
    return None


def run_tests(build, args):
    """Runs this module's test cases on the browser build in `build`, or exits 77 (skipped) when
    there is no build or no browser."""
    if not os.path.isfile(os.path.join(build, "roadhop.js")):
        print(f"skipped: no browser build in {build} (scripts/web --build-only makes one)")
        sys.exit(77)
    if not find_chromium() or not find_chromedriver():
        print("skipped: chromium and chromedriver are not on PATH (scripts/web-deps installs them)")
        sys.exit(77)
    unittest.main(argv=[sys.argv[0]] + args, verbosity=2)


@contextlib.contextmanager
def serve(folder):
    handler = functools.partial(web_serve.Handler, directory=folder)
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), handler)
    thread = threading.Thread(target=server.serve_forever, daemon=True)
    thread.start()
    try:
        yield f"http://127.0.0.1:{server.server_address[1]}/"
    finally:
        server.shutdown()
        server.server_close()


# How chromium draws: WebGL and the compositor both on SwiftShader, which chromium then counts
# as a GPU ("swiftshader"), or what it picks by itself on a machine without a GPU ("no-gpu":
# WebGL still on SwiftShader, the page composited in software).
GPU_FLAGS = {
    "swiftshader": ["--use-angle=swiftshader", "--enable-unsafe-swiftshader", "--ignore-gpu-blocklist"],
    "no-gpu": [],
}


class Browser:
    """One chromium with its own profile folder (so saved progress can outlive a page)."""

    def __init__(self, size, touch=True, pixel_ratio=1.0, profile=None, extra_args=(),
                 before_page=None, downloads=None, gpu="swiftshader"):
        """`before_page`: a script run in every page before its own (a pad plugged in, a
        recorder of calls); `downloads`: the folder downloads land in; `gpu`: a GPU_FLAGS key."""
        self.profile = profile or tempfile.mkdtemp(prefix="roadhop-chromium-")
        self.own_profile = profile is None
        o = webdriver.ChromeOptions()
        if downloads:
            o.add_experimental_option("prefs", {"download.default_directory": downloads,
                                                "download.prompt_for_download": False})
        o.binary_location = find_chromium()
        args = ["--headless=new"] + GPU_FLAGS[gpu] + [
                "--no-first-run", "--disable-background-networking",
                "--disable-component-update", "--disable-sync", "--disable-quic",
                "--disable-default-apps", "--autoplay-policy=document-user-activation-required",
                f"--user-data-dir={self.profile}", f"--window-size={size[0]},{size[1]}"]
        if hasattr(os, "geteuid") and os.geteuid() == 0:
            args.append("--no-sandbox")  # chromium refuses to start as root otherwise
        for a in list(args) + list(extra_args):
            o.add_argument(a)
        o.set_capability("goog:loggingPrefs", {"browser": "ALL"})
        self.driver = webdriver.Chrome(service=Service(find_chromedriver()), options=o)
        self.size = size
        self.driver.execute_cdp_cmd("Emulation.setDeviceMetricsOverride", {
            "width": size[0], "height": size[1], "deviceScaleFactor": pixel_ratio,
            "mobile": touch})
        if touch:
            self.driver.execute_cdp_cmd("Emulation.setTouchEmulationEnabled",
                                        {"enabled": True, "maxTouchPoints": 5})
        if downloads:
            self.driver.execute_cdp_cmd("Browser.setDownloadBehavior",
                                        {"behavior": "allow", "downloadPath": downloads})
        if before_page:
            self.driver.execute_cdp_cmd("Page.addScriptToEvaluateOnNewDocument",
                                        {"source": before_page})
        self.log = []

    def close(self):
        with contextlib.suppress(Exception):
            self.driver.quit()
        if self.own_profile:
            shutil.rmtree(self.profile, ignore_errors=True)

    def open(self, url, timeout=60):
        self.driver.get(url)
        return self.wait_for("window.roadhopFrames >= 2", timeout)

    def js(self, script, *args):
        return self.driver.execute_script(script, *args)

    def wait_for(self, condition, timeout=30):
        end = time.time() + timeout
        while time.time() < end:
            if self.js(f"return !!({condition});"):
                return True
            self.drain_log()
            time.sleep(0.1)
        self.drain_log()
        raise AssertionError(f"timed out waiting for {condition}\n" + "\n".join(self.log[-30:]))

    def drain_log(self):
        with contextlib.suppress(Exception):
            for entry in self.driver.get_log("browser"):
                self.log.append(entry["message"])

    # What the game shows.
    def scene(self):
        return self.js("return Module._roadhop_scene();")

    def text(self, path):
        return self.js("return Module.ccall('roadhop_text', 'string', ['string'], [arguments[0]]);", path)

    def position(self, tag):
        """World position of the first object with `tag` (x, y, z)."""
        t = self.js("return Module.ccall('roadhop_position', 'string', ['string'], [arguments[0]]);", tag)
        assert t, f"nothing tagged {tag}"
        return tuple(float(v) for v in t.split())

    def rect_css(self, path):
        """A control's rectangle in the page's layout pixels, top-left origin (x, y, w, h)."""
        r = self.js("""
            const t = Module.ccall('roadhop_rect', 'string', ['string'], [arguments[0]]);
            if (!t) return null;
            const [x, y, w, h] = t.split(' ').map(Number);
            const c = document.getElementById('canvas');
            const k = c.clientWidth / c.width;
            return [x * k, (c.height - y - h) * k, w * k, h * k];""", path)
        return r

    def centre(self, path):
        r = self.rect_css(path)
        assert r, f"{path} is not on screen"
        return (r[0] + r[2] / 2, r[1] + r[3] / 2)

    # The browser's own touch events, as a finger makes them.
    def touch(self, kind, points):
        self.driver.execute_cdp_cmd("Input.dispatchTouchEvent", {
            "type": kind,
            "touchPoints": [{"x": x, "y": y, "id": i, "radiusX": 4, "radiusY": 4, "force": 1}
                            for i, (x, y) in points]})

    def tap(self, point):
        self.touch("touchStart", [(0, point)])
        time.sleep(0.12)
        self.touch("touchEnd", [])

    # A mouse and a keyboard, as the browser gets them from the system.
    def click(self, point):
        for kind in ("mouseMoved", "mousePressed", "mouseReleased"):
            self.driver.execute_cdp_cmd("Input.dispatchMouseEvent", {
                "type": kind, "x": point[0], "y": point[1], "button": "left", "clickCount": 1})
            time.sleep(0.05)

    KEYS = {"Enter": (13, "\r"), "Escape": (27, ""), "F11": (122, ""), "w": (87, "w"),
            "o": (79, "o")}

    def key(self, name, down=True):
        code, text = self.KEYS[name]
        event = {"type": ("keyDown" if text else "rawKeyDown") if down else "keyUp",
                 "key": name, "windowsVirtualKeyCode": code, "nativeVirtualKeyCode": code,
                 "code": ("Key" + name.upper()) if len(name) == 1 else name}
        if down and text:
            event["text"] = text
        self.driver.execute_cdp_cmd("Input.dispatchKeyEvent", event)

    def press(self, name):
        self.key(name)
        time.sleep(0.12)
        self.key(name, down=False)

    def screenshot(self, path):
        self.driver.save_screenshot(path)
