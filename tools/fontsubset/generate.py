#!/usr/bin/env python3
"""Writes the web build's font: the system's DejaVu Sans cut to the atlas's characters.

    tools/fontsubset/generate.py OUT_DIR     (writes OUT_DIR/GhostText.ttf)
"""

import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import subset  # noqa: E402

SOURCES = ["/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf",
           "/usr/share/fonts/dejavu/DejaVuSans.ttf"]


def main(argv):
    if len(argv) != 2:
        print("usage: generate.py OUT_DIR", file=sys.stderr)
        return 2
    source = next((p for p in SOURCES if os.path.isfile(p)), None)
    if source is None:
        print("generate.py: DejaVu Sans not found (apt-get install fonts-dejavu-core)",
              file=sys.stderr)
        return 1
    os.makedirs(argv[1], exist_ok=True)
    return subset.main(["subset.py", source, os.path.join(argv[1], "GhostText.ttf")])


if __name__ == "__main__":
    sys.exit(main(sys.argv))
