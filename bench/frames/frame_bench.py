#!/usr/bin/env python3
"""Frame and start-up figures of the real game, two builds side by side.

Each figure alternates runs of the builds (A B A B ...) so a busy moment of a shared machine
weighs on both alike, and reports medians. The software GL runs on one thread
(LP_NUM_THREADS=1), a stand-in for a weak phone's GPU, so the figures are stable.

  frame_bench.py game     --build NAME EXE DATA ... [--runs N] [--seconds S] [--size WxH]
  frame_bench.py startup  --build NAME EXE DATA ... [--runs N]     (needs a display: Xvfb)

Each build plays with its own level data (DATA), as a build of an older commit cannot read
newer data.

Prints one line per build and figure, e.g.
  FRAMES build=current median_ms=6.10 p95_ms=9.00 p99_ms=11.2 frames=1320 draw_calls=9 triangles=1100
  STARTUP build=current median_ms=180.0 runs=5 step_window_ms=70.0 ...
"""
import argparse
import os
import statistics
import subprocess
import sys
import tempfile
import time

WARMUP_FRAMES = 30  # the first frames build the level and compile shaders


def env():
    e = dict(os.environ)
    e["LP_NUM_THREADS"] = "1"
    e.setdefault("LANG", "C.UTF-8")
    return e


def percentile(sorted_values, p):
    if not sorted_values:
        return float("nan")
    i = min(len(sorted_values) - 1, max(0, int(round(p / 100.0 * (len(sorted_values) - 1)))))
    return sorted_values[i]


def read_log(path):
    rows = []
    with open(path) as f:
        next(f)
        for line in f:
            frame, ms, draws, tris = line.split()
            rows.append((int(frame), float(ms), int(draws), int(tris)))
    return rows[WARMUP_FRAMES:]


def game_run(exe, data, seconds, size):
    with tempfile.TemporaryDirectory() as tmp:
        log = os.path.join(tmp, "frames.tsv")
        w, h = size.split("x")
        cmd = [exe, "--headless", "--autoplay", "--data", data, "--save-dir",
               os.path.join(tmp, "save"), "--seconds", str(seconds), "--screen", size,
               "--screenshot-width", w, "--screenshot-height", h, "--frame-times", log]
        subprocess.run(cmd, env=env(), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                       check=True)
        return read_log(log)


def startup_run(exe, data):
    with tempfile.TemporaryDirectory() as tmp:
        cmd = [exe, "--data", data, "--save-dir", os.path.join(tmp, "save"), "--frames", "2",
               "--no-vsync", "--frame-times", os.path.join(tmp, "frames.tsv")]
        start = time.monotonic()
        p = subprocess.Popen(cmd, env=env(), stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
                             text=True)
        shown = None
        steps = {}
        for line in p.stdout:
            if line.startswith("first frame shown"):
                shown = (time.monotonic() - start) * 1000.0
            elif line.startswith("start-up steps (ms):"):
                # "window 70.1, renderer 2.5, ..." (newer builds only)
                for part in line.split(":", 1)[1].split(","):
                    name, _, ms = part.strip().rpartition(" ")
                    steps[name] = float(ms)
        p.wait()
        if shown is None or p.returncode != 0:
            raise RuntimeError(f"{exe} showed no frame in a window (exit {p.returncode})")
        return shown, steps


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("figure", choices=["game", "startup"])
    ap.add_argument("--build", action="append", nargs=3, required=True,
                    metavar=("NAME", "EXECUTABLE", "DATA"))
    ap.add_argument("--runs", type=int, default=3)
    ap.add_argument("--seconds", type=float, default=12)
    ap.add_argument("--size", default="540x960")
    a = ap.parse_args()
    builds = a.build
    if a.figure == "game":
        rows = {name: [] for name, _, _ in builds}
        for _ in range(a.runs):
            for name, exe, data in builds:
                rows[name] += game_run(exe, data, a.seconds, a.size)
        for name, _, _ in builds:
            ms = sorted(r[1] for r in rows[name])
            print("FRAMES build=%s median_ms=%.3f p95_ms=%.3f p99_ms=%.3f frames=%d "
                  "draw_calls=%d triangles=%d size=%s" %
                  (name, percentile(ms, 50), percentile(ms, 95), percentile(ms, 99), len(ms),
                   statistics.median(r[2] for r in rows[name]),
                   statistics.median(r[3] for r in rows[name]), a.size))
    else:
        times = {name: [] for name, _, _ in builds}
        steps = {name: {} for name, _, _ in builds}
        for _ in range(a.runs):
            for name, exe, data in builds:
                shown, run_steps = startup_run(exe, data)
                times[name].append(shown)
                for step, ms in run_steps.items():
                    steps[name].setdefault(step, []).append(ms)
        for name, _, _ in builds:
            parts = " ".join("step_%s_ms=%.1f" % (step.replace(" ", "_"), statistics.median(ms))
                             for step, ms in steps[name].items())
            print(("STARTUP build=%s median_ms=%.1f runs=%d " % (
                name, statistics.median(times[name]), len(times[name])) + parts).strip())
    sys.stdout.flush()


if __name__ == "__main__":
    main()
