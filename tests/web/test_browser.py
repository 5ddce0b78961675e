#!/usr/bin/python3
"""The browser build in a real chromium, on a phone's screen with touch: the menu appears and
looks as it should, a tap on START starts level 0, holding GO (with a second finger on steer)
drives the car, and coins earned survive a reload and a closed browser.

    test_browser.py BUILD_WEB_DIR [--update-references] [unittest options]
Exits 77 (skipped) when there is no browser build or no chromium.
"""
import os
import re
import shutil
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import webgame  # noqa: E402

HERE = os.path.dirname(os.path.abspath(__file__))
REFERENCES = os.path.join(HERE, "reference")
BUILD = None
UPDATE = False

START = "Canvas/Safe Area/Start Button"
COINS_MENU = "Canvas/Safe Area/Balance/Coin Text"
SPEED = "Canvas/Gameplay UI/Speed Text"
GO = "Canvas/Mobile UI/Throttle Btn"
RIGHT = "Canvas/Mobile UI/Right Btn"
ADVERT_CLOSE = "Advert Overlay/Advert Close"
ADVERT_COUNTDOWN = "Advert Overlay/Advert Countdown"
FINAL_PANEL = "Canvas/Final Panel"
FINAL_ADVERT = "Canvas/Final Panel/Card/Ads Place/Ads Button"
FINAL_MENU = "Canvas/Final Panel/Card/Buttons/Main Menu"
SETTINGS = "Canvas/Safe Area/Settings Button"
QUIT = "Canvas/Safe Area/Menu Buttons/Quit Button"
FULLSCREEN = "Canvas/Safe Area/Settings Panel/Card/Fullscreen Button"


def number(text):
    m = re.search(r"-?\d+", text or "")
    return int(m.group()) if m else None


def image_difference(a_path, b_path):
    """Mean absolute difference per channel (0..255) of two screenshots, at a quarter size so
    a pixel's worth of movement does not count; None when the sizes differ."""
    from PIL import Image, ImageChops, ImageStat
    a, b = Image.open(a_path).convert("RGB"), Image.open(b_path).convert("RGB")
    if a.size != b.size:
        return None
    small = (max(1, a.size[0] // 4), max(1, a.size[1] // 4))
    diff = ImageChops.difference(a.resize(small, Image.BILINEAR), b.resize(small, Image.BILINEAR))
    return sum(ImageStat.Stat(diff).mean) / 3


class BrowserGame(unittest.TestCase):
    def setUp(self):
        self.browsers = []
        self.server = webgame.serve(BUILD)
        self.origin = self.server.__enter__()
        # No room server is asked for a configuration: whatever else listens on this machine's
        # default ports must not change what the menu shows.
        self.url = self.origin + "index.html?config=http://127.0.0.1:9/config"

    def tearDown(self):
        for b in self.browsers:
            b.close()
        self.server.__exit__(None, None, None)

    def browser(self, size, **kw):
        b = webgame.Browser(size, **kw)
        self.browsers.append(b)
        return b

    def close_browser(self, b):
        b.close()
        self.browsers.remove(b)

    # The steps a player takes.
    def start_level(self, b, start=None, close_advert=None):
        """START (a tap unless `start` says otherwise); the advert a new player's first start
        shows is watched to the end and closed (`close_advert`), then START again."""
        start = start or (lambda: b.tap(b.centre(START)))
        close_advert = close_advert or (lambda: b.tap(b.centre(ADVERT_CLOSE)))
        start()
        deadline = time.time() + 30
        while b.scene() != 1 and time.time() < deadline:
            if b.rect_css(ADVERT_CLOSE):
                b.wait_for(f"Module.ccall('roadhop_text','string',['string'],['{ADVERT_COUNTDOWN}']).indexOf('earned') >= 0", 30)
                close_advert()
                b.wait_for(f"!Module.ccall('roadhop_rect','string',['string'],['{ADVERT_CLOSE}'])", 10)
                start()
            time.sleep(0.2)
        self.assertEqual(b.scene(), 1, "START did not start the level")
        b.wait_for(f"Module.ccall('roadhop_rect','string',['string'],['{GO}'])", 20)
        time.sleep(4)  # the countdown before the car may move

    def top_speed(self, b, seconds=3):
        top = self.speed(b)
        end = time.time() + seconds
        while time.time() < end:
            top = max(top, self.speed(b))
            time.sleep(0.2)
        return top

    def speed(self, b):
        return number(b.text(SPEED)) or 0

    def test_menu_appears_in_portrait_and_landscape(self):
        for name, size in (("portrait", webgame.PHONE_PORTRAIT), ("landscape", webgame.PHONE_LANDSCAPE)):
            with self.subTest(name):
                b = self.browser(size)
                b.open(self.url)
                b.wait_for("window.roadhopFrames >= 30", 30)
                self.assertEqual(b.scene(), 0)
                # The drawing buffer follows the page's size.
                self.assertEqual(b.js("const c = document.getElementById('canvas'); return [c.width, c.height];"),
                                 list(size))
                x, y = b.centre(START)
                self.assertTrue(0 < x < size[0] and 0 < y < size[1], f"START at {x},{y} is off screen")
                shot = os.path.join(tempfile.gettempdir(), f"roadhop-web-menu-{name}.png")
                b.screenshot(shot)
                reference = os.path.join(REFERENCES, f"menu-{name}.png")
                if UPDATE:
                    os.makedirs(REFERENCES, exist_ok=True)
                    shutil.copy(shot, reference)
                diff = image_difference(shot, reference)
                self.assertIsNotNone(diff, f"{shot} is not the size of {reference}")
                print(f"menu {name}: {diff:.1f} from the reference", file=sys.stderr)
                self.assertLess(diff, 12.0, f"{shot} differs from {reference} by {diff:.1f}")
                # Turned the other way up, the drawing buffer follows.
                turned = (size[1], size[0])
                b.driver.execute_cdp_cmd("Emulation.setDeviceMetricsOverride", {
                    "width": turned[0], "height": turned[1], "deviceScaleFactor": 1, "mobile": True})
                b.wait_for(f"document.getElementById('canvas').width == {turned[0]} && "
                           f"document.getElementById('canvas').height == {turned[1]}", 10)
                self.close_browser(b)

    def test_tap_start_then_hold_go_with_steer_drives_the_car(self):
        b = self.browser(webgame.PHONE_PORTRAIT)
        b.open(self.url)
        self.start_level(b)
        before = self.speed(b)
        go, right = b.centre(GO), b.centre(RIGHT)
        b.touch("touchStart", [(0, go)])
        top = before
        end = time.time() + 3
        while time.time() < end:
            top = max(top, self.speed(b))
            time.sleep(0.2)
        self.assertGreater(top, before + 10, f"holding GO took the speed from {before} to {top} only")
        # A second finger on steer while the first still holds GO: the car keeps its speed and
        # turns right (+X).
        x0 = b.position("Player")[0]
        b.touch("touchStart", [(0, go), (1, right)])
        time.sleep(1.5)
        x1 = b.position("Player")[0]
        still = self.speed(b)
        b.touch("touchEnd", [])
        self.assertGreater(x1 - x0, 1.0, f"steering with a second finger moved the car from x {x0:.2f} to {x1:.2f}")
        self.assertGreater(still, before + 10, "GO let go when a second finger came")

    # Counts the page's instanced draws and vertex attribute pointers.
    GL_CALLS = """
        window.roadhopGl = {draws: 0, pointers: 0};
        const P = WebGL2RenderingContext.prototype, draw = P.drawElementsInstanced, point = P.vertexAttribPointer;
        P.drawElementsInstanced = function () { window.roadhopGl.draws++; return draw.apply(this, arguments); };
        P.vertexAttribPointer = function () { window.roadhopGl.pointers++; return point.apply(this, arguments); };"""

    def test_driving_draws_without_pointing_vertex_attributes_each_draw(self):
        # Every pointer is a call the browser's GPU process checks: the batches' vertex arrays
        # are kept from frame to frame, so a drive with the road coming into view makes far
        # fewer of them than draws.
        b = self.browser(webgame.PHONE_PORTRAIT, before_page=self.GL_CALLS)
        b.open(self.url)
        self.start_level(b)
        b.touch("touchStart", [(0, b.centre(GO))])
        time.sleep(1)
        d0, p0 = b.js("return [roadhopGl.draws, roadhopGl.pointers]")
        time.sleep(3)
        d1, p1 = b.js("return [roadhopGl.draws, roadhopGl.pointers]")
        b.touch("touchEnd", [])
        draws, pointers = d1 - d0, p1 - p0
        print(f"driving: {draws} instanced draws, {pointers} attribute pointers", file=sys.stderr)
        self.assertGreater(draws, 100, "the level drew next to nothing")
        self.assertLess(pointers, draws / 4, f"{pointers} attribute pointers for {draws} draws")

    # On a desktop browser: a keyboard, a mouse and perhaps a pad; no touch.
    DESKTOP = (1280, 720)

    def test_keyboard_drives_in_a_desktop_browser(self):
        b = self.browser(self.DESKTOP, touch=False)
        b.open(self.url)
        self.start_level(b, start=lambda: b.press("Enter"), close_advert=lambda: b.press("Escape"))
        before = self.speed(b)
        b.key("w")
        top = self.top_speed(b)
        b.key("w", down=False)
        self.assertGreater(top, before + 10, f"holding W took the speed from {before} to {top} only")

    def test_the_browsers_gamepad_drives(self):
        # A standard pad, plugged in before the game starts, seen through the browser's own
        # gamepad API; the test presses its buttons by changing what getGamepads() returns.
        pad = """
            const button = () => ({pressed: false, touched: false, value: 0});
            const pad = {id: 'Test Pad (STANDARD GAMEPAD)', index: 0, connected: true,
                         mapping: 'standard', timestamp: 1, axes: [0, 0, 0, 0],
                         buttons: Array.from({length: 17}, button)};
            window.testPad = pad;
            window.testPadPress = (i, on) => {
                pad.buttons[i] = {pressed: on, touched: on, value: on ? 1 : 0};
                pad.timestamp += 1;
            };
            navigator.getGamepads = () => [pad, null, null, null];
            window.addEventListener('load', () => {
                const e = new Event('gamepadconnected');
                e.gamepad = pad;
                window.dispatchEvent(e);
            });"""
        b = self.browser(self.DESKTOP, touch=False, before_page=pad)
        b.open(self.url)
        b.wait_for("window.roadhopFrames >= 10", 30)

        def hold(i, seconds=0.5):
            b.js(f"testPadPress({i}, true)")
            time.sleep(seconds)
            b.js(f"testPadPress({i}, false)")
            time.sleep(0.2)
        START_BUTTON, EAST, RIGHT_TRIGGER = 9, 1, 7
        self.start_level(b, start=lambda: hold(START_BUTTON), close_advert=lambda: hold(EAST))
        before = self.speed(b)
        b.js(f"testPadPress({RIGHT_TRIGGER}, true)")
        top = self.top_speed(b)
        b.js(f"testPadPress({RIGHT_TRIGGER}, false)")
        self.assertGreater(top, before + 10, f"the pad's trigger took the speed from {before} to {top} only")

    def test_settings_fullscreen_and_f11_ask_the_page_for_fullscreen(self):
        record = """
            window.fullscreenAsks = 0;
            const ask = Element.prototype.requestFullscreen;
            Element.prototype.requestFullscreen = function (...a) {
                window.fullscreenAsks += 1;
                return ask.apply(this, a);
            };"""
        b = self.browser(self.DESKTOP, touch=False, before_page=record)
        b.open(self.url)
        b.wait_for("window.roadhopFrames >= 10", 30)
        self.assertEqual(b.js("return window.fullscreenAsks"), 0)
        b.click(b.centre(SETTINGS))
        b.wait_for(f"Module.ccall('roadhop_rect','string',['string'],['{FULLSCREEN}'])", 10)
        b.click(b.centre(FULLSCREEN))
        b.wait_for("window.fullscreenAsks == 1 && document.fullscreenElement", 10)
        # Back out of fullscreen the way the page would, then F11 asks again.
        b.js("document.exitFullscreen()")
        b.wait_for("!document.fullscreenElement", 10)
        time.sleep(0.5)
        b.press("F11")
        b.wait_for("window.fullscreenAsks >= 2 && document.fullscreenElement", 10)

    def test_sound_starts_at_the_first_touch(self):
        record = """
            window.audioContexts = [];
            const Made = window.AudioContext;
            window.AudioContext = function (options) {
                const ctx = new Made(options);
                window.audioContexts.push(ctx);
                return ctx;
            };
            window.AudioContext.prototype = Made.prototype;"""
        b = self.browser(webgame.PHONE_PORTRAIT, before_page=record)
        b.open(self.url)
        b.wait_for("window.roadhopFrames >= 10", 30)
        states = b.js("return window.audioContexts.map(c => c.state)")
        self.assertTrue(states, "the game made no audio context")
        self.assertNotIn("running", states, "sound ran before any gesture")
        b.tap((5, 420))  # a touch on nothing in particular
        b.wait_for("window.audioContexts.every(c => c.state === 'running')", 10)

    def test_the_screenshot_key_saves_a_download_of_the_canvas(self):
        downloads = tempfile.mkdtemp(prefix="roadhop-downloads-")
        try:
            b = self.browser(self.DESKTOP, touch=False, downloads=downloads)
            b.open(self.url)
            b.wait_for("window.roadhopFrames >= 10", 30)
            b.press("o")
            pictures = []
            end = time.time() + 20
            while not pictures and time.time() < end:
                pictures = [f for f in os.listdir(downloads) if f.endswith(".png")]
                time.sleep(0.2)
            self.assertTrue(pictures, f"no picture was downloaded: {os.listdir(downloads)}")
            from PIL import Image
            with Image.open(os.path.join(downloads, pictures[0])) as picture:
                size = list(picture.size)
            # The game saves its pictures at four times the screen's size.
            canvas = b.js("const c = document.getElementById('canvas'); return [c.width, c.height];")
            self.assertEqual(size, [4 * canvas[0], 4 * canvas[1]])
        finally:
            shutil.rmtree(downloads, ignore_errors=True)

    def test_the_level_hud_fits_a_phone_both_ways_up(self):
        hud = ["Canvas/Gameplay UI/Coins", "Canvas/Gameplay UI/Timer Panel",
               "Canvas/Gameplay UI/Speed Panel", "Canvas/Gameplay UI/Pause Button",
               "Canvas/Mobile UI/Left Btn", RIGHT, GO, "Canvas/Mobile UI/Reverse Btn",
               "Canvas/Mobile UI/Handbrake Btn", "Canvas/Mobile UI/Jump Btn",
               "Canvas/Mobile UI/Flip Btn"]
        for name, size in (("portrait", webgame.PHONE_PORTRAIT), ("landscape", webgame.PHONE_LANDSCAPE)):
            with self.subTest(name):
                b = self.browser(size)
                b.open(self.url)
                self.start_level(b)
                rects = {path: b.rect_css(path) for path in hud}
                for path, (x, y, w, h) in rects.items():
                    self.assertTrue(x >= 0 and y >= 0 and x + w <= size[0] and y + h <= size[1],
                                    f"{path} at {x:.0f},{y:.0f} {w:.0f}x{h:.0f} leaves the screen")
                for i, a in enumerate(hud):
                    for other in hud[i + 1:]:
                        (ax, ay, aw, ah), (bx, by, bw, bh) = rects[a], rects[other]
                        apart = ax + aw <= bx or bx + bw <= ax or ay + ah <= by or by + bh <= ay
                        self.assertTrue(apart, f"{a} {rects[a]} overlaps {other} {rects[other]}")
                self.close_browser(b)

    def test_quit_shows_a_closed_game(self):
        b = self.browser(webgame.PHONE_PORTRAIT)
        b.open(self.url)
        b.wait_for("window.roadhopFrames >= 10", 30)
        b.tap(b.centre(QUIT))
        b.wait_for("window.roadhopClosedAt", 10)
        frames = b.js("return window.roadhopFrames")
        time.sleep(1)
        self.assertEqual(b.js("return window.roadhopFrames"), frames, "the game runs on after QUIT")
        self.assertEqual(b.js("return getComputedStyle(document.getElementById('canvas')).display"), "none")
        self.assertIn("closed", b.js("return document.getElementById('loading').innerText"))

    def test_coins_survive_a_reload_and_a_closed_browser(self):
        profile = tempfile.mkdtemp(prefix="roadhop-profile-")
        try:
            b = self.browser(webgame.PHONE_PORTRAIT, profile=profile)
            b.open(self.url)
            self.assertEqual(number(b.text(COINS_MENU)), 0)
            self.start_level(b)
            # Drive until the level is over (won or lost), then take the final panel's advert.
            b.touch("touchStart", [(0, b.centre(GO))])
            b.wait_for(f"Module.ccall('roadhop_rect','string',['string'],['{FINAL_PANEL}'])", 150)
            b.touch("touchEnd", [])
            time.sleep(2)  # the panel slides in
            # The card is drawn behind its title and buttons (white, inside its rounded corners).
            shot = os.path.join(tempfile.gettempdir(), "roadhop-web-final.png")
            b.screenshot(shot)
            x, y, w, h = b.rect_css(FINAL_PANEL + "/Card")
            from PIL import Image
            with Image.open(shot) as picture:
                inside = picture.convert("RGB").getpixel((int(x + w / 2), int(y + h - 12)))
            self.assertGreater(min(inside), 230, f"the final panel's card is not drawn: {inside}")
            if b.rect_css(FINAL_ADVERT):
                b.tap(b.centre(FINAL_ADVERT))
                b.wait_for(f"Module.ccall('roadhop_text','string',['string'],['{ADVERT_COUNTDOWN}']).indexOf('earned') >= 0", 30)
                b.tap(b.centre(ADVERT_CLOSE))
                b.wait_for(f"!Module.ccall('roadhop_rect','string',['string'],['{ADVERT_CLOSE}'])", 10)
                time.sleep(0.5)
            b.tap(b.centre(FINAL_MENU))
            b.wait_for("Module._roadhop_scene() == 0", 30)
            shown = b.js("return window.roadhopFrames")
            b.wait_for(f"window.roadhopFrames > {shown} + 5", 10)  # the balance is shown by then
            b.screenshot(os.path.join(tempfile.gettempdir(), "roadhop-web-coins.png"))
            coins = number(b.text(COINS_MENU))
            self.assertGreater(coins, 0, "the level and its advert paid nothing")
            b.wait_for("!window.roadhopStorage.busy && !window.roadhopStorage.error", 10)

            b.driver.refresh()
            b.wait_for("window.roadhopFrames >= 5", 60)
            self.assertEqual(number(b.text(COINS_MENU)), coins, "coins lost in a reload")
            self.close_browser(b)

            again = self.browser(webgame.PHONE_PORTRAIT, profile=profile)
            again.open(self.url)
            again.wait_for("window.roadhopFrames >= 5", 30)
            self.assertEqual(number(again.text(COINS_MENU)), coins, "coins lost with the browser")
        finally:
            shutil.rmtree(profile, ignore_errors=True)

    def test_full_storage_keeps_playing_and_shows_the_save_notice(self):
        b = self.browser(webgame.PHONE_PORTRAIT)
        b.driver.get(self.origin + "favicon.ico")  # the origin must exist before its quota is set
        b.driver.execute_cdp_cmd("Storage.overrideQuotaForOrigin",
                                 {"origin": self.origin.rstrip("/"), "quotaSize": 1})
        b.open(self.url)
        b.tap(b.centre(START))  # a write: the chosen car
        b.wait_for("window.roadhopStorage.error", 20)
        notice = "Save Notice/Save Notice Banner/Save Notice Text"
        b.wait_for(f"Module.ccall('roadhop_rect','string',['string'],['{notice}'])", 20)
        self.assertEqual(b.text(notice), "Progress cannot be saved right now")
        frames = b.js("return window.roadhopFrames")
        time.sleep(1)
        self.assertGreater(b.js("return window.roadhopFrames"), frames, "the game stopped")


    def test_a_private_window_keeps_playing(self):
        # Chromium's private window keeps IndexedDB in memory for the window's life: the game
        # saves there and plays on. Other browsers' private windows refuse IndexedDB
        # altogether (InvalidStateError on open): the game plays on in memory and says so.
        refuse = """
            IDBFactory.prototype.open = function () {
                throw new DOMException('A mutation operation was attempted on a database that '
                                       + 'did not allow mutations.', 'InvalidStateError');
            };"""
        notice = "Save Notice/Save Notice Banner/Save Notice Text"
        for name, kw, refused in (("chromium's incognito", {"extra_args": ["--incognito"]}, False),
                                  ("no IndexedDB", {"before_page": refuse}, True)):
            with self.subTest(name):
                b = self.browser(webgame.PHONE_PORTRAIT, **kw)
                b.open(self.url)
                b.tap(b.centre(START))  # a write: the chosen car
                if refused:
                    b.wait_for(f"Module.ccall('roadhop_rect','string',['string'],['{notice}'])", 20)
                    self.assertEqual(b.text(notice), "Progress cannot be saved right now")
                    self.assertIn("InvalidStateError", b.js("return window.roadhopStorage.error"))
                else:
                    b.wait_for("window.roadhopStorage.saves >= 1 && !window.roadhopStorage.error", 20)
                    self.assertFalse(b.rect_css(notice))
                frames = b.js("return window.roadhopFrames")
                b.wait_for(f"window.roadhopFrames > {frames} + 5", 10)
                self.close_browser(b)


def main():
    global BUILD, UPDATE
    args = sys.argv[1:]
    if "--update-references" in args:
        args.remove("--update-references")
        UPDATE = True
    if not args:
        sys.exit(__doc__)
    BUILD = os.path.abspath(args.pop(0))
    webgame.run_tests(BUILD, args)


if __name__ == "__main__":
    main()
