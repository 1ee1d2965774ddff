#!/usr/bin/env python3
"""A small analytics collector for development and tests: receives the game's batches.

    tools/collector/collector.py [--port N] [--out FILE] [--answers LIST] [--key SERVICE=KEY]

Listens on 127.0.0.1 only (port 0 picks a free one) and prints, first, one line
"collector: listening on http://127.0.0.1:PORT/batches". Each batch is checked against the
format the game sends (see README.md beside this file); a record seen before (same install,
service and sequence number) is dropped as a duplicate. One JSON line per batch goes to
standard output (or --out), with the records it kept and the key masked.

--answers scripts the first answers, one per request, before the collector answers normally:
  ok        accept (the default)
  500, 429  answer with that status (429 with "Retry-After: 1")
  slow      keep the batch's records, then accept it 3 seconds late
  close     read the batch, keep its records, and close the connection without an answer
  garbage   answer 200 with a body that does not accept the batch
--key SERVICE=KEY (repeatable) refuses a batch of SERVICE whose key differs (401).
"""
import argparse
import gzip
import http.server
import json
import re
import sys
import threading
import time

SERVICES = {"play", "attribution", "social"}
BATCH_ID = re.compile(r"^([0-9a-f]{32})-([a-z]+)-(\d+)-(\d+)$")


def mask(key):
    return "(none)" if not key else "****(%d)" % len(key)


def check_batch(batch):
    """Returns the reason a batch is malformed, or None."""
    if not isinstance(batch, dict):
        return "the body is not a JSON object"
    if batch.get("format") != 1:
        return "format must be 1"
    for field in ("batch", "install", "service"):
        if not isinstance(batch.get(field), str):
            return "%s must be a string" % field
    if batch["service"] not in SERVICES:
        return "unknown service %r" % batch["service"]
    if not isinstance(batch.get("dropped"), int) or batch["dropped"] < 0:
        return "dropped must be a count"
    events = batch.get("events")
    if not isinstance(events, list) or not events:
        return "events must be a non-empty list"
    seqs = []
    for e in events:
        if not isinstance(e, dict) or not isinstance(e.get("seq"), int) or \
                not isinstance(e.get("event"), str):
            return "every event needs a seq and an event name"
        seqs.append(e["seq"])
    if seqs != sorted(seqs) or len(set(seqs)) != len(seqs):
        return "events must be in increasing seq order"
    m = BATCH_ID.match(batch["batch"])
    if not m or m.group(1) != batch["install"] or m.group(2) != batch["service"] or \
            int(m.group(3)) != seqs[0] or int(m.group(4)) != seqs[-1]:
        return "the batch id does not match its install, service and events"
    return None


class State:
    def __init__(self, answers, keys, out):
        self.answers = list(answers)
        self.keys = keys
        self.out = out
        self.seen = set()
        self.lock = threading.Lock()

    def next_answer(self):
        with self.lock:
            return self.answers.pop(0) if self.answers else "ok"

    def keep(self, batch, key):
        with self.lock:
            kept, duplicates = [], 0
            for e in batch["events"]:
                ident = (batch["install"], batch["service"], e["seq"])
                if ident in self.seen:
                    duplicates += 1
                else:
                    self.seen.add(ident)
                    kept.append(e)
            line = {"batch": batch["batch"], "install": batch["install"],
                    "service": batch["service"], "key": mask(key), "dropped": batch["dropped"],
                    "duplicates": duplicates, "events": kept}
            self.out.write(json.dumps(line) + "\n")
            self.out.flush()


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, fmt, *args):
        pass

    def cors(self):
        # The browser build posts from the page's own origin.
        self.send_header("Access-Control-Allow-Origin", "*")
        self.send_header("Access-Control-Allow-Methods", "POST, OPTIONS")
        self.send_header("Access-Control-Allow-Headers",
                         "Content-Type, Content-Encoding, Authorization, X-Ghost-Service, "
                         "X-Ghost-Batch")
        self.send_header("Access-Control-Expose-Headers", "Retry-After")

    def do_OPTIONS(self):
        self.send_response(204)
        self.cors()
        self.send_header("Content-Length", "0")
        self.end_headers()

    def answer(self, status, body, headers=()):
        data = json.dumps(body).encode()
        self.send_response(status)
        self.cors()
        self.send_header("Content-Type", "application/json")
        self.send_header("Content-Length", str(len(data)))
        for name, value in headers:
            self.send_header(name, value)
        self.end_headers()
        self.wfile.write(data)

    def do_POST(self):
        state = self.server.state
        length = int(self.headers.get("Content-Length", "0"))
        if length <= 0 or length > 8 * 1024 * 1024:
            return self.answer(413 if length > 0 else 400, {"error": "bad length"})
        raw = self.rfile.read(length)
        if self.headers.get("Content-Encoding") == "gzip":
            try:
                raw = gzip.decompress(raw)
            except OSError:
                return self.answer(400, {"error": "bad gzip"})
        try:
            batch = json.loads(raw)
        except ValueError:
            return self.answer(400, {"error": "not JSON"})
        problem = check_batch(batch)
        if problem:
            return self.answer(400, {"error": problem})
        auth = self.headers.get("Authorization", "")
        key = auth[len("Bearer "):] if auth.startswith("Bearer ") else ""
        expected = state.keys.get(batch["service"])
        if not key or (expected is not None and key != expected):
            return self.answer(401, {"error": "bad key"})
        how = state.next_answer()
        if how in ("500", "429"):
            extra = [("Retry-After", "1")] if how == "429" else []
            return self.answer(int(how), {"error": "scripted " + how}, extra)
        if how == "close":
            state.keep(batch, key)
            self.close_connection = True
            return
        if how == "slow":
            # Takes the batch, then answers too late for the game's timeout.
            state.keep(batch, key)
            time.sleep(3)
            return self.answer(200, {"accepted": batch["batch"]})
        if how == "garbage":
            return self.answer(200, {"accepted": "something else"})
        state.keep(batch, key)
        self.answer(200, {"accepted": batch["batch"]})


class Server(http.server.ThreadingHTTPServer):
    daemon_threads = True

    def handle_error(self, request, client_address):
        # A game killed or timing out mid-request is routine here.
        if not isinstance(sys.exc_info()[1], (ConnectionError, TimeoutError)):
            super().handle_error(request, client_address)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--port", type=int, default=8765)
    parser.add_argument("--out", help="file for the received batches (default: stdout)")
    parser.add_argument("--answers", default="", help="comma-separated scripted answers")
    parser.add_argument("--key", action="append", default=[], help="SERVICE=KEY")
    args = parser.parse_args()
    keys = {}
    for entry in args.key:
        service, _, key = entry.partition("=")
        keys[service] = key
    answers = [a for a in args.answers.split(",") if a]
    for a in answers:
        if a not in ("ok", "500", "429", "slow", "close", "garbage"):
            parser.error("unknown answer %r" % a)
    out = open(args.out, "a", encoding="utf-8") if args.out else sys.stdout
    server = Server(("127.0.0.1", args.port), Handler)
    server.state = State(answers, keys, out)
    print("collector: listening on http://127.0.0.1:%d/batches" % server.server_address[1],
          flush=True)
    try:
        server.serve_forever()
    except KeyboardInterrupt:
        pass


if __name__ == "__main__":
    main()
