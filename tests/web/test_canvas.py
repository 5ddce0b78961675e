#!/usr/bin/python3
"""The page's canvas costs the browser as little per frame as the picture allows: a drawing
buffer of the screen's pixels (capped on dense screens), no multisampling, not kept between
frames, opaque, and shown unfiltered when its pixels are the screen's.

    test_canvas.py BUILD_WEB_DIR [unittest options]
Exits 77 (skipped) when there is no browser build or no chromium.
"""
import os
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import webgame  # noqa: E402

BUILD = None

CANVAS = """
    const c = document.getElementById('canvas');
    const a = Module.ctx.getContextAttributes();
    return {buffer: [c.width, c.height], layout: [c.clientWidth, c.clientHeight],
            filter: getComputedStyle(c).imageRendering,
            antialias: a.antialias, preserve: a.preserveDrawingBuffer, alpha: a.alpha};"""


class BrowserCanvas(unittest.TestCase):
    def test_drawing_buffer_and_compositing_follow_the_pixel_ratio(self):
        # ratio, drawing pixels per layout pixel, how the page shows the buffer
        cases = ((1.0, 1.0, "pixelated"), (2.0, 2.0, "pixelated"), (3.0, 2.0, "auto"))
        with webgame.serve(BUILD) as url:
            for ratio, scale, shown in cases:
                with self.subTest(ratio=ratio):
                    b = webgame.Browser(webgame.PHONE_PORTRAIT, pixel_ratio=ratio)
                    try:
                        b.open(url)
                        c = b.js(CANVAS)
                        self.assertEqual(c["buffer"], [round(v * scale) for v in c["layout"]])
                        self.assertEqual(c["filter"], shown)
                        self.assertEqual((c["antialias"], c["preserve"], c["alpha"]), (False, False, False))
                        # Turned, a dense screen's buffer is capped again and shown smooth.
                        if ratio > scale:
                            b.driver.execute_cdp_cmd("Emulation.setDeviceMetricsOverride", {
                                "width": 844, "height": 390, "deviceScaleFactor": ratio, "mobile": True})
                            b.wait_for("document.getElementById('canvas').width == 1688", 10)
                            self.assertEqual(b.js(CANVAS)["filter"], shown)
                    finally:
                        b.close()


def main():
    global BUILD
    args = sys.argv[1:]
    if not args:
        sys.exit(__doc__)
    BUILD = os.path.abspath(args.pop(0))
    webgame.run_tests(BUILD, args)


if __name__ == "__main__":
    main()
