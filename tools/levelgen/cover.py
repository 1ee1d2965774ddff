"""Where the agents' view cones reach over a level's floor, worked out on a grid from what the
generator knows: each agent's beat, its cone and the walls standing on the floor. Sight is
taken at its widest: along a beat the agent may face either way, a little off the beat's
line, and near the beat's ends, where it turns, any way at all. The ghost counts as seen from
an eye when a line from the eye to its middle or to either of its sides passes no wall (walls
are taller than the eyes, so seen from above the floor is the same as seen in the level).

`route` finds a way that stays hidden the whole time, whatever the agents do; with `hiding`
off the walls still stop the ghost but hide nothing, which shows whether the cover is needed.
"""
import heapq
import math

CELL = 0.5         # the grid's step, metres
TURN_NEAR = 1.5    # an agent this near a beat's end may face any way: it turns there
ANGLE_SPARE = 10   # degrees added to each side of a cone, for a heading off the beat's line
TOUCH_SPARE = 3.0  # a hidden way keeps this far from a beat: the touch reaches 2 m
BODY = 0.65        # the ghost's radius and a little: how near a wall its middle may come
SEEN_HALF = 0.36   # the ghost's sides as an agent looks at them, from its middle
EYE_STEP = 0.5     # eyes are taken this far apart along a beat


def wall_box(wall, thickness):
    """The floor rectangle (x0, z0, x1, z1) of a wall from (x0, z0) to (x1, z1) along one axis."""
    x0, z0, x1, z1 = wall
    t = thickness / 2
    return (min(x0, x1) - (t if x0 == x1 else 0), min(z0, z1) - (t if z0 == z1 else 0),
            max(x0, x1) + (t if x0 == x1 else 0), max(z0, z1) + (t if z0 == z1 else 0))


def crosses(p, q, box):
    """Whether the segment from p to q meets the rectangle (x0, z0, x1, z1)."""
    lo, hi = 0.0, 1.0
    for a, d, b0, b1 in ((p[0], q[0] - p[0], box[0], box[2]), (p[1], q[1] - p[1], box[1], box[3])):
        if abs(d) < 1e-12:
            if a < b0 or a > b1:
                return False
            continue
        t0, t1 = (b0 - a) / d, (b1 - a) / d
        if t0 > t1:
            t0, t1 = t1, t0
        lo, hi = max(lo, t0), min(hi, t1)
        if lo > hi:
            return False
    return True


def seg_dist(p, a, b):
    dx, dz = b[0] - a[0], b[1] - a[1]
    ll = dx * dx + dz * dz
    t = 0 if ll == 0 else max(0, min(1, ((p[0] - a[0]) * dx + (p[1] - a[1]) * dz) / ll))
    return math.hypot(p[0] - a[0] - dx * t, p[1] - a[1] - dz * t)


def beats(agents):
    """Every stretch an agent may walk: between any two of its patrol points."""
    return [(a, b) for points in agents for i, a in enumerate(points) for b in points[i + 1:]]


class Sight:
    def __init__(self, agents, reach, angle, walls):
        self.reach = reach
        self.cos_half = math.cos(math.radians(min(180, angle / 2 + ANGLE_SPARE)))
        self.walls = list(walls)
        self.beats = beats(agents)
        self.eyes = []  # (x, z, headings): None faces any way
        for a, b in self.beats:
            length = math.dist(a, b)
            ux, uz = (b[0] - a[0]) / length, (b[1] - a[1]) / length
            n = max(1, math.ceil(length / EYE_STEP))
            for i in range(n + 1):
                s = length * i / n
                e = (a[0] + ux * s, a[1] + uz * s)
                turning = s < TURN_NEAR or length - s < TURN_NEAR
                self.eyes.append((e, None if turning else ((ux, uz), (-ux, -uz))))

    def seen(self, p, hiding=True):
        """Whether some eye could see the ghost standing at p."""
        for e, headings in self.eyes:
            dx, dz = p[0] - e[0], p[1] - e[1]
            d = math.hypot(dx, dz)
            if d >= self.reach:
                continue
            if d > 1e-6 and headings and \
                    all((dx * hx + dz * hz) / d <= self.cos_half for hx, hz in headings):
                continue
            if not hiding or d < 1e-6:
                return True
            sx, sz = -dz / d * SEEN_HALF, dx / d * SEEN_HALF
            for q in (p, (p[0] + sx, p[1] + sz), (p[0] - sx, p[1] - sz)):
                if not any(crosses(e, q, w) for w in self.walls):
                    return True
        return False

    def near_beat(self, p):
        return any(seg_dist(p, a, b) < TOUCH_SPARE for a, b in self.beats)


class Floor:
    """The level's floor on a grid: where the ghost can stand, and where it is safe."""

    def __init__(self, box, walls, solids, sight):
        self.x0, self.z0, self.x1, self.z1 = box
        self.nx = int((self.x1 - self.x0) / CELL)
        self.nz = int((self.z1 - self.z0) / CELL)
        self.walls, self.solids, self.sight = walls, solids, sight
        self._seen = {}

    def centre(self, c):
        return (self.x0 + (c[0] + 0.5) * CELL, self.z0 + (c[1] + 0.5) * CELL)

    def cell(self, p):
        return (min(self.nx - 1, max(0, int((p[0] - self.x0) / CELL))),
                min(self.nz - 1, max(0, int((p[1] - self.z0) / CELL))))

    def open(self, c):
        x, z = self.centre(c)
        if not (self.x0 + BODY <= x <= self.x1 - BODY and self.z0 + BODY <= z <= self.z1 - BODY):
            return False
        if any(w[0] - BODY < x < w[2] + BODY and w[1] - BODY < z < w[3] + BODY
               for w in self.walls):
            return False
        return all(math.hypot(x - sx, z - sz) >= r + BODY for sx, sz, r in self.solids)

    def seen(self, c, hiding):
        key = (c, hiding)
        if key not in self._seen:
            self._seen[key] = self.sight.seen(self.centre(c), hiding)
        return self._seen[key]

    def safe(self, c, hiding):
        """Open, out of every beat's touch, and unseen there and a cell round it."""
        if not self.open(c) or self.sight.near_beat(self.centre(c)):
            return False
        return not any(self.seen((c[0] + i, c[1] + k), hiding)
                       for i in (-1, 0, 1) for k in (-1, 0, 1))

    def neighbours(self, c):
        for i in (-1, 0, 1):
            for k in (-1, 0, 1):
                n = (c[0] + i, c[1] + k)
                if (i or k) and 0 <= n[0] < self.nx and 0 <= n[1] < self.nz:
                    yield n, math.hypot(i, k) * CELL


def route(floor, start, goal, near, hiding=True, rides=(), ride=0):
    """The shortest hidden way from `start` to within `near` of `goal` as cell centres, or None.
    `rides` are people the ghost may take on the way: from one, it leaves the body anywhere
    within `ride` of it (a body is never seen)."""
    first = floor.cell(start)
    best = {first: 0.0}
    back = {first: None}
    heap = [(0.0, first)]
    taken = set()
    while heap:
        cost, c = heapq.heappop(heap)
        if cost > best[c]:
            continue
        p = floor.centre(c)
        if math.dist(p, goal) <= near:
            out = []
            while c is not None:
                out.append(floor.centre(c))
                c = back[c]
            return out[::-1]
        steps = list(floor.neighbours(c))
        for k, person in enumerate(rides):
            if k not in taken and math.dist(p, person) <= near:
                taken.add(k)
                if math.dist(person, goal) <= ride + near:
                    return [start, person, goal]
                lo, hi = floor.cell((person[0] - ride, person[1] - ride)), \
                    floor.cell((person[0] + ride, person[1] + ride))
                steps += [((i, j), 0.0) for i in range(lo[0], hi[0] + 1)
                          for j in range(lo[1], hi[1] + 1)
                          if math.dist(floor.centre((i, j)), person) <= ride]
        for n, step in steps:
            if not floor.safe(n, hiding) and n != first:
                continue
            if cost + step < best.get(n, math.inf):
                best[n] = cost + step
                back[n] = c
                heapq.heappush(heap, (cost + step, n))
    return None
