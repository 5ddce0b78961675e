#!/usr/bin/python3
"""Pictures of the phone layouts in chromium for docs/: the menu and the level (GO held), in
portrait and landscape.    docs_shots.py BUILD_WEB_DIR DOCS_DIR"""
import os
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import test_browser as T  # noqa: E402
import webgame  # noqa: E402


def main():
    build, docs = sys.argv[1], sys.argv[2]
    with webgame.serve(build) as url:
        for name, size in (("portrait", webgame.PHONE_PORTRAIT), ("landscape", webgame.PHONE_LANDSCAPE)):
            b = webgame.Browser(size)
            try:
                b.open(url + "index.html?config=http://127.0.0.1:9/config")
                b.wait_for("window.roadhopFrames >= 30", 30)
                b.screenshot(os.path.join(docs, f"web-menu-{name}.png"))
                T.BrowserGame("test_tap_start_then_hold_go_with_steer_drives_the_car").start_level(b)
                b.wait_for(f"Module.ccall('roadhop_rect','string',['string'],['{T.GO}'])", 20)
                time.sleep(4)
                b.touch("touchStart", [(0, b.centre(T.GO))])
                time.sleep(2)
                b.screenshot(os.path.join(docs, f"web-level-{name}.png"))
                b.touch("touchEnd", [])
            finally:
                b.close()


if __name__ == "__main__":
    main()
