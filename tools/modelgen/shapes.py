"""Low-poly shapes bound to the skeleton, collected per material.

A part is a list of vertices (position, normal, four joints, four weights) and triangles wound
counter-clockwise seen from outside, as glTF expects. `bind` is either one joint name (rigid) or
a function of the position that returns [(joint name, weight), ...].

Under `at_detail(allowed)` the round shapes are built with fewer segments, for the coarser
versions of a model drawn while it is small on screen: each shape as few as keep its facets
within the allowed gap of the smooth surface; the detail records the widest gap left, which
tells up to what size on screen the version looks the same.
"""
import contextlib
import math

from skeleton import INDEX, add, cross, mul, norm, sub


class Mesh:
    def __init__(self):
        self.parts = {}  # material name -> (vertices, indices)

    def add(self, material, verts, tris, bind, hull=0.0):
        """With `hull` (metres) the part is the shape's shell pushed out along its normals and
        turned inside out: only its far side is drawn, a rim of that width round the shape's
        outline from any side. Its vertices follow the joints of the shape's own."""
        vs, ix = self.parts.setdefault(material, ([], []))
        base = len(vs)
        for p, n in verts:
            weights = [(bind, 1.0)] if isinstance(bind, str) else bind(p)
            weights = sorted(weights, key=lambda w: -w[1])[:4]
            total = sum(w for _, w in weights)
            joints = [INDEX[j] for j, _ in weights] + [0] * (4 - len(weights))
            ws = [w / total for _, w in weights] + [0.0] * (4 - len(weights))
            vs.append((add(p, mul(n, hull)), n, joints, ws))
        for a, b, c in tris:
            ix.extend((base + a, base + c, base + b) if hull else (base + a, base + b, base + c))


class Detail:
    """How finely round shapes are built: the model's own (no `allowed` gap), or with as few
    segments as keep every facet within `allowed` metres of the smooth surface."""

    def __init__(self, allowed=None):
        self.allowed = allowed
        self.gap = 0.0  # the widest gap left, metres in the figure's own units

    def steps(self, n, least, radius, angle):
        """Straight pieces along an arc of `angle` radians built of `n` at the finest: a divisor
        of `n` (at least `least`), so the coarser shape's vertices are some of the finer one's."""
        def gap(k):
            return radius * (1 - math.cos(angle / k / 2))
        if self.allowed is not None:
            fits = [k for k in range(least, n) if n % k == 0 and gap(k) <= self.allowed]
            n = min(fits, default=n)
        self.gap = max(self.gap, gap(n))
        return n


_detail = Detail()


@contextlib.contextmanager
def at_detail(allowed):
    """Shapes built inside leave gaps of at most `allowed` metres where they can (None: the
    finest); yields the Detail with the widest gap left once done."""
    global _detail
    outer, _detail = _detail, Detail(allowed)
    try:
        yield _detail
    finally:
        _detail = outer


def _frame(axis):
    """Two unit vectors at right angles to `axis` and to each other."""
    helper = (1.0, 0.0, 0.0) if abs(axis[0]) < 0.9 else (0.0, 0.0, 1.0)
    u = norm(cross(helper, axis))
    v = cross(axis, u)
    return u, v


def ellipsoid(center, radii, seg=10, rings=6):
    seg = _detail.steps(seg, 3, max(radii[0], radii[2]), 2 * math.pi)
    rings = _detail.steps(rings, 2, max(radii), math.pi)
    verts, tris = [], []
    for r in range(rings + 1):
        phi = math.pi * r / rings
        for s in range(seg):
            th = 2 * math.pi * s / seg
            unit = (math.sin(phi) * math.sin(th), math.cos(phi), math.sin(phi) * math.cos(th))
            p = add(center, (unit[0] * radii[0], unit[1] * radii[1], unit[2] * radii[2]))
            n = norm((unit[0] / radii[0], unit[1] / radii[1], unit[2] / radii[2]))
            verts.append((p, n))
    for r in range(rings):
        for s in range(seg):
            a, b = r * seg + s, r * seg + (s + 1) % seg
            c, d = a + seg, b + seg
            tris += [(a, c, b), (b, c, d)]
    return verts, tris


def capsule(a, b, radius, seg=8, caps=3):
    """A round-ended limb from a to b; `radius` may be a pair (at a, at b) for a taper."""
    ra, rb = radius if isinstance(radius, tuple) else (radius, radius)
    seg = _detail.steps(seg, 3, max(ra, rb), 2 * math.pi)
    caps = _detail.steps(caps, 1, max(ra, rb), math.pi / 2)
    axis = norm(sub(b, a))
    u, v = _frame(axis)
    rings = []  # (centre, ring radius, axial offset of the normal)
    for i in range(caps, 0, -1):
        ang = math.pi / 2 * i / caps
        rings.append((add(a, mul(axis, -ra * math.sin(ang))), ra * math.cos(ang), -math.sin(ang)))
    rings.append((a, ra, 0.0))
    rings.append((b, rb, 0.0))
    for i in range(1, caps + 1):
        ang = math.pi / 2 * i / caps
        rings.append((add(b, mul(axis, rb * math.sin(ang))), rb * math.cos(ang), math.sin(ang)))
    verts, tris = [], []
    tip_a = add(a, mul(axis, -ra))
    tip_b = add(b, mul(axis, rb))
    verts.append((tip_a, mul(axis, -1)))
    for centre, rr, ax in rings:
        side = math.sqrt(max(0.0, 1 - ax * ax))
        for s in range(seg):
            th = 2 * math.pi * s / seg
            d = add(mul(u, math.cos(th)), mul(v, math.sin(th)))
            verts.append((add(centre, mul(d, rr)), norm(add(mul(d, side), mul(axis, ax)))))
    verts.append((tip_b, axis))
    last = len(verts) - 1
    for s in range(seg):
        tris.append((0, 1 + (s + 1) % seg, 1 + s))
    for r in range(len(rings) - 1):
        for s in range(seg):
            p, q = 1 + r * seg + s, 1 + r * seg + (s + 1) % seg
            tris += [(p, q, p + seg), (q, q + seg, p + seg)]
    top = 1 + (len(rings) - 1) * seg
    for s in range(seg):
        tris.append((top + s, top + (s + 1) % seg, last))
    return verts, tris


def box(center, size, yaw=0.0, pitch=0.0):
    """A box turned by `yaw` degrees about Y and then `pitch` about X, with flat faces."""
    hx, hy, hz = size[0] / 2, size[1] / 2, size[2] / 2
    cy, sy = math.cos(math.radians(yaw)), math.sin(math.radians(yaw))
    cp, sp = math.cos(math.radians(pitch)), math.sin(math.radians(pitch))

    def turn(p):
        x, y, z = p
        y, z = y * cp - z * sp, y * sp + z * cp
        return (x * cy + z * sy, y, -x * sy + z * cy)

    verts, tris = [], []
    faces = [((1, 0, 0), (0, 1, 0)), ((-1, 0, 0), (0, 1, 0)), ((0, 1, 0), (0, 0, 1)),
             ((0, -1, 0), (0, 0, 1)), ((0, 0, 1), (0, 1, 0)), ((0, 0, -1), (0, 1, 0))]
    for n, up in faces:
        side = cross(up, n)
        corners = []
        for su, sv in ((-1, -1), (1, -1), (1, 1), (-1, 1)):
            p = add(add(mul(n, 1), mul(side, su)), mul(up, sv))
            corners.append((p[0] * hx, p[1] * hy, p[2] * hz))
        base = len(verts)
        for c in corners:
            verts.append((add(center, turn(c)), turn(n)))
        tris += [(base, base + 1, base + 2), (base, base + 2, base + 3)]
    return verts, tris


def cylinder(a, b, radius, seg=10):
    """A capped cylinder from a to b."""
    seg = _detail.steps(seg, 3, radius, 2 * math.pi)
    axis = norm(sub(b, a))
    u, v = _frame(axis)
    verts, tris = [], []
    ring = [add(mul(u, math.cos(2 * math.pi * s / seg)), mul(v, math.sin(2 * math.pi * s / seg)))
            for s in range(seg)]
    for end, n in ((a, mul(axis, -1)), (b, axis)):
        base = len(verts)
        verts.append((end, n))
        for d in ring:
            verts.append((add(end, mul(d, radius)), n))
        for s in range(seg):
            i, j = base + 1 + s, base + 1 + (s + 1) % seg
            tris.append((base, j, i) if n is not axis else (base, i, j))
    base = len(verts)
    for d in ring:
        verts.append((add(a, mul(d, radius)), d))
        verts.append((add(b, mul(d, radius)), d))
    for s in range(seg):
        i, j = base + 2 * s, base + 2 * ((s + 1) % seg)
        tris += [(i, j, i + 1), (j, j + 1, i + 1)]
    return verts, tris


def ghost_sheet(rings, seg, waves, drop, flare):
    """The ghost's sheet as one closed surface of rings from the crown down to the hem and in
    under it to the middle: rings are (height, radius, wave), the first and last of radius 0
    (a single point). A ring's wave (0 to 1) shares in the hem's `waves` scallops, each tip
    `drop` lower and `flare` further out. Normals follow the surface, so the hem's edge turns
    smoothly from the sheet's outside to its underside."""
    # Always the finest: the ghost is the player's, near the camera.
    grid = []
    for y, r, wave in rings:
        row = []
        for s in range(seg if r > 0 else 1):
            th = 2 * math.pi * s / seg
            # Round-bottomed scallops meeting in points between them.
            c = (2 * abs(math.cos(waves * th / 2)) - 1) * wave
            rr = r + flare * c
            row.append((math.sin(th) * rr, y - drop * c, math.cos(th) * rr))
        grid.append(row)

    def at(i, s):
        row = grid[i]
        return row[s % len(row)]

    verts, first = [], []
    for i, row in enumerate(grid):
        first.append(len(verts))
        for s, p in enumerate(row):
            if len(row) == 1:
                verts.append((p, (0.0, 1.0 if i == 0 else -1.0, 0.0)))
                continue
            down = sub(at(min(i + 1, len(grid) - 1), s), at(max(i - 1, 0), s))
            around = sub(at(i, s + 1), at(i, s - 1))
            verts.append((p, norm(cross(down, around))))
    tris = []
    for i in range(len(grid) - 1):
        a0, b0, na, nb = first[i], first[i + 1], len(grid[i]), len(grid[i + 1])
        for s in range(seg):
            a, b = a0 + s % na, a0 + (s + 1) % na
            c, d = b0 + s % nb, b0 + (s + 1) % nb
            if na > 1:
                tris.append((a, c, b))
            if nb > 1:
                tris.append((b, c, d))
    return verts, tris
