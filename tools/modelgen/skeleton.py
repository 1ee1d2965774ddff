"""The skeleton every character shares, and the little vector maths the generator needs.

glTF axes: +Y up, the character faces +Z, its left side is +X, metres. Every joint rests with
no rotation, so a clip's rotations read as turns away from standing straight, arms down.
"""
import math

# (name, parent, offset from the parent in metres)
JOINTS = [
    ("Hips", None, (0.0, 0.95, 0.0)),
    ("Spine", "Hips", (0.0, 0.12, 0.0)),
    ("Chest", "Spine", (0.0, 0.20, 0.0)),
    ("Neck", "Chest", (0.0, 0.23, 0.0)),
    ("Head", "Neck", (0.0, 0.08, 0.0)),
    ("UpperArm.L", "Chest", (0.20, 0.19, 0.0)),
    ("LowerArm.L", "UpperArm.L", (0.0, -0.28, 0.0)),
    ("Hand.L", "LowerArm.L", (0.0, -0.25, 0.0)),
    ("UpperArm.R", "Chest", (-0.20, 0.19, 0.0)),
    ("LowerArm.R", "UpperArm.R", (0.0, -0.28, 0.0)),
    ("Hand.R", "LowerArm.R", (0.0, -0.25, 0.0)),
    ("UpperLeg.L", "Hips", (0.10, -0.05, 0.0)),
    ("LowerLeg.L", "UpperLeg.L", (0.0, -0.42, 0.0)),
    ("Foot.L", "LowerLeg.L", (0.0, -0.42, 0.0)),
    ("UpperLeg.R", "Hips", (-0.10, -0.05, 0.0)),
    ("LowerLeg.R", "UpperLeg.R", (0.0, -0.42, 0.0)),
    ("Foot.R", "LowerLeg.R", (0.0, -0.42, 0.0)),
]
INDEX = {name: i for i, (name, _, _) in enumerate(JOINTS)}


def rest_positions(scale=1.0):
    """World position of every joint in the rest pose, for a body scaled by `scale`."""
    out = []
    for name, parent, off in JOINTS:
        base = out[INDEX[parent]] if parent else (0.0, 0.0, 0.0)
        out.append(add(base, mul(off, scale)))
    return out


def add(a, b):
    return (a[0] + b[0], a[1] + b[1], a[2] + b[2])


def sub(a, b):
    return (a[0] - b[0], a[1] - b[1], a[2] - b[2])


def mul(a, s):
    return (a[0] * s, a[1] * s, a[2] * s)


def dot(a, b):
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]


def cross(a, b):
    return (a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0])


def norm(a):
    n = math.sqrt(dot(a, a))
    return (a[0] / n, a[1] / n, a[2] / n) if n > 1e-12 else (0.0, 1.0, 0.0)


def qmul(a, b):
    ax, ay, az, aw = a
    bx, by, bz, bw = b
    return (aw * bx + ax * bw + ay * bz - az * by,
            aw * by - ax * bz + ay * bw + az * bx,
            aw * bz + ax * by - ay * bx + az * bw,
            aw * bw - ax * bx - ay * by - az * bz)


def axis_angle(axis, deg):
    h = math.radians(deg) * 0.5
    s = math.sin(h)
    return (axis[0] * s, axis[1] * s, axis[2] * s, math.cos(h))


def euler(x=0.0, y=0.0, z=0.0):
    """Degrees; X is applied first, then Y, then Z (q = Rz * Ry * Rx)."""
    q = axis_angle((1, 0, 0), x)
    q = qmul(axis_angle((0, 1, 0), y), q)
    return qmul(axis_angle((0, 0, 1), z), q)


def canonical(q):
    # One sign per rotation keeps neighbouring keys on the same side for interpolation.
    return tuple(-c for c in q) if q[3] < 0 else q
