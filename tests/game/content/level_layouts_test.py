#!/usr/bin/env python3
"""The level generator's layout check on stepping-stone chains: the shipped chains pass, and a
chain broken in each way the check guards against is refused, naming what is wrong.

    level_layouts_test.py TOOLS_LEVELGEN_DIR
"""
import copy
import math
import sys
import unittest

sys.dont_write_bytecode = True  # nothing written into the source tree
sys.path.insert(0, sys.argv.pop(1) if len(sys.argv) > 1 else "tools/levelgen")
import levels  # noqa: E402


def refusal(lv):
    """The check's message for `lv`, or None when it passes."""
    try:
        levels.check_layout(lv)
    except SystemExit as e:
        return str(e)
    return None


def chained():
    return [lv for lv in levels.MAIN_LEVELS + levels.REPEAT_LEVELS if lv.chain]


class ChainCheck(unittest.TestCase):
    def test_shipped_chains_pass_and_need_several_rides(self):
        self.assertEqual([lv.name for lv in chained()],
                         ["Level 16", "Level 18", "Level 20", "Repeat 6"])
        ride = levels.RIDE_SPEED * levels.RIDE_TIME
        for lv in chained():
            with self.subTest(lv.name):
                self.assertIsNone(refusal(lv))
                stones = list(lv.chain) + [lv.correct]
                self.assertGreater(math.dist(stones[0], lv.correct) - levels.TOUCH, ride)
                self.assertGreaterEqual(len(lv.chain), 3)

    def test_broken_chains_are_refused(self):
        base = levels.chain_level("Broken", 16, 2, 1)
        self.assertIsNone(refusal(base))

        def with_chain(lv, chain):
            lv.people = tuple(p for p in lv.people if p not in lv.chain) + tuple(chain)
            lv.chain = tuple(chain)

        def long_hop(lv):  # the second stone moved half a ride further on
            chain = list(lv.chain)
            x, z = chain[1]
            chain[1] = (x, z - 9)
            with_chain(lv, chain)

        def one_ride(lv):  # the person to take within a ride of the first stone
            lv.correct = (lv.chain[0][0], lv.chain[0][1] + 12)
            with_chain(lv, lv.chain[:1])

        def start_watched(lv):
            x0, _, x1, _ = levels.extent(lv)
            lv.agents = list(lv.agents) + [[(x0 + 1, 3), (x1 - 1, 3)]]

        def row_gap(lv):  # the first row's beat shortened to its middle
            (a, z), (b, _) = lv.agents[0]
            mid = (a + b) / 2
            lv.agents = [[(mid - 2, z), (mid + 2, z)]] + list(lv.agents[1:])

        def bouncer_on_hop(lv):
            a, b = lv.chain[1], lv.chain[2]
            lv.bouncers = list(lv.bouncers) + [((a[0] + b[0]) / 2, (a[1] + b[1]) / 2)]

        def crowded(lv):
            x, z = lv.chain[1]
            lv.people = tuple(lv.people) + ((x + 1, z),)

        def blind(lv):
            lv.sight = None

        cases = [(long_hop, "hop 2"), (one_ride, "one ride"), (start_watched, "the start"),
                 (row_gap, "way round"), (bouncer_on_hop, "passes the bouncer"),
                 (crowded, "stand in each other"), (blind, "view cones")]
        for breaks, says in cases:
            with self.subTest(breaks.__name__):
                lv = copy.deepcopy(base)
                breaks(lv)
                message = refusal(lv)
                self.assertIsNotNone(message)
                self.assertIn("Broken", message)
                self.assertIn(says, message)


if __name__ == "__main__":
    unittest.main()
