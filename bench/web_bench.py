#!/usr/bin/python3
"""The browser build against the native game, in one run on this machine.

- frame rate at levels 0 and 150: headless chromium (software WebGL 2, frame rate unlimited)
  against the native game in a window under Xvfb/llvmpipe at the same size, medians of
  repeated runs, and their ratio;
- download size of the page, script, wasm and data, gzip-compressed as the server sends them;
- time from opening the page to the first menu frame (median of fresh loads);
- memory of the browser tab at level 150 (the wasm heap, and the tab's renderer process).

    web_bench.py [--build DIR] [--build-web DIR] [--size WxH] [--seconds S] [--runs N] [--cpus LIST]
                 [--gpu swiftshader,no-gpu] [--pace unlimited,60hz] [--split]

--cpus 2-3 (or running it under `taskset -c 2-3`) pins the bench and everything it starts:
chromium with its GPU process, the native game, Xvfb; both software rasterisers then share
the same CPUs.

--gpu names the ways chromium draws that are measured (tests/web/webgame.py GPU_FLAGS), each
against the same native runs: "swiftshader" puts WebGL and the compositor on SwiftShader and
has chromium count it as a GPU; "no-gpu" passes no GPU flags, so chromium does what it does on
a machine without a GPU (WebGL on SwiftShader, the page composited in software).

--pace names how chromium paces the page's frames (PACES below): "unlimited", as the native
game runs, or "60hz", as a browser shows a page.

--split shows where a browser frame at level 0 goes (paced at 60 Hz): the CPU time per frame
of SwiftShader's threads, the rest of chromium's GPU process, the tab and the browser, for the
whole frame and with parts of it left out in the page (LEAVE_OUT below), and with `perf` on
PATH the GPU process's time by library (the shader and pixel routines SwiftShader compiles at
run time show as its "swiftshader_jit" memory).
"""
import argparse
import base64
import gzip
import os
import resource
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
    """Steady frames a second of the native level in a window, and the CPU milliseconds per
    frame of the game and its X server: two runs of different lengths, so loading costs the
    same in both and drops out of the difference."""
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
            t, c = time.perf_counter(), children_cpu()
            subprocess.run(cmd, check=True, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            return time.perf_counter() - t, children_cpu() - c
        finally:
            shutil.rmtree(data, ignore_errors=True)

    (ta, ca), (tb, cb) = run(short), run(long_)
    return (long_ - short) / max(1e-6, tb - ta), (cb - ca) * 1000.0 / (long_ - short)


def children_cpu():
    r = resource.getrusage(resource.RUSAGE_CHILDREN)
    return r.ru_utime + r.ru_stime


# How chromium paces the page's frames. "unlimited" as the native game runs: a frame as soon as
# the last is done, but chromium's display compositor then draws without pause and takes most
# of a CPU (of the two the bench may use). "60hz" as a browser shows a page: a frame starts only
# on one of the screen's 60 ticks a second, so a frame's time rounds up to a whole tick.
PACES = {
    "unlimited": ["--disable-gpu-vsync", "--disable-frame-rate-limit"],
    "60hz": ["--disable-gpu-vsync"],
}


def browser(size, gpu="swiftshader", before_page=None, pace="unlimited"):
    return webgame.Browser(size, touch=True, gpu=gpu, before_page=before_page, extra_args=PACES[pace])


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


def start_level(b, url, level):
    b.open(url)
    put_level(b, level)
    b.driver.refresh()
    b.wait_for("window.roadhopFrames >= 2", 60)
    b.tap(b.centre("Canvas/Safe Area/Start Button"))
    # A long stay in the menu shows an advert first; close it and start again.
    end = time.time() + 40
    while b.scene() != 1 and time.time() < end:
        if b.rect_css("Advert Overlay/Advert Close"):
            b.wait_for("Module.ccall('roadhop_text','string',['string'],['Advert Overlay/Advert Countdown']).indexOf('earned') >= 0", 60)
            b.tap(b.centre("Advert Overlay/Advert Close"))
            time.sleep(0.5)
            b.tap(b.centre("Canvas/Safe Area/Start Button"))
        time.sleep(0.2)
    if b.scene() != 1:
        raise RuntimeError("the level did not start")
    time.sleep(2)  # past the load and its first frames


# Where the browser's CPU time goes: SwiftShader's drawing threads ("Thread<NN>"), the rest of
# the GPU process (the WebGL commands, the display compositor), the tab, the browser.
SHARES = ("SwiftShader", "GPU process", "tab", "browser")


def cpu_by_share(b):
    out = dict.fromkeys(SHARES, 0.0)
    for kind, share in (("gpu-process", "GPU process"), ("renderer", "tab"), ("browser", "browser")):
        for pid in webgame.chromium_processes(b.profile, kind):
            try:
                tasks = os.listdir(f"/proc/{pid}/task")
            except OSError:
                continue
            for tid in tasks:
                try:
                    with open(f"/proc/{pid}/task/{tid}/comm") as f:
                        name = f.read().strip()
                    with open(f"/proc/{pid}/task/{tid}/stat") as f:
                        fields = f.read().rsplit(")", 1)[1].split()
                except OSError:
                    continue
                worker = kind == "gpu-process" and name.startswith("Thread<")
                out["SwiftShader" if worker else share] += (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")
    return out


def measure_frames(b, seconds):
    """Frames a second over `seconds`, and the CPU milliseconds per frame of each share."""
    c0 = cpu_by_share(b)
    f0, t0 = b.js("return [window.roadhopFrames, performance.now()]")
    time.sleep(seconds)
    f1, t1 = b.js("return [window.roadhopFrames, performance.now()]")
    c1 = cpu_by_share(b)
    frames = max(1, f1 - f0)
    return frames / ((t1 - t0) / 1000.0), {k: (c1[k] - c0[k]) * 1000.0 / frames for k in SHARES}


def browser_fps(url, level, size, seconds, gpu, pace):
    b = browser(size, gpu, pace=pace)
    try:
        start_level(b, url, level)
        fps, ms = measure_frames(b, seconds)
        memory = tab_memory(b) if level >= 150 else None
        return fps, sum(ms.values()), memory
    finally:
        b.close()


def status_bytes(pids, field):
    total = 0
    for pid in pids:
        try:
            with open(f"/proc/{pid}/status") as f:
                for line in f:
                    if line.startswith(field + ":"):
                        total += int(line.split()[1]) * 1024
        except OSError:
            continue
    return total


def smaps_rollup(pid):
    out = {}
    try:
        with open(f"/proc/{pid}/smaps_rollup") as f:
            for line in f:
                head = line.split()
                if len(head) == 3 and head[2] == "kB":
                    out[head[0].rstrip(":")] = int(head[1]) * 1024
    except OSError:
        pass
    return out


def mapping_rss(pid, size):
    """Resident bytes of the process's largest-resident private writable mapping of exactly
    `size` bytes with no file behind it: the wasm memory."""
    best, cur = 0, None
    try:
        with open(f"/proc/{pid}/smaps") as f:
            for line in f:
                head = line.split()
                if "-" in head[0] and len(head) >= 5:
                    lo, hi = (int(v, 16) for v in head[0].split("-"))
                    cur = hi - lo == size and head[1].startswith("rw") and len(head) == 5
                elif head[0] == "Rss:" and cur:
                    best = max(best, int(head[1]) * 1024)
    except OSError:
        pass
    return best


def tab_memory(b):
    """The tab's memory. Chromium keeps more than one renderer (a spare for the next page),
    and each maps chromium's own code, shared by all of its processes: the tab is the renderer
    with the most private memory, and what is its own is what no other process shares."""
    renderers = webgame.chromium_processes(b.profile, "renderer")
    rollups = {pid: smaps_rollup(pid) for pid in renderers}
    tab = max(renderers, key=lambda pid: rollups[pid].get("Private_Dirty", 0))
    own = rollups[tab].get("Private_Dirty", 0) + rollups[tab].get("Private_Clean", 0)
    heap = b.js("return Module.HEAP8.length")
    b.driver.execute_cdp_cmd("Performance.enable", {})
    metrics = {m["name"]: m["value"]
               for m in b.driver.execute_cdp_cmd("Performance.getMetrics", {})["metrics"]}
    return {
        "wasm heap": heap,
        "of it touched": mapping_rss(tab, heap),
        "JS heap used": metrics.get("JSHeapUsedSize", 0),
        "tab's own (private)": own,
        "tab resident": rollups[tab].get("Rss", 0),
        f"all {len(renderers)} renderers resident": sum(r.get("Rss", 0) for r in rollups.values()),
        "GPU process resident": status_bytes(webgame.chromium_processes(b.profile, "gpu-process"), "VmRSS"),
    }


# Parts of the frame left out in the page, to see what each costs: a script run before the
# page's own that edits the shaders it compiles or skips draw calls.
LEAVE_OUT = {
    "nothing": "",
    # The mesh shader (the one with a shadow sampler) reads no shadow map: every lookup lit.
    "shadow lookups": """
        const source = WebGL2RenderingContext.prototype.shaderSource;
        WebGL2RenderingContext.prototype.shaderSource = function (s, text) {
            if (/uniform\s+sampler2DShadow/.test(text))
                text = text.replace(/\\n/, '\\n#define texture(a, b) 1.0\\n');
            return source.call(this, s, text);
        };""",
    # Every mesh fragment a constant colour: the pixels cost only SwiftShader's own work.
    "mesh shading": """
        const source = WebGL2RenderingContext.prototype.shaderSource;
        WebGL2RenderingContext.prototype.shaderSource = function (s, text) {
            if (/uniform\s+sampler2DShadow/.test(text)) {
                const out = /out\\s+vec4\\s+(\\w+)\\s*;/.exec(text)[1];
                text = text.slice(0, text.lastIndexOf('void main')) + 'void main() { ' + out + ' = vec4(0.5, 0.5, 0.5, 1.0); }';
            }
            return source.call(this, s, text);
        };""",
    # The shadow map's drawing: the draws into a framebuffer whose depth is a texture.
    "shadow map drawing": """
        const P = WebGL2RenderingContext.prototype, bind = P.bindFramebuffer, attach = P.framebufferTexture2D,
              draw = P.drawElementsInstanced, maps = new Set();
        let bound = null;
        P.bindFramebuffer = function (target, fb) { if (target != this.READ_FRAMEBUFFER) bound = fb; return bind.apply(this, arguments); };
        P.framebufferTexture2D = function (target, point) { if (point == this.DEPTH_ATTACHMENT) maps.add(bound); return attach.apply(this, arguments); };
        P.drawElementsInstanced = function () { if (!maps.has(bound)) return draw.apply(this, arguments); };""",
    # The sky: the one draw of a single triangle.
    "sky": """
        const P = WebGL2RenderingContext.prototype, draw = P.drawArrays;
        P.drawArrays = function (mode, first, count) { if (count != 3) return draw.apply(this, arguments); };""",
    "mesh draws": """
        WebGL2RenderingContext.prototype.drawElementsInstanced = function () {};""",
    "every draw": """
        for (const name of ['drawElementsInstanced', 'drawArrays', 'drawElements', 'blitFramebuffer'])
            WebGL2RenderingContext.prototype[name] = function () {};""",
    # What is left is showing the frame: chromium's own clear of a new drawing buffer and the
    # compositor's copy of it to the screen.
    "every draw and clear": """
        for (const name of ['drawElementsInstanced', 'drawArrays', 'drawElements', 'blitFramebuffer', 'clear'])
            WebGL2RenderingContext.prototype[name] = function () {};""",
}


def perf_by_library(pid, seconds):
    """Shares of the process's CPU samples by library, largest first."""
    if not shutil.which("perf"):
        return None
    with tempfile.TemporaryDirectory() as d:
        data = os.path.join(d, "perf.data")
        rec = subprocess.run(["perf", "record", "-q", "-F", "999", "-p", str(pid), "-o", data, "--",
                              "sleep", str(seconds)], stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
        if rec.returncode != 0:
            return None
        rep = subprocess.run(["perf", "report", "-i", data, "--sort", "dso", "--stdio", "-q"],
                             capture_output=True, text=True)
    shares = []
    for line in rep.stdout.splitlines():
        parts = line.split()
        if len(parts) >= 2 and parts[0].endswith("%"):
            shares.append((float(parts[0].rstrip("%")), " ".join(parts[1:])))
    return shares


def frame_split(url, size, seconds, gpu, pace):
    print(f"where a browser frame goes (level 0, {gpu}, {pace}): CPU ms per frame, " + " / ".join(SHARES))
    full = None
    for part, script in LEAVE_OUT.items():
        b = browser(size, gpu, before_page=script or None, pace=pace)
        try:
            start_level(b, url, 0)
            fps, ms = measure_frames(b, seconds)
            if part == "nothing":
                full = ms
                gpu_pids = webgame.chromium_processes(b.profile, "gpu-process")
                shares = perf_by_library(gpu_pids[0], seconds) if gpu_pids else None
        finally:
            b.close()
        total = sum(ms.values())
        saved = f" (saves {sum(full.values()) - total:.1f})" if part != "nothing" else ""
        print(f"  {'left out: ' + part:26} {fps:5.1f} fps  " +
              " / ".join(f"{ms[k]:5.1f}" for k in SHARES) + f" ms, in all {total:.1f}{saved}")
        if part == "nothing" and shares:
            print("  the GPU process's time by library: " +
                  ", ".join(f"{name} {share:.0f} %" for share, name in shares[:6]))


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
    p.add_argument("--gpu", default="swiftshader,no-gpu",
                   help="how chromium draws, one or more of " + ", ".join(webgame.GPU_FLAGS))
    p.add_argument("--pace", default="unlimited,60hz",
                   help="how chromium paces frames, one or more of " + ", ".join(PACES))
    p.add_argument("--split", action="store_true", help="where a browser frame at level 0 goes")
    a = p.parse_args()
    gpus, paces = a.gpu.split(","), a.pace.split(",")
    for name, chosen, known in (("--gpu", gpus, webgame.GPU_FLAGS), ("--pace", paces, PACES)):
        for c in chosen:
            if c not in known:
                p.error(f"{name}: {c} is none of " + ", ".join(known))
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
            n = statistics.median(fps for fps, _ in native)
            print(f"level {level} at {size[0]}x{size[1]}: native {n:.1f} fps, "
                  f"{statistics.median(ms for _, ms in native):.1f} CPU ms a frame (runs "
                  f"{', '.join(f'{fps:.1f}' for fps, _ in native)})")
            for gpu in gpus:
                for pace in paces:
                    web, memory = [], None
                    for _ in range(a.runs):
                        fps, ms, mem = browser_fps(url, level, size, a.seconds, gpu, pace)
                        web.append((fps, ms))
                        memory = mem or memory
                    w = statistics.median(fps for fps, _ in web)
                    print(f"  browser ({gpu}, {pace}) {w:.1f} fps, ratio {w / n:.2f} (goal at least 0.7), "
                          f"{statistics.median(ms for _, ms in web):.1f} CPU ms a frame; runs "
                          f"{', '.join(f'{fps:.1f}' for fps, _ in web)}")
                    if memory:
                        print(f"  tab memory at level {level} ({gpu}, {pace}): " +
                              ", ".join(f"{k} {v / mb:.0f} MB" for k, v in memory.items()))
        if a.split:
            # Paced, so chromium's compositor spends nothing on frames the page did not draw.
            for gpu in gpus:
                frame_split(url, size, a.seconds, gpu, "60hz")


if __name__ == "__main__":
    main()
