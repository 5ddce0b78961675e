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
        self.url = self.server.__enter__()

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
    def start_level(self, b):
        b.tap(b.centre(START))
        # A player who has spent long in the menu watches an advert first, then starts again.
        deadline = time.time() + 30
        while b.scene() != 1 and time.time() < deadline:
            if b.rect_css(ADVERT_CLOSE):
                b.wait_for(f"Module.ccall('roadhop_text','string',['string'],['{ADVERT_COUNTDOWN}']).indexOf('earned') >= 0", 30)
                b.tap(b.centre(ADVERT_CLOSE))
                b.wait_for(f"!Module.ccall('roadhop_rect','string',['string'],['{ADVERT_CLOSE}'])", 10)
                b.tap(b.centre(START))
            time.sleep(0.2)
        self.assertEqual(b.scene(), 1, "a tap on START did not start the level")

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
        b.wait_for(f"Module.ccall('roadhop_rect','string',['string'],['{GO}'])", 20)
        time.sleep(4)  # the countdown before the car may move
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

    def test_coins_survive_a_reload_and_a_closed_browser(self):
        profile = tempfile.mkdtemp(prefix="roadhop-profile-")
        try:
            b = self.browser(webgame.PHONE_PORTRAIT, profile=profile)
            b.open(self.url)
            self.assertEqual(number(b.text(COINS_MENU)), 0)
            self.start_level(b)
            b.wait_for(f"Module.ccall('roadhop_rect','string',['string'],['{GO}'])", 20)
            time.sleep(4)
            # Drive until the level is over (won or lost), then take the final panel's advert.
            b.touch("touchStart", [(0, b.centre(GO))])
            b.wait_for(f"Module.ccall('roadhop_rect','string',['string'],['{FINAL_PANEL}'])", 150)
            b.touch("touchEnd", [])
            time.sleep(2)  # the panel slides in
            if b.rect_css(FINAL_ADVERT):
                b.screenshot(os.path.join(tempfile.gettempdir(), "roadhop-web-final.png"))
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
        b.driver.get(self.url + "favicon.ico")  # the origin must exist before its quota is set
        b.driver.execute_cdp_cmd("Storage.overrideQuotaForOrigin",
                                 {"origin": self.url.rstrip("/"), "quotaSize": 1})
        b.open(self.url)
        b.tap(b.centre(START))  # a write: the chosen car
        b.wait_for("window.roadhopStorage.error", 20)
        notice = "Save Notice/Save Notice Banner/Save Notice Text"
        b.wait_for(f"Module.ccall('roadhop_rect','string',['string'],['{notice}'])", 20)
        self.assertEqual(b.text(notice), "Progress cannot be saved right now")
        frames = b.js("return window.roadhopFrames")
        time.sleep(1)
        self.assertGreater(b.js("return window.roadhopFrames"), frames, "the game stopped")


def main():
    global BUILD, UPDATE
    args = sys.argv[1:]
    if "--update-references" in args:
        args.remove("--update-references")
        UPDATE = True
    if not args:
        sys.exit(__doc__)
    BUILD = os.path.abspath(args.pop(0))
    if not os.path.isfile(os.path.join(BUILD, "roadhop.js")):
        print(f"skipped: no browser build in {BUILD} (scripts/web --build-only makes one)")
        sys.exit(77)
    if not webgame.find_chromium() or not webgame.find_chromedriver():
        print("skipped: chromium and chromedriver are not on PATH (scripts/web-deps installs them)")
        sys.exit(77)
    unittest.main(argv=[sys.argv[0]] + args, verbosity=2)


if __name__ == "__main__":
    main()
