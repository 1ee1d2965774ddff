#!/usr/bin/env python3
"""The level generator's layout check on stepping-stone chains: the shipped chains pass, and a
chain broken in each way the check guards against is refused, naming what is wrong; so is a
prop that could hide the ghost on floor a view cone watches, and a civilian standing where the
door's win camera looks from. On the levels crossed in cover the hidden way is proved there and
needed, and a layout that loses either is refused; the sight it is proved with sees past the
end of a wall and not through it. Every shipped level's furniture stands inside its walls,
clear of the rest.

    level_layouts_test.py TOOLS_LEVELGEN_DIR
"""
import copy
import math
import sys
import unittest

sys.dont_write_bytecode = True  # nothing written into the source tree
sys.path.insert(0, sys.argv.pop(1) if len(sys.argv) > 1 else "tools/levelgen")
import cover  # noqa: E402
import levels  # noqa: E402
import materials  # noqa: E402
import places  # noqa: E402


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


class CoverCheck(unittest.TestCase):
    """Walls and tall props hide the ghost from a cone, so none may stand on watched floor."""

    def refusal(self, lv):
        try:
            levels.template(0, lv)
        except SystemExit as e:
            return str(e)
        return None

    def test_shipped_watched_floor_is_open(self):
        for lv in chained():
            with self.subTest(lv.name):
                self.assertIsNone(self.refusal(lv))

    def test_a_crate_in_a_cone_is_refused_and_a_low_or_far_one_is_not(self):
        base = levels.chain_level("Covered", 16, 2, 1)
        (a, z), (b, _) = base.agents[0]
        reach = base.sight[0]
        for offset, refused in ((3, True), (reach + 2, False)):
            with self.subTest(offset=offset):
                lv = copy.deepcopy(base)
                lv.props = list(lv.props) + [("box", (a + b) / 2, z - offset)]
                message = self.refusal(lv)
                if refused:
                    self.assertIn("Covered", message)
                    self.assertIn("could hide the ghost", message)
                else:
                    self.assertIsNone(message)
        self.assertFalse(levels.hides_ghost([2.0, 0.8, 1.0]))  # a desk: seen over
        self.assertFalse(levels.hides_ghost([0.4, 3.2, 0.4]))  # a lamp post: seen beside
        self.assertTrue(levels.hides_ghost([0.9, 3.0, 0.9]))  # a column


def screened():
    return [lv for lv in levels.MAIN_LEVELS + levels.REPEAT_LEVELS if lv.screens]


class ScreenCheck(unittest.TestCase):
    """A cover level's way to the correct person runs behind its screens, and only there."""

    def test_shipped_cover_levels_pass_and_keep_their_way(self):
        self.assertEqual([lv.name for lv in screened()],
                         ["Level 15", "Level 17", "Level 19", "Repeat 5"])
        for lv in screened():
            with self.subTest(lv.name):
                lv = copy.deepcopy(lv)
                self.assertIsNone(refusal(lv))
                self.assertLess(math.dist(lv.route[0], (0, 0)), cover.CELL)  # from the start
                self.assertLess(math.dist(lv.route[-1], lv.correct), levels.TOUCH)
                # Each row's way round runs behind its screen, past the beat's open end.
                for (x, z0, _, z1) in lv.screens:
                    behind = [p for p in lv.route if z0 < p[1] < z1]
                    self.assertTrue(behind)
                    self.assertTrue(all(abs(p[0]) > abs(x) for p in behind))

    def test_a_layout_that_loses_its_cover_or_needs_none_is_refused(self):
        base = levels.cover_level("Screened", 15, 1, 1)
        self.assertIsNone(refusal(copy.deepcopy(base)))

        def no_screen(lv):  # the first row's way round watched, nothing hides it
            lv.screens = lv.screens[1:]

        def short_screen(lv):  # the first screen a stub: the watcher sees round it
            x, z0, _, z1 = lv.screens[0]
            mid = (z0 + z1) / 2
            lv.screens = ((x, mid - 1, x, mid + 1),) + lv.screens[1:]

        def wide_hall(lv):  # the way round out of the cones' reach: no cover needed
            lv.hall = (lv.hall[0] - 5, lv.hall[1] + 5)

        def ride_across(lv):  # a civilian beside the start rides past the first row
            lv.people = tuple(lv.people) + ((-6, 1),)

        def in_the_way(lv):
            lv.people = tuple(lv.people) + (lv.correct_way_point,)

        def in_a_cone(lv):
            (a, z), (b, _) = lv.agents[0]
            lv.people = tuple(lv.people) + (((a + b) / 2, z + 2.5),)

        probe = copy.deepcopy(base)
        levels.check_layout(probe)
        base.correct_way_point = probe.route[len(probe.route) // 2]
        cases = [(no_screen, "no hidden way"), (short_screen, "no hidden way"),
                 (wide_hall, "without screen 1"), (ride_across, "without screen 1"),
                 (in_the_way, "passes the civilian"), (in_a_cone, "a cone can reach")]
        for breaks, says in cases:
            with self.subTest(breaks.__name__):
                lv = copy.deepcopy(base)
                breaks(lv)
                message = refusal(lv)
                self.assertIsNotNone(message)
                self.assertIn("Screened", message)
                self.assertIn(says, message)

    def test_sight_is_hidden_behind_a_wall_and_not_past_its_end(self):
        # One agent pacing along x at z 0 from -14 to 0, a wall across at x 3 from z -3 to 3.
        wall = cover.wall_box((3, -3, 3, 3), 0.5)
        sight = cover.Sight([[(-14, 0), (0, 0)]], 6, 60, [wall])
        cases = [((4.5, 0), False),   # right behind the wall
                 ((3.5, 4.2), True),  # past its end, within reach of the turning agent
                 ((1.5, 1), True),    # before the wall, ahead of the agent
                 ((-7, 5), False),    # beside the beat, outside the cone
                 ((-7, 3), True),     # inside the cone (half 30 and 10 spare) of one 4 m off
                 ((7, 0), False)]     # out of reach
        for p, seen in cases:
            with self.subTest(p=p):
                self.assertEqual(sight.seen(p), seen)
        self.assertTrue(sight.seen((4.5, 0), hiding=False))


class DoorCameraCheck(unittest.TestCase):
    """The win's camera at the door looks from behind the ghost: a civilian standing on that
    spot fills its view, so the check refuses one there and passes one a few metres off."""

    def test_shipped_door_levels_keep_the_spot_clear(self):
        doors = [lv for lv in levels.MAIN_LEVELS + levels.REPEAT_LEVELS if lv.goal == "door"]
        self.assertGreater(len(doors), 9)
        for lv in doors:
            with self.subTest(lv.name):
                self.assertIsNone(refusal(lv))

    def test_a_civilian_under_the_camera_is_refused(self):
        base = levels.crossing_level("Watched door", 13, 1, 1)
        gx, gz = base.goal_at
        spot = (gx + levels.SUCCESS_CAM_OFFSET[0],
                gz - levels.DOOR_REACH + levels.SUCCESS_CAM_OFFSET[1])
        for offset, refused in ((0.5, True), (levels.SUCCESS_CAM_CLEAR + 0.5, False)):
            with self.subTest(offset=offset):
                lv = copy.deepcopy(base)
                lv.people = tuple(lv.people) + ((spot[0] - offset, spot[1]),)
                message = refusal(lv)
                if refused:
                    self.assertIn("win's camera", message)
                else:
                    self.assertIsNone(message)


def every_level():
    return [(lv, levels.template(0, lv)["root"]["children"])
            for lv in levels.MAIN_LEVELS + levels.REPEAT_LEVELS]


class Dressing(unittest.TestCase):
    """What the furnishing adds: props kept off the walls and each other."""

    def test_props_stand_inside_the_walls_and_apart(self):
        for lv, children in every_level():
            x0, z0, x1, z1 = levels.extent(lv)
            boxes = []
            for obj in children:
                kind = obj["name"].split()[0].lower()
                if kind not in places.props.BUILDERS:
                    continue
                w, _, d = places.collider_size(kind)
                if round(obj.get("rotation", [0, 0, 0])[1]) % 180:
                    w, d = d, w
                x, _, z = obj["position"]
                boxes.append((obj["name"], x - w / 2, z - d / 2, x + w / 2, z + d / 2))
            with self.subTest(lv.name):
                self.assertGreater(len(boxes), 8)
                for name, a, c, b, e in boxes:
                    self.assertTrue(x0 <= a and b <= x1 and z0 <= c and e <= z1,
                                    f"{name} crosses a wall")
                for i, (n1, a1, c1, b1, e1) in enumerate(boxes):
                    for n2, a2, c2, b2, e2 in boxes[i + 1:]:
                        self.assertFalse(a1 < b2 and a2 < b1 and c1 < e2 and c2 < e1,
                                         f"{n1} stands in {n2}")


if __name__ == "__main__":
    unittest.main()
