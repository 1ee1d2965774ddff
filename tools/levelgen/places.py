"""The places the levels happen in: venues with their palettes, the walls that bound a level,
floors with a tile pattern, a doorway with a real door, a stage for the speaker, and props made
of simple shapes placed where they keep clear of the way through the level.

Every builder returns plain object entries for a level template. Props are decoration with
colliders; the solid ones stay off the straight ways between the ghost, the people, the agents'
beats and the goal (checked by `clear_of`).
"""
import math

from fmt import write
import outdoors
import props
from shapes import (material, rod as _rod, rounded as _round, shape, solid, static,  # noqa: F401
                    towards as _towards, turn, unit as _unit, whole_level)

WALL_HEIGHT = 2.4
WALL_THICKNESS = 0.5
DOOR_WIDTH = 3.0
TILE = 6.0  # floor pattern spacing, metres

# Each venue: its sky (two colours) and its materials (name: colour, optional emission).
# Furniture, wall dressing and the outside share these few, so the merged meshes stay few.
VENUES = {
    "office": {
        "sky": ([0.55, 0.8, 1, 1], [0.95, 0.95, 0.88, 1]),
        "materials": {
            "Floor": [0.6, 0.63, 0.68, 1], "Tile": [0.5, 0.53, 0.59, 1],
            "Wall": [0.88, 0.84, 0.74, 1], "Trim": [0.45, 0.5, 0.6, 1],
            "Desk": [0.58, 0.4, 0.24, 1], "Chair": [0.22, 0.27, 0.38, 1],
            "Plant": [0.22, 0.58, 0.28, 1], "Pot": [0.66, 0.38, 0.26, 1],
            "Carpet": [0.25, 0.35, 0.6, 1], "Stage": [0.5, 0.52, 0.58, 1],
            "Screen": [0.16, 0.17, 0.2, 1],
            "Window": ([0.62, 0.8, 0.95, 1], [0.2, 0.28, 0.35, 1]),
            "Building": [0.66, 0.72, 0.8, 1]}},
    "gala": {
        "sky": ([1, 0.85, 0.45, 1], [0.55, 0.25, 0.25, 1]),
        "materials": {
            "Floor": [0.36, 0.14, 0.16, 1], "Tile": [0.52, 0.38, 0.2, 1],
            "Wall": [0.93, 0.88, 0.74, 1], "Trim": [0.78, 0.62, 0.3, 1],
            "Column": [0.96, 0.93, 0.84, 1], "Rope": [0.8, 0.1, 0.12, 1],
            "Post": [0.85, 0.7, 0.3, 1], "Plant": [0.18, 0.5, 0.25, 1],
            "Pot": [0.85, 0.7, 0.3, 1], "Carpet": [0.75, 0.08, 0.12, 1],
            "Stage": [0.3, 0.2, 0.16, 1], "Cloth": [0.97, 0.96, 0.92, 1],
            "Window": [0.3, 0.22, 0.32, 1],
            "Building": [0.62, 0.46, 0.38, 1]}},
    "street": {
        "sky": ([0.08, 0.1, 0.26, 1], [0.4, 0.22, 0.45, 1]),
        "materials": {
            "Floor": [0.24, 0.25, 0.29, 1], "Tile": [0.33, 0.34, 0.38, 1],
            "Wall": [0.36, 0.3, 0.42, 1], "Trim": [0.5, 0.5, 0.54, 1],
            "Post": [0.16, 0.16, 0.19, 1], "Lamp": ([1, 0.92, 0.65, 1], [1, 0.85, 0.5, 1]),
            "Bin": [0.25, 0.45, 0.3, 1], "Plant": [0.2, 0.45, 0.25, 1],
            "Pot": [0.45, 0.45, 0.48, 1], "Carpet": [0.55, 0.12, 0.15, 1],
            "Stage": [0.3, 0.3, 0.34, 1], "Car": [0.62, 0.16, 0.14, 1],
            "Awning": [0.2, 0.35, 0.6, 1],
            "Window": ([0.95, 0.8, 0.5, 1], [0.75, 0.55, 0.3, 1]),
            "Building": [0.24, 0.2, 0.3, 1]}},
    "rooftop": {
        "sky": ([0.98, 0.62, 0.45, 1], [0.32, 0.26, 0.56, 1]),
        "materials": {
            "Floor": [0.6, 0.6, 0.58, 1], "Tile": [0.5, 0.5, 0.5, 1],
            "Wall": [0.47, 0.46, 0.45, 1], "Trim": [0.36, 0.34, 0.32, 1],
            "Vent": [0.78, 0.77, 0.74, 1], "Tank": [0.55, 0.35, 0.25, 1],
            "Plant": [0.3, 0.55, 0.3, 1], "Pot": [0.5, 0.5, 0.52, 1],
            "Carpet": [0.2, 0.4, 0.55, 1], "Stage": [0.45, 0.45, 0.48, 1],
            # Warm greys for the walls, trim and pipes: nothing by the stage in the speaker's
            # suit colour (the fall's picture test finds him by it).
            "Pipe": [0.64, 0.6, 0.54, 1], "Window": [0.45, 0.6, 0.75, 1],
            "Building": [0.46, 0.42, 0.52, 1]}},
}

# What each venue furnishes its rooms with, away from the walls.
PROP_KINDS = {
    "office": ["desk", "plant", "desk", "chair"],
    "gala": ["table", "column", "table", "rope"],
    "street": ["lamp", "bench", "planter", "bin"],
    "rooftop": ["vent", "tank", "skylight", "ac"],
}


def wall(name, venue, x0, z0, x1, z1):
    """A wall from (x0, z0) to (x1, z1) along one axis, standing on the floor."""
    w = abs(x1 - x0) or WALL_THICKNESS
    l = abs(z1 - z0) or WALL_THICKNESS
    cx, cz = (x0 + x1) / 2, (z0 + z1) / 2
    size = [round(w, 3), WALL_HEIGHT, round(l, 3)]
    trim = [round(w + 0.02, 3), 0.12, round(l + 0.02, 3)]
    return solid(name, [cx, 0, cz], size, [
        shape(name + " Face", "Box", venue, "Wall", [0, WALL_HEIGHT / 2, 0], size),
        shape(name + " Top", "Box", venue, "Trim", [0, WALL_HEIGHT, 0], trim)])


def bounds(x0, z0, x1, z1, venue, door_x=None):
    """Four walls round the rectangle; with `door_x` the far wall (z1) has a doorway there."""
    t = WALL_THICKNESS / 2
    out = [wall("Wall West", venue, x0 - t, z0, x0 - t, z1),
           wall("Wall East", venue, x1 + t, z0, x1 + t, z1),
           wall("Wall South", venue, x0 - 2 * t, z0 - t, x1 + 2 * t, z0 - t)]
    if door_x is None:
        out.append(wall("Wall North", venue, x0 - 2 * t, z1 + t, x1 + 2 * t, z1 + t))
    return out


def partition(venue, x0, x1, z, door_x):
    """A wall across the room at `z` with a doorway of DOOR_WIDTH centred on `door_x`."""
    half = DOOR_WIDTH / 2
    return [wall("Partition Left", venue, x0, z, door_x - half, z),
            wall("Partition Right", venue, door_x + half, z, x1, z)]


def floor(venue, cx, cz, w, l):
    """The floor plate and a grid of tile joints."""
    plate = static({"name": "Floor", "position": [cx, -0.5, cz], "components": [
        {"type": "BoxCollider", "size": [w, 1, l]}],
        "children": [shape("Floor Plate", "Box", venue, "Floor", [0, 0, 0], [w, 1, l])]})
    joints = []
    x0, z0 = cx - w / 2, cz - l / 2
    k = 1
    while k * TILE < w:
        joints.append(shape(f"Tile Joint X{k}", "Box", venue, "Tile",
                            [x0 + k * TILE - cx, 0.505, 0], [0.08, 0.01, l]))
        k += 1
    k = 1
    while k * TILE < l:
        joints.append(shape(f"Tile Joint Z{k}", "Box", venue, "Tile",
                            [0, 0.505, z0 + k * TILE - cz], [w, 0.01, 0.08]))
        k += 1
    plate["children"] += joints
    return plate


def door_leaves(venue, x, z):
    """A double door in the doorway at (x, z); each leaf turns on its hinge when the guard lets
    the ghost through (the guard's "LetThrough" state plays "Open")."""
    half = DOOR_WIDTH / 2
    leaves = []
    for side, sign in (("Left", -1), ("Right", 1)):
        hid = f"doorHinge{side}"
        leaves.append({
            "name": f"Door Hinge {side}", "position": [x + sign * half, 0, z], "components": [
                {"type": "DOTweener", "id": hid + "Tweener", "TweenDOers": [
                    {"Name": "Open", "Target": hid, "Tween": f"@tweens/DoorOpen{side}"}]}],
            "id": hid,
            "children": [
                shape(f"Door Leaf {side}", "Box", venue, "Trim",
                      [-sign * half / 2, 1.3, 0], [half - 0.05, 2.6, 0.12])]})
    # One invisible blocker across the opening keeps everyone on this side until it opens.
    blocker = {"name": "Door Blocker", "position": [x, 0, z], "components": [
        {"type": "BoxCollider", "size": [DOOR_WIDTH + 1.2, WALL_HEIGHT, 0.2],
         "center": [0, WALL_HEIGHT / 2, 0]}]}
    frame = [static(shape("Door Post Left", "Box", venue, "Wall", [x - half - 0.1, 1.4, z],
                          [0.2, 2.8, 0.6])),
             static(shape("Door Post Right", "Box", venue, "Wall", [x + half + 0.1, 1.4, z],
                          [0.2, 2.8, 0.6])),
             static(shape("Door Lintel", "Box", venue, "Wall", [x, 2.75, z],
                          [DOOR_WIDTH + 0.4, 0.3, 0.6]))]
    return leaves + [blocker] + frame


def stage(venue, x, z):
    """A low stage behind the speaker with a carpet running towards the room and a backdrop.
    The stage is no thicker than the carpet: a speaker lying on the floor stays in sight."""
    return [
        static(shape("Stage", "Box", venue, "Stage", [x, 0.02, z + 1.2], [7, 0.04, 4.4])),
        static(shape("Stage Carpet", "Box", venue, "Carpet", [x, 0.02, z - 4.5], [1.8, 0.04, 7])),
        wall("Stage Backdrop", venue, x - 4, z + 3.6, x + 4, z + 3.6)]


# From the speaker, in his own axes: to his right, a little ahead; near enough that a body of
# radius 0.4 pressed against the lectern anywhere is within the punch's reach (levels.py checks).
LECTERN_AT = (0.7, 0.1)
LECTERN_SIZE = (0.56, 1.1, 0.42)
MOUTH_HEIGHT = 1.62


def lectern(venue, x, z, yaw):
    """A lectern beside the speaker standing at (x, z) and facing `yaw`, turned the way he is,
    with a microphone on a gooseneck bent towards his mouth. Beside him rather than in front, so
    the way to him stays open and a punch from the room throws him onto the open stage."""
    w, h, d = LECTERN_SIZE
    ox, oz = turn(yaw, *LECTERN_AT)
    parts = [
        shape("Lectern Foot", "Box", venue, "LecternTrim", [0, 0.03, 0], [w + 0.14, 0.06, d + 0.12]),
        shape("Lectern Body", "Box", venue, "Lectern", [0, h / 2, 0], [w, h - 0.06, d]),
        shape("Lectern Panel", "Box", venue, "LecternTrim", [0, h * 0.55, d / 2 + 0.01],
              [w * 0.7, h * 0.45, 0.02]),
        # The reading top slopes down towards the back.
        shape("Lectern Top", "Box", venue, "LecternTrim", [0, h + 0.02, 0], [w + 0.1, 0.05, d + 0.1],
              rotation=[-12, 0, 0])]
    return [solid("Lectern", [round(x + ox, 3), 0, round(z + oz, 3)], [w, h, d],
                  parts + microphone(venue, h), rotation=[0, yaw, 0])]


def microphone(venue, top):
    """The gooseneck rises from the lectern's top on the speaker's side (-X) and arcs over to
    end beside and a little ahead of his mouth, so its curve shows from the front and from the
    side; big enough to read on a phone, it is a touch larger than life."""
    sx, sz = -LECTERN_AT[0], -LECTERN_AT[1]  # the speaker's centre in the lectern's axes
    tip = (sx + 0.17, MOUTH_HEIGHT - 0.02, sz + 0.24)
    start = (-0.18, top + 0.05, 0.0)
    bend = (-0.18, MOUTH_HEIGHT + 0.14, 0.0)
    aim = _unit(tuple(t - b for t, b in zip(tip, bend)))
    end = tuple(t - a * 0.18 for t, a in zip(tip, aim))
    out = [shape("Microphone Base", "Cylinder", venue, "MicMetal", [start[0], top + 0.04, 0],
                 [0.1, 0.02, 0.1])]
    steps = 6
    points = []
    for i in range(steps + 1):
        t = i / steps
        points.append(tuple((1 - t) ** 2 * a + 2 * t * (1 - t) * b + t * t * c
                            for a, b, c in zip(start, bend, end)))
    for i, (a, b) in enumerate(zip(points, points[1:])):
        out.append(_rod(f"Microphone Neck {i + 1}", venue, "MicMetal", a, b, 0.035))
    # The head points along the neck's last piece.
    d = _unit(tuple(b - a for a, b in zip(points[-2], points[-1])))
    e = points[-1]
    out.append(shape("Microphone Head", "Capsule", venue, "MicHead",
                     _round([c + k * 0.08 for c, k in zip(e, d)]), [0.1, 0.1, 0.1],
                     rotation=_towards(d)))
    out.append(shape("Microphone Ring", "Cylinder", venue, "MicMetal",
                     _round([c + k * 0.02 for c, k in zip(e, d)]), [0.11, 0.012, 0.11],
                     rotation=_towards(d)))
    return out


def door_tweens(ROOT):
    for side, angle in (("Left", -105), ("Right", 105)):
        write(ROOT, f"tweens/DoorOpen{side}.json", {
            "format": 1, "type": "DORotator", "Duration": 0.9,
            "TargetRotation": {"x": 0, "y": angle, "z": 0}})


# The scene's sun (game_scene.py) as Euler angles; its light runs along its forward axis.
SUN_ROTATION = (50, -30, 0)

# Prop shadows are opaque rings of floor darkened step by step, largest and lightest first: a
# soft edge with no blending, merged into one mesh per ring for the whole level.
# Each: its material, how much of the floor's colour it keeps, its size against the footprint.
SHADOW_RINGS = (("Shadow Soft", 0.88, 1.3), ("Shadow Mid", 0.79, 1.12),
                ("Shadow Core", 0.7, 0.94))
SHADOW_HEIGHT = 0.012  # just above the tile joints (0.01), below the characters' discs


def sun_ground_direction():
    """Where shadows fall on the floor: the sun's forward axis flattened onto x, z."""
    pitch, yaw = math.radians(SUN_ROTATION[0]), math.radians(SUN_ROTATION[1])
    fx, fz = math.sin(yaw) * math.cos(pitch), math.cos(yaw) * math.cos(pitch)
    n = math.hypot(fx, fz)
    return fx / n, fz / n


class Still(tuple):
    """A still prop for its shadow and the cover check: (name, kind, x, z), turned `yaw`; one
    `against_wall` stands in the wall's foot shadow and throws none of its own."""

    def __new__(cls, name, kind, x, z, yaw=0, against_wall=False):
        t = super().__new__(cls, (name, kind, x, z))
        t.yaw, t.against_wall = yaw, against_wall
        return t


# The shade at the foot of the walls, inside: how far into the room each ring reaches.
WALL_FOOT_SHADE = {"Shadow Soft": 1.1, "Shadow Core": 0.55}


def wall_foot_shadows(venue, room):
    """Strips of shade along the foot of the walls round `room` (x0, z0, x1, z1), for what
    stands against them to stand in."""
    x0, z0, x1, z1 = room
    out = []
    for layer, (ring, _, _) in enumerate(SHADOW_RINGS):
        if ring not in WALL_FOOT_SHADE:
            continue
        r = WALL_FOOT_SHADE[ring]
        y = SHADOW_HEIGHT + 0.0015 * layer
        for side, (cx, cz, w, d) in (("West", (x0 + r / 2, (z0 + z1) / 2, r, z1 - z0)),
                                     ("East", (x1 - r / 2, (z0 + z1) / 2, r, z1 - z0)),
                                     ("South", ((x0 + x1) / 2, z0 + r / 2, x1 - x0 - 2 * r, r)),
                                     ("North", ((x0 + x1) / 2, z1 - r / 2, x1 - x0 - 2 * r, r))):
            out.append(shape(f"Wall Foot {side} {ring}", "Plane", venue, ring,
                             _round([cx, y, cz]), _round([w / 10, 1, d / 10])))
    return out


def floor_shadows(venue, still, room):
    """Soft shadow ovals on the floor under the still props ((name, kind, x, z) each, turned
    by their `yaw` if they have one), where the sun would throw them, and the shade at the foot
    of the walls round `room` (x0, z0, x1, z1), in one group the renderer merges whole."""
    dx, dz = sun_ground_direction()
    out = []
    for s in still:
        name, kind, px, pz = s
        if getattr(s, "against_wall", False):
            continue
        yaw = getattr(s, "yaw", 0)
        footprints, height = props.FOOTPRINTS[kind]
        push = min(0.35, 0.15 * height)
        for k, (x, z, w, d) in enumerate(footprints):
            x, z = turn(yaw, x, z)
            if round(yaw) % 180:
                w, d = d, w
            square = kind in props.SQUARE_SHADOWS
            for layer, (ring, _, grow) in enumerate(SHADOW_RINGS):
                y = SHADOW_HEIGHT + 0.0015 * layer
                # A rectangle's edge sits closer in than an oval's round the same box.
                # (the plane shape is 10 m square)
                size = [w * grow * 0.085, 1, d * grow * 0.085] if square else \
                    [w * grow, 0.0002, d * grow]
                out.append(shape(f"{name} {ring} {k + 1}", "Plane" if square else "Cylinder",
                                 venue, ring, _round([px + x + dx * push, y, pz + z + dz * push]),
                                 _round(size)))
    return whole_level("Prop Shadows", out + wall_foot_shadows(venue, room))


def prop(venue, kind, i, x, z, yaw=0):
    return props.build(venue, kind, f"{kind.capitalize()} {i}", [x, 0, z], yaw)


def seg_dist(p, a, b):
    ax, az = a
    bx, bz = b
    px, pz = p
    dx, dz = bx - ax, bz - az
    ll = dx * dx + dz * dz
    t = 0 if ll == 0 else max(0, min(1, ((px - ax) * dx + (pz - az) * dz) / ll))
    return math.hypot(px - (ax + t * dx), pz - (az + t * dz))


def clear_of(p, segments, spots, margin):
    """Whether `p` keeps `margin` from every segment and spot."""
    return all(seg_dist(p, a, b) >= margin for a, b in segments) and \
        all(math.hypot(p[0] - s[0], p[1] - s[1]) >= margin for s in spots)


def collider_size(kind):
    """The (width, height, depth) of a furniture prop's collider."""
    return props.collider_size(kind)


# Along the walls each venue keeps what stands against a wall, in this order round the room,
# and something in each corner.
WALL_KINDS = {
    "office": ["cabinet", "shelf", "cabinet", "copier", "desk"],
    "gala": ["table", "column", "bar", "column", "table"],
    "street": ["car", "bench", "lamp", "van", "planter", "bin", "lamp"],
    "rooftop": ["pipes", "ac", "vent", "tank", "pipes", "skylight"],
}
CORNER_KINDS = {"office": "cabinet", "gala": "column", "street": "planter", "rooftop": "tank"}
WALL_GAP = 3.5     # metres between props along a wall, at least
# About how many props a room's walls take at most: they are merged for the whole level and
# drawn at full detail wherever they stand, so each costs the frame of the largest level.
WALL_PROPS = 10
# Behind the start (at z 0) and beside it the walls stay bare up to this z: the camera rarely
# looks there, and a ghost backing away from the start meets the walls themselves.
BARE_BEHIND = 3.0
WAY_CLEARANCE = 1.5  # from a prop's edge to any way through the level


def _room_walls(box):
    """The walls round `box` (x0, z0, x1, z1): start, direction along, length, and the yaw
    that turns a prop's back (+Z) to the wall."""
    x0, z0, x1, z1 = box
    return [((x0, z0), (0, 1), z1 - z0, -90), ((x1, z1), (0, -1), z1 - z0, 90),
            ((x1, z0), (-1, 0), x1 - x0, 180), ((x0, z1), (1, 0), x1 - x0, 0)]


def _fits(p, radius, segments, spots, placed, keep_off, hides):
    if not clear_of(p, segments, spots, radius + WAY_CLEARANCE):
        return False
    if any(math.dist(p, q) < radius + r + 0.3 for q, r in placed):
        return False
    return not hides or all(seg_dist(p, a, b) >= m for a, b, m in keep_off)


def furnish(venue, box, segments, spots, count, keep_off=(), hides=lambda kind: False,
            avoid=()):
    """Props in the room `box` (x0, z0, x1, z1) clear of the ways: up to `count` on a grid
    over the floor, then a row along each wall with one in each corner; and their Still
    entries for their shadows. A prop for which `hides(kind)` holds also stays out of each
    (a, b, margin) of `keep_off`: that far from the segment from a to b. Nothing stands in the
    rectangles (x0, z0, x1, z1) of `avoid` (the stage)."""
    x0, z0, x1, z1 = box
    kinds = PROP_KINDS[venue]
    out, still, placed = [], [], []
    corner = CORNER_KINDS[venue]
    inset = max(collider_size(corner)[0], collider_size(corner)[2]) / 2 + 0.15
    corners = [(x0 + inset, z0 + inset), (x1 - inset, z0 + inset), (x0 + inset, z1 - inset),
               (x1 - inset, z1 - inset)]

    def free(p, radius):
        return not any(a - radius <= p[0] <= b + radius and c - radius <= p[1] <= d + radius
                       for a, c, b, d in avoid)

    def put(kind, p, yaw=0, wall=False):
        size = collider_size(kind)
        n = len(out) + 1
        out.append(prop(venue, kind, n, p[0], p[1], yaw))
        still.append(Still(out[-1]["name"], kind, p[0], p[1], yaw, against_wall=wall))
        placed.append((p, math.hypot(size[0], size[2]) / 2))

    step = 3.5
    rows = int((z1 - z0 - 3) / step)
    cols = int((x1 - x0 - 3) / step)
    # Walk the grid in a fixed scattered order so props spread over the whole room.
    cells = [(r, c) for r in range(rows + 1) for c in range(cols + 1)]
    cells.sort(key=lambda rc: ((rc[0] * 7 + rc[1] * 13) % 17, rc))
    for r, c in cells:
        if len(out) >= count:
            break
        p = (round(x0 + 1.5 + c * step, 2), round(z0 + 1.5 + r * step, 2))
        kind = kinds[len(out) % len(kinds)]
        if not clear_of(p, segments, spots + [q for q, _ in placed], 3.2) or not free(p, 1.5):
            continue
        if hides(kind) and any(seg_dist(p, a, b) < m for a, b, m in keep_off):
            continue
        put(kind, p)
    for p in [q for q in corners if q[1] > BARE_BEHIND]:
        radius = math.hypot(*collider_size(corner)[::2]) / 2
        if free(p, radius) and _fits(p, radius, segments, spots, placed, keep_off, hides(corner)):
            put(corner, p, wall=True)
    sequence = WALL_KINDS[venue]
    k = 0
    # A large room spreads its props out rather than taking more: what stands along the
    # walls is drawn from anywhere in the level (see WALL_PROPS).
    gap = max(WALL_GAP, 2 * (x1 - x0 + z1 - z0) / WALL_PROPS - 1.5)
    for (sx, sz), (dx, dz), length, yaw in _room_walls(box):
        t = 2.2
        while t < length - 2.2:
            kind = sequence[k % len(sequence)]
            w, _, d = collider_size(kind)
            along = t + w / 2
            if along + w / 2 > length - 2.2:
                break
            out_by = d / 2 + 0.1
            p = (round(sx + dx * along + dz * out_by, 2), round(sz + dz * along - dx * out_by, 2))
            radius = math.hypot(w, d) / 2
            if p[1] - radius > BARE_BEHIND and free(p, radius) and \
                    _fits(p, radius, segments, spots, placed, keep_off, hides(kind)):
                put(kind, p, yaw, wall=True)
                k += 1
                t += w + gap
            else:
                t += 1.0
    return out, still

# The lectern and its microphone look the same in every venue; the microphone's silver is a
# neutral one, so nothing by the stage has the speaker's suit colour (the fall's picture test
# finds him by it).
STAGE_MATERIALS = {"Lectern": [0.42, 0.25, 0.14, 1], "LecternTrim": [0.62, 0.42, 0.22, 1],
                   "MicMetal": [0.8, 0.8, 0.82, 1], "MicHead": [0.07, 0.07, 0.08, 1]}


def materials(ROOT):
    for venue, v in VENUES.items():
        floor = v["materials"]["Floor"]
        rings = {ring: [round(c * keep, 3) for c in floor[:3]] + [1]
                 for ring, keep, _ in SHADOW_RINGS}
        for name, colour in dict(v["materials"], **STAGE_MATERIALS, **rings).items():
            colors = {"_Color": colour}
            if isinstance(colour, tuple):
                colors = {"_Color": colour[0], "_EmissionColor": colour[1]}
            write(ROOT, f"materials/{venue}/{name}.json",
                  {"format": 1, "type": "Material", "shader": "Lit", "colors": colors})


def goal_area(goal, x, z):
    """Rectangles (x0, z0, x1, z1) that furniture keeps off round the goal at (x, z): the stage
    with its carpet and backdrop, or the doorway with the guard and the win's camera before it."""
    if goal == "speaker":
        return [(x - 4.5, z - 1.5, x + 4.5, z + 4.2), (x - 1.6, z - 8.6, x + 1.6, z)]
    return [(x - 5, z - 9, x + 6, z)]


def surroundings(venue, box, goal, goal_at):
    """Everything round the level's floor `box` (x0, z0, x1, z1): the dressing on the walls
    (off the door's partition and the stage) and the ground and buildings outside."""
    x0, z0, x1, z1 = box
    gx, gz = goal_at
    skip = [(x0, gz, x1, gz)] if goal == "door" else [(gx - 4.5, gz - 1.5, gx + 4.5, gz + 4.2)]
    return [outdoors.wall_dressing(venue, x0, z0, x1, z1, skip),
            outdoors.outside(venue, x0, z0, x1, z1)]


def crate(venue, name, x, z):
    """A level's still crate (1.5 m a side) as the venue has one: a wooden packing case, a
    present in a ribbon, a skip, a metal box."""
    p = props.Parts(venue, "Crate")
    body, band = {"office": ("Desk", "Trim"), "gala": ("Cloth", "Rope"),
                  "street": ("Bin", "Post"), "rooftop": ("Vent", "Trim")}[venue]
    p.box("Body", body, (0, 0.74, 0), (1.48, 1.48, 1.48))
    if venue == "gala":
        p.box("Ribbon X", band, (0, 0.75, 0), (1.52, 1.52, 0.18))
        p.box("Ribbon Z", band, (0, 0.75, 0), (0.18, 1.52, 1.52))
        p.ball("Bow", band, (0, 1.56, 0), (0.4, 0.2, 0.4))
    elif venue == "street":
        p.box("Lid", band, (0, 1.5, 0.0), (1.52, 0.06, 1.52))
        p.box("Rim", band, (0, 1.2, 0), (1.52, 0.08, 1.52))
    else:
        for k, y in enumerate((0.12, 1.36)):
            p.box(f"Band {k + 1}", band, (0, y, 0), (1.52, 0.12, 1.52))
        p.box("Upright X", band, (0, 0.74, 0), (1.52, 1.0, 0.12))
        p.box("Upright Z", band, (0, 0.74, 0), (0.12, 1.0, 1.52))
    return solid(name, [x, 0, z], [1.5, 1.5, 1.5], p.out)
