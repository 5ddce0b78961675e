#!/usr/bin/python3
"""A browser player and a desktop player race through the room server: the browser build in a
real chromium, on a phone's screen with touch, reaches the server's WebSocket port; the test
driver (`roadhop-drive --online`) reaches its ENet port. They meet in one room, the driver
drives to the win place, and the race has exactly one winner: the driver says "won", the
browser's player gets the runner-up's 10 coins back in its menu.

    test_online_race.py BUILD_WEB_DIR ROADHOP_SERVER ROADHOP_DRIVE [unittest options]
Exits 77 (skipped) when there is no browser build or no chromium.
"""
import os
import re
import shutil
import socket
import subprocess
import sys
import tempfile
import threading
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import webgame  # noqa: E402

BUILD = SERVER = DRIVE = None

COINS_MENU = "Canvas/Safe Area/Balance/Coin Text"
ONLINE = "Canvas/Safe Area/Online Button"
STORE = "Canvas/Safe Area/Menu Buttons/Store Button"
STATUS = "Canvas/Safe Area/Lobby Panel/Card/Status"
QUICK_MATCH = "Canvas/Safe Area/Lobby Panel/Card/Quick Match Button"
NAME_FIELD = "Canvas/Safe Area/Lobby Panel/Nickname Panel/Card/Name Field"
NAME_BUTTON = "Canvas/Safe Area/Lobby Panel/Nickname Panel/Card/Name Button"


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def number(text):
    m = re.search(r"-?\d+", text or "")
    return int(m.group()) if m else None


class Process:
    """A child whose output is collected as it comes (stdout and stderr together)."""

    def __init__(self, args):
        self.args = args
        self.proc = subprocess.Popen(args, stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                                     text=True, errors="replace")
        self.lines = []
        self.reader = threading.Thread(target=self._read, daemon=True)
        self.reader.start()

    def _read(self):
        for line in self.proc.stdout:
            self.lines.append(line)

    def output(self):
        return "".join(self.lines)

    def wait_for(self, pattern, timeout):
        end = time.time() + timeout
        while time.time() < end:
            m = re.search(pattern, self.output())
            if m:
                return m
            if self.proc.poll() is not None:
                break
            time.sleep(0.1)
        return re.search(pattern, self.output())

    def stop(self):
        if self.proc.poll() is None:
            self.proc.terminate()
            try:
                self.proc.wait(10)
            except subprocess.TimeoutExpired:
                self.proc.kill()
        self.reader.join(5)
        self.proc.stdout.close()


class OnlineRace(unittest.TestCase):
    def setUp(self):
        self.work = tempfile.mkdtemp(prefix="roadhop-web-race-")
        self.children = []
        self.browsers = []
        self.page = webgame.serve(BUILD)
        self.url = self.page.__enter__()

    def tearDown(self):
        for b in self.browsers:
            b.close()
        self.page.__exit__(None, None, None)
        for c in self.children:
            c.stop()
        shutil.rmtree(self.work, ignore_errors=True)

    def logs(self, browser=None):
        text = ""
        for c in self.children:
            text += f"---- {os.path.basename(c.args[0])}\n" + c.output()[-6000:]
        if browser:
            browser.drain_log()
            text += "---- browser\n" + "\n".join(browser.log[-60:])
        return text

    def server(self, *extra):
        s = Process([SERVER, "--port", "0", "--ws-port", "0", "--log-level", "debug", *extra])
        self.children.append(s)
        m = s.wait_for(r"listening on [0-9.]+:(\d+).*WebSocket on (\d+)", 10)
        self.assertTrue(m, "the server did not start\n" + s.output())
        return int(m.group(1)), int(m.group(2))

    def status(self, b):
        return b.text(STATUS)

    def wait_status(self, b, wanted, timeout):
        end = time.time() + timeout
        while time.time() < end:
            if self.status(b) in wanted:
                return True
            time.sleep(0.2)
        return False

    # The browser's player: lobby, nickname, quick match, then waiting in its new room.
    def browser_searches(self, b, waiting=("Waiting for Players",)):
        b.tap(b.centre(ONLINE))
        b.wait_for(f"Module.ccall('roadhop_rect','string',['string'],['{NAME_FIELD}'])", 20)
        b.tap(b.centre(NAME_FIELD))
        time.sleep(0.3)
        from selenium.webdriver.common.action_chains import ActionChains
        ActionChains(b.driver).send_keys("Webby").perform()
        time.sleep(0.3)
        b.tap(b.centre(NAME_BUTTON))
        b.wait_for(f"!Module.ccall('roadhop_rect','string',['string'],['{NAME_FIELD}'])", 10)
        self.assertTrue(self.wait_status(b, ("I'm Online",), 30),
                        f"the lobby says {self.status(b)!r}\n" + self.logs(b))
        b.tap(b.centre(QUICK_MATCH))
        self.assertTrue(self.wait_status(b, waiting, 30) or b.scene() == 2,
                        f"the lobby says {self.status(b)!r}\n" + self.logs(b))

    def test_a_browser_player_and_a_desktop_player_race_to_one_winner(self):
        port, ws_port = self.server()
        b = self.open_browser(ws_port)
        start = number(b.text(COINS_MENU))
        self.assertIsNotNone(start)
        self.browser_searches(b)
        # The desktop player joins the browser's room and drives to the win place; the
        # browser's car stays parked.
        drive = self.driver(port)
        self.race(b, drive, start)

    def test_a_browser_sent_to_another_server_follows_to_its_websocket_port(self):
        redis_port = free_port()
        redis = Process(["redis-server", "--port", str(redis_port), "--bind", "127.0.0.1",
                         "--save", "", "--appendonly", "no"])
        self.children.append(redis)
        self.assertTrue(redis.wait_for(r"[Rr]eady to accept connections", 10), redis.output())
        cluster = ["--directory", f"redis://127.0.0.1:{redis_port}", "--public-address", "127.0.0.1:0"]
        _, here_ws = self.server(*cluster)
        here = self.children[-1]
        there_port, _ = self.server(*cluster)
        there = self.children[-1]
        # The desktop player waits in a room on the other server; the browser, on this one,
        # is sent there and must take that server's WebSocket port with its ticket.
        drive = self.driver(there_port)
        self.assertTrue(there.wait_for(r"created room-\d+", 30), self.logs())
        b = self.open_browser(here_ws)
        start = number(b.text(COINS_MENU))
        self.browser_searches(b, waiting=("Joined Room", "Match Found"))
        self.assertTrue(here.wait_for(r"sent to 127\.0\.0\.1:\d+ 127\.0\.0\.1:\d+ for", 5), self.logs(b))
        self.race(b, drive, start)

    def test_a_page_naming_only_the_websocket_port_reads_the_servers_configuration(self):
        # The configuration endpoint keeps its default port; an address of its own keeps this
        # test clear of anything else on this machine that uses that port.
        config = os.path.join(self.work, "config.json")
        with open(config, "w") as f:
            f.write('{"Version": 1, "StoreUrl": "https://example.org/roadhop"}')
        s = Process([SERVER, "--address", "127.0.0.93", "--port", "0", "--ws-port", "0",
                     "--http-port", "27851", "--config", config])
        self.children.append(s)
        m = s.wait_for(r"WebSocket on (\d+)", 10)
        self.assertTrue(m, "the server did not start\n" + s.output())
        b = webgame.Browser(webgame.PHONE_PORTRAIT)
        self.browsers.append(b)
        b.open(self.url + f"index.html?server=127.0.0.93:{m.group(1)}")
        # The store page button shows only once the configuration named an address.
        b.wait_for(f"Module.ccall('roadhop_rect','string',['string'],['{STORE}'])", 30)

    def open_browser(self, ws_port):
        b = webgame.Browser(webgame.PHONE_PORTRAIT)
        self.browsers.append(b)
        # Only the WebSocket port is named: the configuration comes from the server's own host.
        b.open(self.url + f"index.html?server=127.0.0.1:{ws_port}")
        b.wait_for("window.roadhopFrames >= 30", 30)
        return b

    def driver(self, port):
        data = os.path.join(self.work, f"drive-{port}")
        os.makedirs(data)
        drive = Process([DRIVE, "--online", "--server", f"127.0.0.1:{port}", "--car", "1",
                         "--name", "Drivy", "--data-dir", data, "--verbose"])
        self.children.append(drive)
        return drive

    def race(self, b, drive, start):
        saw_match = False
        end = time.time() + 400
        while drive.proc.poll() is None and time.time() < end:
            saw_match = saw_match or b.scene() == 2
            time.sleep(0.5)
        result = re.search(r"start=(\d+) balance=(\d+) menu=(yes|no)\n(won|lost) ", drive.output())
        self.assertTrue(result, "the driver did not finish\n" + self.logs(b))
        self.assertTrue(saw_match, "the browser never reached the match\n" + self.logs(b))
        self.assertEqual(result.group(4), "won", self.logs(b))
        self.assertEqual(result.group(3), "yes")

        # Exactly one winner: the browser's player was told it lost (the runner-up's 10 coins,
        # not the winner's 50) and is back in the menu.
        b.wait_for("Module._roadhop_scene() === 0", 30)
        b.wait_for(f"Module.ccall('roadhop_rect','string',['string'],['{COINS_MENU}'])", 20)
        end = time.time() + 10
        while number(b.text(COINS_MENU)) == start and time.time() < end:
            time.sleep(0.2)
        self.assertEqual(number(b.text(COINS_MENU)), start + 10, self.logs(b))


def main():
    global BUILD, SERVER, DRIVE
    args = sys.argv[1:]
    if len(args) < 3:
        sys.exit(__doc__)
    BUILD, SERVER, DRIVE = (os.path.abspath(a) for a in args[:3])
    args = args[3:]
    webgame.run_tests(BUILD, args)


if __name__ == "__main__":
    main()
