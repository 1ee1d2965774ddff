#!/usr/bin/env python3
"""Draws the web app's icons: a white ghost on the game's night colour, as PNG.

    tools/icongen/generate.py OUT_DIR   (writes icon-192.png, icon-512.png, icon-maskable-512.png)

The maskable icon keeps the ghost inside the central safe circle (80% of the side) that
launchers may crop to. Same bytes on every run.
"""

import math
import os
import struct
import sys
import zlib

BACKGROUND = (16, 16, 24)
GHOST = (236, 236, 248)
EYES = (16, 16, 24)
SAMPLES = 4  # per axis, for smooth edges


def inside_ghost(x, y):
    """The ghost in unit coordinates: centre (0, 0), about 1.6 high; y grows downwards."""
    head_r = 0.5
    if x * x + (y + 0.15) ** 2 <= head_r * head_r:
        return True
    if abs(x) > head_r or y < -0.15:
        return False
    # The body's hem: three waves.
    hem = 0.62 + 0.08 * math.cos((x + head_r) / (2 * head_r) * 3 * 2 * math.pi)
    return y <= hem


def inside_eye(x, y):
    for cx in (-0.18, 0.18):
        if ((x - cx) / 0.075) ** 2 + ((y + 0.18) / 0.11) ** 2 <= 1:
            return True
    return False


def pixel(px, py, size, scale):
    acc = [0, 0, 0]
    for sy in range(SAMPLES):
        for sx in range(SAMPLES):
            x = ((px + (sx + 0.5) / SAMPLES) / size - 0.5) / scale
            y = ((py + (sy + 0.5) / SAMPLES) / size - 0.5) / scale + 0.04
            c = BACKGROUND
            if inside_ghost(x, y):
                c = EYES if inside_eye(x, y) else GHOST
            for k in range(3):
                acc[k] += c[k]
    n = SAMPLES * SAMPLES
    return bytes(int(round(a / n)) for a in acc)


def png(size, scale):
    rows = b"".join(b"\0" + b"".join(pixel(x, y, size, scale) for x in range(size))
                    for y in range(size))

    def chunk(tag, data):
        return (struct.pack(">I", len(data)) + tag + data +
                struct.pack(">I", zlib.crc32(tag + data) & 0xFFFFFFFF))

    header = struct.pack(">IIBBBBB", size, size, 8, 2, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) +
            chunk(b"IDAT", zlib.compress(rows, 9)) + chunk(b"IEND", b""))


def main(argv):
    if len(argv) != 2:
        print("usage: generate.py OUT_DIR", file=sys.stderr)
        return 2
    os.makedirs(argv[1], exist_ok=True)
    for name, size, scale in (("icon-192.png", 192, 0.55), ("icon-512.png", 512, 0.55),
                              ("icon-maskable-512.png", 512, 0.42)):
        with open(os.path.join(argv[1], name), "wb") as f:
            f.write(png(size, scale))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
