"""The simple shapes everything in a venue is made of: level-data entries for one primitive
shape, a still group the renderer merges, a solid standing on the floor, and rods between two
points."""
import math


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


def whole_level(name, children):
    """A still group merged into one mesh per material for the whole level: for what is spread
    over the level in few colours, where 16 m squares would only add draws."""
    group = static({"name": name, "components": [], "children": children})
    group["components"][0]["wholeLevel"] = True
    return group


def solid(name, position, size, children, rotation=None):
    """A still object with a box collider of `size` standing on the floor at `position`."""
    obj = static({"name": name, "position": list(position), "components": [
        {"type": "BoxCollider", "size": list(size), "center": [0, size[1] / 2, 0]}],
        "children": children})
    if rotation:
        obj["rotation"] = list(rotation)
    return obj


def turn(yaw, x, z):
    """(x, z) in the axes of something turned `yaw` degrees about +Y, in world axes."""
    c, s = math.cos(math.radians(yaw)), math.sin(math.radians(yaw))
    return (x * c + z * s, -x * s + z * c)


def unit(v):
    n = math.sqrt(sum(c * c for c in v))
    return tuple(c / n for c in v)


def rounded(v):
    return [round(c, 4) for c in v]


def towards(d):
    """Euler angles (degrees) that turn a shape's +Y axis to the unit direction d: a pitch
    about X, then a turn about Y."""
    return [round(math.degrees(math.acos(max(-1.0, min(1.0, d[1])))), 2),
            round(math.degrees(math.atan2(d[0], d[2])), 2), 0]


def rod(name, venue, mat, a, b, thickness):
    """A cylinder from a to b, slightly overlong so the joints close."""
    d = tuple(q - p for p, q in zip(a, b))
    length = math.sqrt(sum(c * c for c in d))
    return shape(name, "Cylinder", venue, mat, rounded([(p + q) / 2 for p, q in zip(a, b)]),
                 [thickness, round(length / 2 + thickness / 4, 4), thickness],
                 rotation=towards(unit(d)))
