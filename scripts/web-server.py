#!/usr/bin/env python3
"""Serves the web build as a phone gets it from a real host.

    scripts/web-server.py [--port PORT] [--bind ADDRESS] FOLDER

A file with a pre-compressed neighbour (FILE.br, FILE.gz) is sent compressed when the browser
takes that encoding, brotli first. The page and the service worker are always revalidated so
that a new build is seen; every file is revalidated (ETag), so a browser or service worker that
has it already gets a short 304. Paths outside the folder are refused.
"""

import argparse
import http.server
import os
import posixpath
import sys
import urllib.parse

TYPES = {
    ".html": "text/html; charset=utf-8",
    ".js": "text/javascript; charset=utf-8",
    ".wasm": "application/wasm",
    ".data": "application/octet-stream",
    ".webmanifest": "application/manifest+json",
    ".json": "application/json",
    ".png": "image/png",
    ".txt": "text/plain; charset=utf-8",
}


def make_handler(root):
    class Handler(http.server.BaseHTTPRequestHandler):
        protocol_version = "HTTP/1.1"

        def log_message(self, fmt, *args):  # quiet: the tests read their own logs
            pass

        def resolve(self):
            path = urllib.parse.unquote(urllib.parse.urlsplit(self.path).path)
            path = posixpath.normpath(path).lstrip("/")
            if path in ("", "."):
                path = "index.html"
            full = os.path.realpath(os.path.join(root, path))
            if not full.startswith(root + os.sep) or not os.path.isfile(full):
                return None, None
            return path, full

        def send_file(self, head_only):
            path, full = self.resolve()
            if full is None:
                self.send_error(404)
                return
            accepted = {e.split(";")[0].strip()
                        for e in self.headers.get("Accept-Encoding", "").split(",")}
            body_path, encoding = full, None
            for enc, ext in (("br", ".br"), ("gzip", ".gz")):
                if enc in accepted and os.path.isfile(full + ext):
                    body_path, encoding = full + ext, enc
                    break
            info = os.stat(body_path)
            etag = '"%x-%x-%s"' % (info.st_mtime_ns, info.st_size, encoding or "identity")
            if etag in [t.strip() for t in self.headers.get("If-None-Match", "").split(",")]:
                self.send_response(304)
                self.send_header("ETag", etag)
                self.send_header("Vary", "Accept-Encoding")
                self.send_header("Cache-Control", "no-cache")
                self.send_header("Content-Length", "0")
                self.end_headers()
                return
            with open(body_path, "rb") as f:
                body = f.read()
            self.send_response(200)
            self.send_header("ETag", etag)
            self.send_header("Content-Type",
                             TYPES.get(os.path.splitext(path)[1], "application/octet-stream"))
            self.send_header("Content-Length", str(len(body)))
            self.send_header("Vary", "Accept-Encoding")
            if encoding:
                self.send_header("Content-Encoding", encoding)
            self.send_header("Cache-Control", "no-cache")
            self.end_headers()
            if not head_only:
                self.wfile.write(body)

        def do_GET(self):
            self.send_file(False)

        def do_HEAD(self):
            self.send_file(True)

    return Handler


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--port", type=int, default=8080)
    parser.add_argument("--bind", default="127.0.0.1")
    parser.add_argument("folder")
    args = parser.parse_args()
    root = os.path.realpath(args.folder)
    if not os.path.isdir(root):
        print("web-server.py: no folder %s" % args.folder, file=sys.stderr)
        return 2
    server = http.server.ThreadingHTTPServer((args.bind, args.port), make_handler(root))
    print("web-server.py: serving %s on %s:%d" % (root, args.bind, server.server_address[1]),
          flush=True)
    try:
        server.serve_forever()
    except KeyboardInterrupt:
        pass
    return 0


if __name__ == "__main__":
    sys.exit(main())
