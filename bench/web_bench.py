#!/usr/bin/python3
"""The browser build against the native game, in one run on this machine.

- frame rate at levels 0 and 150: headless chromium (software WebGL 2, frame rate unlimited)
  against the native game in a window under Xvfb/llvmpipe at the same size, medians of
  repeated runs, and their ratio;
- download size of the page, script, wasm and data, gzip-compressed as the server sends them;
- time from opening the page to the first menu frame (median of fresh loads);
- memory of the browser tab at level 150 (the wasm heap, and the tab's renderer process).

    web_bench.py [--build DIR] [--build-web DIR] [--size WxH] [--seconds S] [--runs N] [--cpus LIST]

--cpus 2-3 (or running it under `taskset -c 2-3`) pins the bench and everything it starts:
chromium with its GPU process, the native game, Xvfb; both software rasterisers then share
the same CPUs.
"""
import argparse
import base64
import gzip
import os
import shutil
import sqlite3
import statistics
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)
sys.path.insert(0, os.path.join(ROOT, "tests", "web"))
import webgame  # noqa: E402


def prefs_file(folder, level):
    """A saved game at `level`, in the preferences store's own layout. The 3D view is held at
    full size: the automatic scale would draw the slower side smaller, and the two rates
    would then be of different frames."""
    os.makedirs(folder, exist_ok=True)
    path = os.path.join(folder, "prefs.sqlite")
    db = sqlite3.connect(path)
    db.execute("PRAGMA journal_mode=DELETE")
    db.execute("CREATE TABLE IF NOT EXISTS prefs(key TEXT PRIMARY KEY NOT NULL, kind INTEGER NOT NULL, value)")
    db.execute("INSERT OR REPLACE INTO prefs VALUES('Level', 0, ?)", (level,))
    db.execute("INSERT OR REPLACE INTO prefs VALUES('Settings Render Scale Auto', 0, 0)")
    db.commit()
    db.close()
    return path


def native_fps(build, level, size, seconds):
    """Steady frames a second of the native level in a window: two runs of different lengths,
    so loading costs the same in both and drops out of the difference."""
    exe = os.path.join(build, "roadhop")
    short, long_ = 120, 120 + int(seconds * 60)

    def run(frames):
        data = tempfile.mkdtemp(prefix="roadhop-bench-")
        try:
            prefs_file(data, level)
            cmd = [exe, "--scene", "1", "--frames", str(frames), "--data-dir", data,
                   "--width", str(size[0]), "--height", str(size[1]), "--quiet", "--seed", "1"]
            if not os.environ.get("DISPLAY"):
                cmd = ["xvfb-run", "-a", "-s", "-screen 0 1920x1080x24"] + cmd
            env = dict(os.environ, ALSOFT_DRIVERS="null")
            t = time.perf_counter()
            subprocess.run(cmd, check=True, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            return time.perf_counter() - t
        finally:
            shutil.rmtree(data, ignore_errors=True)

    a, b = run(short), run(long_)
    return (long_ - short) / max(1e-6, b - a)


def browser(size, profile=None):
    return webgame.Browser(size, touch=True, profile=profile,
                           extra_args=["--disable-gpu-vsync", "--disable-frame-rate-limit"])


def put_level(b, level):
    """Replaces the page's saved game with one at `level` and copies it to IndexedDB."""
    with tempfile.TemporaryDirectory() as d:
        with open(prefs_file(d, level), "rb") as f:
            data = base64.b64encode(f.read()).decode()
    b.driver.execute_async_script("""
        const done = arguments[arguments.length - 1];
        const FS = Module.FS, dir = '/data/roadhop';
        for (const name of ['prefs.sqlite-wal', 'prefs.sqlite-shm', 'prefs.sqlite-journal'])
            try { FS.unlink(dir + '/' + name); } catch (e) {}
        FS.writeFile(dir + '/prefs.sqlite', Uint8Array.from(atob(arguments[0]), c => c.charCodeAt(0)));
        FS.syncfs(false, (err) => done(err ? String(err) : ''));""", data)


def browser_fps(url, level, size, seconds):
    b = browser(size)
    try:
        b.open(url)
        put_level(b, level)
        b.driver.refresh()
        b.wait_for("window.roadhopFrames >= 2", 60)
        b.tap(b.centre("Canvas/Safe Area/Start Button"))
        # A long stay in the menu shows an advert first; close it and start again.
        end = time.time() + 40
        while b.scene() != 1 and time.time() < end:
            if b.rect_css("Advert Overlay/Advert Close"):
                b.wait_for("Module.ccall('roadhop_text','string',['string'],['Advert Overlay/Advert Countdown']).indexOf('earned') >= 0", 30)
                b.tap(b.centre("Advert Overlay/Advert Close"))
                time.sleep(0.5)
                b.tap(b.centre("Canvas/Safe Area/Start Button"))
            time.sleep(0.2)
        if b.scene() != 1:
            raise RuntimeError("the level did not start")
        time.sleep(2)  # past the load and its first frames
        f0, t0 = b.js("return [window.roadhopFrames, performance.now()]")
        time.sleep(seconds)
        f1, t1 = b.js("return [window.roadhopFrames, performance.now()]")
        memory = None
        if level >= 150:
            heap = b.js("return Module.HEAP8.length")
            memory = (heap, renderer_rss(b.profile))
        return (f1 - f0) / ((t1 - t0) / 1000.0), memory
    finally:
        b.close()


def renderer_rss(profile):
    """Resident memory of this browser's renderer processes (the tab), bytes: renderers whose
    ancestors include the browser started with `profile`."""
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

    def descends(pid):
        for _ in range(16):
            if pid in ours:
                return True
            pid = procs.get(pid, ("0",))[0]
        return False

    total = 0
    for pid, (_, cmd) in procs.items():
        if b"--type=renderer" not in cmd or not descends(pid):  # substring of the line
            continue
        try:
            with open(f"/proc/{pid}/status") as f:
                for line in f:
                    if line.startswith("VmRSS:"):
                        total += int(line.split()[1]) * 1024
        except OSError:
            continue
    return total


def first_frame_seconds(url, size):
    b = browser(size)
    try:
        b.open(url)
        return b.js("return window.roadhopFirstFrameAt") / 1000.0
    finally:
        b.close()


def download_sizes(build_web):
    out = {}
    for name in ("index.html", "roadhop-page.js", "roadhop.js", "roadhop.wasm", "roadhop.data"):
        with open(os.path.join(build_web, name), "rb") as f:
            raw = f.read()
        out[name] = (len(raw), len(gzip.compress(raw, 6)))
    return out


def cpu_list(text):
    cpus = set()
    for part in text.split(","):
        first, _, last = part.partition("-")
        cpus.update(range(int(first), int(last or first) + 1))
    return cpus


def main():
    p = argparse.ArgumentParser()
    p.add_argument("--build", default=os.path.join(ROOT, "build"))
    p.add_argument("--build-web", default=os.path.join(ROOT, "build-web"))
    # The native window is held to 600 x 800 and more in portrait, so a phone-shaped size both
    # can take.
    p.add_argument("--size", default="600x1300")
    p.add_argument("--seconds", type=float, default=8)
    p.add_argument("--runs", type=int, default=3)
    p.add_argument("--cpus", help="pin to these CPUs, as taskset -c takes them (2-3, 0,2)")
    a = p.parse_args()
    if a.cpus:
        os.sched_setaffinity(0, cpu_list(a.cpus))
    print(f"on CPUs {','.join(map(str, sorted(os.sched_getaffinity(0))))}")
    size = tuple(int(v) for v in a.size.split("x"))
    mb = 1024 * 1024

    sizes = download_sizes(a.build_web)
    total = sum(z for _, z in sizes.values())
    print("download (gzip):")
    for name, (raw, z) in sizes.items():
        print(f"  {name:16} {raw / mb:6.2f} MB  gzip {z / mb:6.2f} MB")
    print(f"  total gzip {total / mb:.2f} MB (goal under 8)")

    with webgame.serve(a.build_web) as url:
        firsts = [first_frame_seconds(url, size) for _ in range(a.runs)]
        print(f"first menu frame after opening the page: median {statistics.median(firsts):.2f} s "
              f"of {', '.join(f'{v:.2f}' for v in firsts)} (goal under 3)")
        for level in (0, 150):
            native = [native_fps(a.build, level, size, a.seconds) for _ in range(a.runs)]
            web, memory = [], None
            for _ in range(a.runs):
                fps, mem = browser_fps(url, level, size, a.seconds)
                web.append(fps)
                memory = mem or memory
            n, w = statistics.median(native), statistics.median(web)
            print(f"level {level} at {size[0]}x{size[1]}: browser {w:.1f} fps, native {n:.1f} fps, "
                  f"ratio {w / n:.2f} (goal at least 0.7); runs browser "
                  f"{', '.join(f'{v:.1f}' for v in web)}, native {', '.join(f'{v:.1f}' for v in native)}")
            if memory:
                print(f"tab memory at level {level}: wasm heap {memory[0] / mb:.0f} MB, "
                      f"renderer process {memory[1] / mb:.0f} MB resident")


if __name__ == "__main__":
    main()
