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


def chromium_processes(profile, kind):
    """Pids of the processes of the browser started with `profile`: its own ("browser") or its
    children of a `--type=` (renderer: the tab; gpu-process)."""
    procs = {}
    for pid in filter(str.isdigit, os.listdir("/proc")):
        try:
            with open(f"/proc/{pid}/cmdline", "rb") as f:
                cmd = f.read().replace(b"\0", b" ")  # chromium rewrites its own as one line
            with open(f"/proc/{pid}/stat") as f:
                ppid = f.read().rsplit(")", 1)[1].split()[1]
            procs[pid] = (ppid, cmd)
        except (OSError, IndexError):
            continue
    ours = {pid for pid, (_, cmd) in procs.items() if profile.encode() in cmd}
    if kind == "browser":
        return [pid for pid in ours if b"--type=" not in procs[pid][1]]

    def descends(pid):
        for _ in range(16):
            if pid in ours:
                return True
            pid = procs.get(pid, ("0",))[0]
        return False

    tag = f"--type={kind}".encode()
    return [pid for pid, (_, cmd) in procs.items() if tag in cmd and descends(pid)]  # substring of the line


def keep_pinned(profile, stop):
    """Holds every thread of the browser started with `profile` to the CPUs this process may
    use, looking again every quarter second until `stop` is set. SwiftShader sets its workers'
    affinity itself, to the machine's first CPUs, as many as it was given (0-8 for 6-14), so
    they would draw on CPUs kept for other work."""
    cpus = os.sched_getaffinity(0)
    if cpus == set(range(os.cpu_count())):
        return

    def watch():
        pids, looks = [], 0
        while not stop.wait(0.25):
            if looks % 8 == 0:  # a new page may bring a new renderer; the threads change often
                pids = [pid for kind in ("browser", "gpu-process", "renderer", "utility")
                        for pid in chromium_processes(profile, kind)]
            looks += 1
            pin_threads(pids, cpus)

    threading.Thread(target=watch, daemon=True).start()


def pin_threads(pids, cpus):
    for pid in pids:
        try:
            tasks = os.listdir(f"/proc/{pid}/task")
        except OSError:
            continue
        for tid in tasks:
            try:
                if os.sched_getaffinity(int(tid)) != cpus:
                    os.sched_setaffinity(int(tid), cpus)
            except OSError:
                pass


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
        self.pinning = threading.Event()
        keep_pinned(self.profile, self.pinning)

    def close(self):
        self.pinning.set()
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
