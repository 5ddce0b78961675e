#!/usr/bin/python3
"""Serves the browser build's folder: the wasm with its type, every file compressed for
browsers that take gzip, nothing cached (a rebuilt game is seen at the next reload).

    web-serve.py FOLDER [--port N] [--lan]
"""
import argparse
import functools
import gzip
import http.server
import os
import subprocess
import sys


class Handler(http.server.SimpleHTTPRequestHandler):
    extensions_map = {**http.server.SimpleHTTPRequestHandler.extensions_map,
                      ".wasm": "application/wasm", ".js": "text/javascript",
                      ".data": "application/octet-stream"}
    compressed = {}

    def end_headers(self):
        self.send_header("Cache-Control", "no-cache")
        super().end_headers()

    def do_GET(self):
        path = self.translate_path(self.path)
        wants_gzip = "gzip" in self.headers.get("Accept-Encoding", "")
        if not wants_gzip or not os.path.isfile(path):
            return super().do_GET()
        stamp = (path, os.path.getmtime(path))
        body = self.compressed.get(stamp)
        if body is None:
            with open(path, "rb") as f:
                body = gzip.compress(f.read(), 6)
            self.compressed[stamp] = body
        self.send_response(200)
        self.send_header("Content-Type", self.guess_type(path))
        self.send_header("Content-Encoding", "gzip")
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def log_message(self, fmt, *args):
        if os.environ.get("ROADHOP_WEB_LOG"):
            super().log_message(fmt, *args)


def lan_addresses():
    # What `hostname -I` lists: this machine's addresses on its networks.
    try:
        out = subprocess.run(["hostname", "-I"], capture_output=True, text=True, timeout=5).stdout
    except (OSError, subprocess.SubprocessError):
        return []
    return [a for a in out.split() if "." in a and not a.startswith("127.")]


def main():
    p = argparse.ArgumentParser()
    p.add_argument("folder")
    p.add_argument("--port", type=int, default=8080)
    p.add_argument("--lan", action="store_true", help="listen on every address, not only this machine")
    a = p.parse_args()
    if not os.path.isfile(os.path.join(a.folder, "roadhop.js")):
        sys.exit(f"web-serve: no browser build in {a.folder} (scripts/web builds one)")
    host = "0.0.0.0" if a.lan else "127.0.0.1"
    handler = functools.partial(Handler, directory=a.folder)
    server = http.server.ThreadingHTTPServer((host, a.port), handler)
    port = server.server_address[1]
    print(f"Roadhop in the browser: http://127.0.0.1:{port}/", flush=True)
    if a.lan:
        for addr in lan_addresses():
            print(f"On a phone on the same network: http://{addr}:{port}/", flush=True)
    try:
        server.serve_forever()
    except KeyboardInterrupt:
        pass


if __name__ == "__main__":
    main()
