"""The places the levels happen in: venues with their palettes, the walls that bound a level,
floors with a tile pattern, a doorway with a real door, a stage for the speaker, and props made
of simple shapes placed where they keep clear of the way through the level.

Every builder returns plain object entries for a level template. Props are decoration with
colliders; the solid ones stay off the straight ways between the ghost, the people, the agents'
beats and the goal (checked by `clear_of`).
"""
import math

from fmt import write

WALL_HEIGHT = 2.4
WALL_THICKNESS = 0.5
DOOR_WIDTH = 3.0
TILE = 6.0  # floor pattern spacing, metres

# Each venue: its sky (two colours) and its materials (name: colour, optional emission).
VENUES = {
    "office": {
        "sky": ([0.55, 0.8, 1, 1], [0.95, 0.95, 0.88, 1]),
        "materials": {
            "Floor": [0.6, 0.63, 0.68, 1], "Tile": [0.5, 0.53, 0.59, 1],
            "Wall": [0.88, 0.84, 0.74, 1], "Trim": [0.45, 0.5, 0.6, 1],
            "Desk": [0.58, 0.4, 0.24, 1], "Chair": [0.22, 0.27, 0.38, 1],
            "Plant": [0.22, 0.58, 0.28, 1], "Pot": [0.66, 0.38, 0.26, 1],
            "Carpet": [0.25, 0.35, 0.6, 1], "Stage": [0.5, 0.52, 0.58, 1]}},
    "gala": {
        "sky": ([1, 0.85, 0.45, 1], [0.55, 0.25, 0.25, 1]),
        "materials": {
            "Floor": [0.36, 0.14, 0.16, 1], "Tile": [0.52, 0.38, 0.2, 1],
            "Wall": [0.93, 0.88, 0.74, 1], "Trim": [0.78, 0.62, 0.3, 1],
            "Column": [0.96, 0.93, 0.84, 1], "Rope": [0.8, 0.1, 0.12, 1],
            "Post": [0.85, 0.7, 0.3, 1], "Plant": [0.18, 0.5, 0.25, 1],
            "Pot": [0.85, 0.7, 0.3, 1], "Carpet": [0.75, 0.08, 0.12, 1],
            "Stage": [0.3, 0.2, 0.16, 1]}},
    "street": {
        "sky": ([0.08, 0.1, 0.26, 1], [0.4, 0.22, 0.45, 1]),
        "materials": {
            "Floor": [0.24, 0.25, 0.29, 1], "Tile": [0.33, 0.34, 0.38, 1],
            "Wall": [0.36, 0.3, 0.42, 1], "Trim": [0.5, 0.5, 0.54, 1],
            "Post": [0.16, 0.16, 0.19, 1], "Lamp": ([1, 0.92, 0.65, 1], [1, 0.85, 0.5, 1]),
            "Bin": [0.25, 0.45, 0.3, 1], "Plant": [0.2, 0.45, 0.25, 1],
            "Pot": [0.45, 0.45, 0.48, 1], "Carpet": [0.55, 0.12, 0.15, 1],
            "Stage": [0.3, 0.3, 0.34, 1]}},
    "rooftop": {
        "sky": ([0.98, 0.62, 0.45, 1], [0.32, 0.26, 0.56, 1]),
        "materials": {
            "Floor": [0.6, 0.6, 0.58, 1], "Tile": [0.5, 0.5, 0.5, 1],
            "Wall": [0.42, 0.44, 0.48, 1], "Trim": [0.3, 0.32, 0.36, 1],
            "Vent": [0.74, 0.76, 0.8, 1], "Tank": [0.55, 0.35, 0.25, 1],
            "Plant": [0.3, 0.55, 0.3, 1], "Pot": [0.5, 0.5, 0.52, 1],
            "Carpet": [0.2, 0.4, 0.55, 1], "Stage": [0.45, 0.45, 0.48, 1]}},
}

# What each venue furnishes its rooms with.
PROP_KINDS = {
    "office": ["desk", "plant", "desk", "chair"],
    "gala": ["column", "rope", "plant", "column"],
    "street": ["lamp", "bin", "lamp", "plant"],
    "rooftop": ["vent", "tank", "plant", "vent"],
}


def material(venue, name):
    return f"@materials/{venue}/{name}"


def shape(name, kind, venue, mat, position, scale, rotation=None):
    obj = {"name": name, "position": list(position), "scale": list(scale),
           "components": [{"type": "MeshRenderer", "shape": kind,
                           "materials": [material(venue, mat)]}]}
    if rotation:
        obj["rotation"] = list(rotation)
    return obj


def static(obj):
    """Marks an object's shapes as never moving, so the renderer merges them with the others'."""
    obj["components"].append({"type": "StaticGeometry"})
    return obj


def solid(name, position, size, children, rotation=None):
    """A still object with a box collider of `size` standing on the floor at `position`."""
    obj = static({"name": name, "position": list(position), "components": [
        {"type": "BoxCollider", "size": list(size), "center": [0, size[1] / 2, 0]}],
        "children": children})
    if rotation:
        obj["rotation"] = list(rotation)
    return obj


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


def turn(yaw, x, z):
    """(x, z) in the axes of something turned `yaw` degrees about +Y, in world axes."""
    c, s = math.cos(math.radians(yaw)), math.sin(math.radians(yaw))
    return (x * c + z * s, -x * s + z * c)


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


def _unit(v):
    n = math.sqrt(sum(c * c for c in v))
    return tuple(c / n for c in v)


def _round(v):
    return [round(c, 4) for c in v]


def _towards(d):
    """Euler angles (degrees) that turn a shape's +Y axis to the unit direction d: a pitch
    about X, then a turn about Y."""
    return [round(math.degrees(math.acos(max(-1.0, min(1.0, d[1])))), 2),
            round(math.degrees(math.atan2(d[0], d[2])), 2), 0]


def _rod(name, venue, mat, a, b, thickness):
    """A cylinder from a to b, slightly overlong so the joints close."""
    d = tuple(q - p for p, q in zip(a, b))
    length = math.sqrt(sum(c * c for c in d))
    return shape(name, "Cylinder", venue, mat, _round([(p + q) / 2 for p, q in zip(a, b)]),
                 [thickness, round(length / 2 + thickness / 4, 4), thickness],
                 rotation=_towards(_unit(d)))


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


# Footprints of each prop kind in its own axes: ovals (x, z, width, depth) and its height,
# which pushes its shadow a little further from the sun.
PROP_FOOTPRINTS = {
    "desk": ([(0, 0, 2.3, 1.3), (-0.3, -0.9, 0.7, 0.7)], 0.8),
    "chair": ([(0, 0.05, 0.85, 0.85)], 1.0),
    "plant": ([(0, 0, 1.05, 1.05)], 1.4),
    "column": ([(0, 0, 1.25, 1.25)], 3.1),
    "rope": ([(-1.2, 0, 0.45, 0.45), (1.2, 0, 0.45, 0.45), (0, 0, 2.6, 0.35)], 1.0),
    "lamp": ([(0, 0, 0.6, 0.6)], 3.5),
    "bin": ([(0, 0, 0.9, 0.9)], 1.0),
    "vent": ([(0, 0, 1.9, 1.9)], 1.1),
    "tank": ([(0, 0, 2.3, 2.3)], 2.0),
    "crate": ([(0, 0, 2.0, 2.0)], 1.5),
}


def floor_shadows(venue, props):
    """Soft shadow ovals on the floor under the still props ((name, kind, x, z) each), where
    the sun would throw them, in one group the renderer merges whole."""
    dx, dz = sun_ground_direction()
    out = []
    for name, kind, px, pz in props:
        footprints, height = PROP_FOOTPRINTS[kind]
        push = min(0.35, 0.15 * height)
        for k, (x, z, w, d) in enumerate(footprints):
            for layer, (ring, _, grow) in enumerate(SHADOW_RINGS):
                y = SHADOW_HEIGHT + 0.0015 * layer
                out.append(shape(f"{name} {ring} {k + 1}", "Cylinder", venue, ring,
                                 _round([px + x + dx * push, y, pz + z + dz * push]),
                                 _round([w * grow, 0.0002, d * grow])))
    group = static({"name": "Prop Shadows", "components": [], "children": out})
    group["components"][0]["wholeLevel"] = True
    return group


def prop(venue, kind, i, x, z):
    name = f"{kind.capitalize()} {i}"
    if kind == "desk":
        return solid(name, [x, 0, z], [2.0, 0.8, 1.0], [
            shape(name + " Top", "Box", venue, "Desk", [0, 0.75, 0], [2.0, 0.08, 1.0]),
            shape(name + " Body", "Box", venue, "Desk", [0.6, 0.37, 0], [0.7, 0.74, 0.9]),
            shape(name + " Chair", "Box", venue, "Chair", [-0.3, 0.45, -0.9], [0.5, 0.9, 0.5])])
    if kind == "chair":
        return solid(name, [x, 0, z], [0.6, 1.0, 0.6], [
            shape(name + " Seat", "Box", venue, "Chair", [0, 0.45, 0], [0.6, 0.1, 0.6]),
            shape(name + " Back", "Box", venue, "Chair", [0, 0.8, 0.27], [0.6, 0.7, 0.08])])
    if kind == "plant":
        return solid(name, [x, 0, z], [0.7, 1.4, 0.7], [
            shape(name + " Pot", "Cylinder", venue, "Pot", [0, 0.3, 0], [0.6, 0.3, 0.6]),
            shape(name + " Leaves", "Sphere", venue, "Plant", [0, 1.0, 0], [0.9, 1.0, 0.9])])
    if kind == "column":
        return solid(name, [x, 0, z], [0.9, WALL_HEIGHT + 0.6, 0.9], [
            shape(name + " Shaft", "Cylinder", venue, "Column", [0, 1.5, 0], [0.8, 1.5, 0.8]),
            shape(name + " Cap", "Box", venue, "Trim", [0, 3.0, 0], [1.0, 0.15, 1.0])])
    if kind == "rope":
        return solid(name, [x, 0, z], [2.6, 1.0, 0.3], [
            shape(name + " Post A", "Cylinder", venue, "Post", [-1.2, 0.5, 0], [0.15, 0.5, 0.15]),
            shape(name + " Post B", "Cylinder", venue, "Post", [1.2, 0.5, 0], [0.15, 0.5, 0.15]),
            shape(name + " Rope", "Box", venue, "Rope", [0, 0.85, 0], [2.4, 0.07, 0.07])])
    if kind == "lamp":
        return solid(name, [x, 0, z], [0.4, 3.2, 0.4], [
            shape(name + " Pole", "Cylinder", venue, "Post", [0, 1.6, 0], [0.15, 1.6, 0.15]),
            shape(name + " Light", "Sphere", venue, "Lamp", [0, 3.3, 0], [0.5, 0.5, 0.5])])
    if kind == "bin":
        return solid(name, [x, 0, z], [0.7, 1.0, 0.7], [
            shape(name + " Body", "Cylinder", venue, "Bin", [0, 0.5, 0], [0.6, 0.5, 0.6])])
    if kind == "vent":
        return solid(name, [x, 0, z], [1.4, 1.1, 1.4], [
            shape(name + " Box", "Box", venue, "Vent", [0, 0.5, 0], [1.4, 1.0, 1.4]),
            shape(name + " Fan", "Cylinder", venue, "Trim", [0, 1.05, 0], [1.0, 0.05, 1.0])])
    # tank
    return solid(name, [x, 0, z], [1.8, 2.0, 1.8], [
        shape(name + " Body", "Cylinder", venue, "Tank", [0, 1.2, 0], [1.7, 0.9, 1.7]),
        shape(name + " Stand", "Box", venue, "Trim", [0, 0.15, 0], [1.8, 0.3, 1.8])])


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
    return prop("office", kind, 0, 0, 0)["components"][0]["size"]


def furnish(venue, box, segments, spots, count, keep_off=(), hides=lambda kind: False):
    """Up to `count` props on a grid inside `box` (x0, z0, x1, z1), clear of the ways, and
    their (name, kind, x, z) for their shadows. A prop for which `hides(kind)` holds also stays
    out of each (a, b, margin) of `keep_off`: that far from the segment from a to b."""
    x0, z0, x1, z1 = box
    kinds = PROP_KINDS[venue]
    out = []
    placed = []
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
        if not clear_of(p, segments, spots + placed, 3.2):
            continue
        kind = kinds[len(out) % len(kinds)]
        if hides(kind) and any(seg_dist(p, a, b) < m for a, b, m in keep_off):
            continue
        placed.append(p)
        out.append(prop(venue, kinds[len(out) % len(kinds)], len(out) + 1, *p))
    return out, [(o["name"], kinds[i % len(kinds)], *o["position"][::2])
                 for i, o in enumerate(out)]


# The lectern and its microphone look the same in every venue.
STAGE_MATERIALS = {"Lectern": [0.42, 0.25, 0.14, 1], "LecternTrim": [0.62, 0.42, 0.22, 1],
                   "MicMetal": [0.78, 0.79, 0.83, 1], "MicHead": [0.07, 0.07, 0.08, 1]}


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
