#!/usr/bin/env python3
"""Writes the game's level data: scenes, levels, people, materials, events, tweens.

    tools/levelgen/generate.py [DATA_DIR]     (default: the repo's data/)

The output is committed; run this after changing any of the files beside it.
"""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import game_scene  # noqa: E402
import levels  # noqa: E402
import materials  # noqa: E402
import sounds  # noqa: E402

root = sys.argv[1] if len(sys.argv) > 1 else os.path.join(
    os.path.dirname(os.path.abspath(__file__)), "..", "..", "data")
materials.generate(root)
levels.generate(root)
game_scene.generate(root)
sounds.generate(root)
