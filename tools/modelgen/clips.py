"""The clips: each is a function of time giving joint rotations (and the hips' offset and scale).

Rotations are turns away from the rest pose (standing straight, arms down). In glTF axes a turn
about X by a negative angle swings a hanging limb forward (+Z); a positive one bends a knee.

Walks are speed-matched: their legs come from the feet's paths (gait.py), each foot planted on
the floor while the body passes over it at the speed the game moves that body, so nothing
skates: the walk at 1.6 m/s (agents' patrols), the ridden walk at 3 m/s (the ghost's speed,
also the door's walk-out), the charge on the spot (a caught ghost's agent stands and stamps).
"""
import math

import gait
from skeleton import axis_angle, canonical, cross, dot, euler, norm, qmul

FPS = 24


def q_of(v):
    return v if len(v) == 4 else euler(*v)


def nlerp(a, b, t):
    if sum(x * y for x, y in zip(a, b)) < 0:
        b = tuple(-c for c in b)
    q = tuple(x + (y - x) * t for x, y in zip(a, b))
    n = math.sqrt(sum(c * c for c in q))
    return tuple(c / n for c in q)


def smooth(t):
    return t * t * (3 - 2 * t)


def between(t, frames):
    """Eases through [(time, pose dict), ...]; joints a pose leaves out are at rest."""
    if t <= frames[0][0]:
        return frames[0][1]
    for (t0, a), (t1, b) in zip(frames, frames[1:]):
        if t <= t1:
            f = smooth((t - t0) / (t1 - t0)) if t1 > t0 else 1.0
            return mix(a, b, f)
    return frames[-1][1]


def mix(a, b, f):
    out = {}
    for k in sorted(set(a) | set(b)):
        if k.endswith(".t") or k.endswith(".s"):
            zero = (0.0, 0.0, 0.0) if k.endswith(".t") else (1.0, 1.0, 1.0)
            va, vb = a.get(k, zero), b.get(k, zero)
            out[k] = tuple(x + (y - x) * f for x, y in zip(va, vb))
        else:
            out[k] = nlerp(q_of(a.get(k, (0, 0, 0))), q_of(b.get(k, (0, 0, 0))), f)
    return out


def aim(parent, direction):
    """The local turn that points a hanging bone along `direction` (world axes) below a
    parent turned by `parent` (Euler degrees)."""
    pq = q_of(parent)
    inv = (-pq[0], -pq[1], -pq[2], pq[3])
    d = norm(rotate(inv, direction))
    rest = (0.0, -1.0, 0.0)
    axis = cross(rest, d)
    s = math.sqrt(dot(axis, axis))
    if s < 1e-9:
        return (0.0, 0.0, 0.0, 1.0)
    ang = math.degrees(math.atan2(s, dot(rest, d)))
    return axis_angle(norm(axis), ang)


def rotate(q, v):
    p = qmul(qmul(q, (v[0], v[1], v[2], 0.0)), (-q[0], -q[1], -q[2], q[3]))
    return p[:3]


# The speeds the game moves walking bodies at (level data: agents' navigation speed, the
# ghost's playerMovementSpeed); the walking clips are built to them.
AGENT_SPEED = 1.6
RIDDEN_SPEED = 3.0


CROSSED_UPPER_L, CROSSED_UPPER_R = (-40, 0, 10), (-40, 0, -10)
CROSSED = {
    "UpperArm.L": CROSSED_UPPER_L,
    "LowerArm.L": aim(CROSSED_UPPER_L, (-0.92, 0.02, 0.38)),
    "UpperArm.R": CROSSED_UPPER_R,
    "LowerArm.R": aim(CROSSED_UPPER_R, (0.92, 0.10, 0.38)),
    "Chest": (-3, 0, 0),
}


def idle(t, T):
    w = 2 * math.pi * t / T
    return {"Chest": (1.5 * math.sin(2 * w), 0, 0), "Spine": (0.8 * math.sin(2 * w + 1), 0, 0),
            "Head": (2 * math.sin(w * 3), 14 * math.sin(w), 0),
            "UpperArm.L": (0, 0, 5 + 1.5 * math.sin(2 * w)),
            "UpperArm.R": (0, 0, -5 - 1.5 * math.sin(2 * w)),
            "LowerArm.L": (-8, 0, 0), "LowerArm.R": (-8, 0, 0),
            "Hips.t": (0, 0.004 * math.sin(2 * w), 0)}


def walk(t, T):
    p = 2 * math.pi * t / T  # the left foot lands at p = pi / 2
    pose = gait.legs(t, T, AGENT_SPEED, duty=0.6, lift=0.07, bob=0.015)
    pose.update({"UpperArm.L": (18 * math.sin(p), 0, 6), "UpperArm.R": (-18 * math.sin(p), 0, -6),
                 "LowerArm.L": (-15, 0, 0), "LowerArm.R": (-15, 0, 0),
                 "Spine": (0, 5 * math.sin(p), 0), "Chest": (2, -9 * math.sin(p), 0)})
    return pose


def possessed(t, T):
    w = 2 * math.pi * t / T
    shake = math.sin(2 * w) * 4 + math.sin(3 * w) * 2
    return {"Hips.t": (0, 0.07, 0), "Spine": (0, 0, 2 * math.sin(3 * w)), "Chest": (-6, 0, 0),
            "Head": (-18, 3 * math.sin(2 * w), 4 * math.sin(3 * w)),
            "UpperArm.L": (-10, 0, 38 + shake), "UpperArm.R": (-10, 0, -38 - shake),
            "LowerArm.L": (-25, 0, 0), "LowerArm.R": (-25, 0, 0),
            "Foot.L": (28, 0, 0), "Foot.R": (28, 0, 0),
            "UpperLeg.L": (0, 0, 3), "UpperLeg.R": (0, 0, -3)}


def ridden_arms(w):
    return {"UpperArm.L": (-78 + 3 * math.sin(w), 0, -4), "UpperArm.R": (-78 - 3 * math.sin(w), 0, 4),
            "LowerArm.L": (-6, 0, 0), "LowerArm.R": (-6, 0, 0), "Hand.L": (10, 0, 0),
            "Hand.R": (10, 0, 0)}


def ridden_walk(t, T):
    p = 2 * math.pi * t / T
    pose = gait.legs(t, T, RIDDEN_SPEED, duty=0.5, lift=0.1, bob=0.02)
    pose.update(ridden_arms(p))
    pose.update({"Spine": (8, 4 * math.sin(p), 0), "Head": (10, 0, 4 * math.sin(p))})
    return pose


def ridden_idle(t, T):
    w = 2 * math.pi * t / T
    pose = ridden_arms(w)
    pose.update({"Spine": (6, 0, 2 * math.sin(w)), "Head": (12, 0, 7 * math.sin(w)),
                 "Hips.t": (0, 0.005 * math.sin(2 * w), 0)})
    return pose


def get_hit(t, T):
    hurt = {"Spine": (-22, 0, 6), "Chest": (-10, 0, 0), "Head": (-30, 10, 0),
            "UpperArm.L": (-20, 0, 45), "UpperArm.R": (-20, 0, -45),
            "LowerArm.L": (-40, 0, 0), "LowerArm.R": (-40, 0, 0), "Hips.t": (0, -0.03, -0.08),
            "LowerLeg.L": (20, 0, 0), "UpperLeg.L": (-15, 0, 0)}
    return between(t, [(0.0, {}), (0.12, hurt), (0.4, hurt), (T, {})])


def punch_pose():
    return {"Chest": (4, 32, 0), "Spine": (10, 8, 0), "UpperArm.R": (-92, 0, 8),
            "LowerArm.R": (0, 0, 0), "UpperArm.L": (-45, 0, 15), "LowerArm.L": (-100, 0, 0),
            "UpperLeg.L": (-20, 0, 0), "LowerLeg.L": (20, 0, 0), "UpperLeg.R": (10, 0, 0),
            "Hips.t": (0, -0.03, 0.06)}


def windup_pose():
    return {"Chest": (-4, -28, 0), "Spine": (0, -8, 0), "UpperArm.R": (25, 0, -20),
            "LowerArm.R": (-115, 0, 0), "UpperArm.L": (-45, 0, 15), "LowerArm.L": (-100, 0, 0),
            "Hips.t": (0, -0.02, -0.02)}


HIT_LANDS = 0.4  # seconds into "Hit" when the fist lands


def hit(t, T):
    return between(t, [(0.0, {}), (0.28, windup_pose()), (HIT_LANDS, punch_pose()),
                       (0.52, punch_pose()), (T, {})])


PUNCH_LANDS = 0.25  # seconds into "Punch" (the bouncer's) when the fist lands


def punch(t, T):
    return between(t, [(0.0, CROSSED), (0.15, windup_pose()), (PUNCH_LANDS, punch_pose()),
                       (0.33, punch_pose()), (T, CROSSED)])


def watch(t, T):
    w = 2 * math.pi * t / T
    pose = dict(CROSSED)
    pose.update({"Head": (0, 22 * math.sin(w), 0), "Chest": (-3 + 1.5 * math.sin(2 * w), 0, 0),
                 "UpperLeg.L": (0, 0, 6), "UpperLeg.R": (0, 0, -6), "Foot.L": (0, 0, -6),
                 "Foot.R": (0, 0, 6)})
    return pose


def charge(t, T):
    p = 2 * math.pi * t / T
    pose = gait.legs(t, T, 0.0, duty=0.5, lift=0.2, bob=0.025, crouch=0.06)
    pose.update({"Spine": (16, 0, 0), "Head": (-12, 0, 0),
                 "UpperArm.L": (40 * math.sin(p) - 10, 0, 8),
                 "UpperArm.R": (-40 * math.sin(p) - 10, 0, -8),
                 "LowerArm.L": (-85, 0, 0), "LowerArm.R": (-85, 0, 0)})
    return pose


def talk(t, T):
    w = 2 * math.pi * t / T
    up_r = 0.5 + 0.5 * math.sin(2 * w)
    up_l = 0.5 + 0.5 * math.sin(w + 2)
    return {"UpperArm.R": (-25 - 30 * up_r, 0, -12 - 10 * up_r),
            "LowerArm.R": (-60 - 30 * up_r, 0, 0),
            "UpperArm.L": (-20 - 25 * up_l, 0, 10 + 8 * up_l),
            "LowerArm.L": (-55 - 25 * up_l, 0, 0),
            "Hand.R": (0, 0, 15 * up_r), "Hand.L": (0, 0, -15 * up_l),
            "Head": (5 * math.sin(4 * w), 16 * math.sin(w), 0),
            "Chest": (0, 6 * math.sin(w), 0)}


def welcome(t, T):
    wave = {"UpperArm.L": (-35, 0, 60), "LowerArm.L": (-20, 0, 0), "Hand.L": (0, 0, 20),
            "Chest": (0, 25, 0), "Head": (0, 25, 0), "Hips.t": (0.15, 0, 0)}
    return between(t, [(0.0, {}), (0.4, wave), (T, wave)])


def shove(t, T):
    push = {"UpperArm.L": (-85, 0, -6), "UpperArm.R": (-85, 0, 6), "LowerArm.L": (0, 0, 0),
            "LowerArm.R": (0, 0, 0), "Spine": (14, 0, 0), "Hips.t": (0, -0.02, 0.08),
            "UpperLeg.L": (-22, 0, 0), "LowerLeg.L": (18, 0, 0)}
    coil = {"UpperArm.L": (-50, 0, 10), "UpperArm.R": (-50, 0, -10), "LowerArm.L": (-100, 0, 0),
            "LowerArm.R": (-100, 0, 0), "Spine": (-5, 0, 0)}
    return between(t, [(0.0, {}), (0.2, coil), (0.3, push), (0.45, push), (T, {})])


# The hem's quarters (front, left, back, right: their joints in tools/modelgen/roles.py) and
# which way each faces, in glTF axes.
HEM_OUT = (("Foot.L", (0, 0, 1)), ("UpperLeg.L", (1, 0, 0)), ("Foot.R", (0, 0, -1)),
           ("UpperLeg.R", (-1, 0, 0)))


def float_(t, T):
    """A gentle bob and sway; the hem twists against the head and a ripple runs round it, each
    quarter billowing out and up in turn."""
    w = 2 * math.pi * t / T
    pose = {"Hips.t": (0, 0.05 * math.sin(w), 0),
            "Hips": (2 * math.sin(w + 0.6), 9 * math.sin(w), 3 * math.cos(w)),
            "Spine": (-2 * math.sin(w + 0.6), -9 * math.sin(w), -3 * math.cos(w) + 2 * math.sin(w)),
            "Chest": (2 * math.sin(w + 1), 0, -2 * math.sin(w)),
            "UpperArm.L": (-6 * math.sin(w + 0.5), 0, 7 * math.sin(2 * w)),
            "UpperArm.R": (-6 * math.sin(w + 0.5), 0, -7 * math.sin(2 * w))}
    offsets = {}
    for k, (joint, (ox, _oy, oz)) in enumerate(HEM_OUT):
        s = math.sin(2 * w - k * math.pi / 2)
        offsets[joint] = (ox * 0.035 * s, 0.03 * s, oz * 0.035 * s)
    # Front and back hang below the sides' joints (feet below legs): their own offset less the
    # leg's, which carries them.
    for foot, leg in (("Foot.L", "UpperLeg.L"), ("Foot.R", "UpperLeg.R")):
        offsets[foot] = tuple(a - b for a, b in zip(offsets[foot], offsets[leg]))
    for joint, off in offsets.items():
        pose[joint + ".t"] = off
    return pose


def squash(t, T):
    return between(t, [(0.0, {}), (0.1, {"Hips.s": (1.25, 0.72, 1.25)}),
                       (0.25, {"Hips.s": (0.86, 1.22, 0.86)}), (0.38, {"Hips.s": (1.06, 0.95, 1.06)}),
                       (T, {})])


# name: (function, length in seconds, loops)
PEOPLE = {
    "Idle": (idle, 4.0, True),
    "Walk": (walk, 0.8, True),
    "Possessed": (possessed, 0.5, True),
    "RiddenIdle": (ridden_idle, 2.0, True),
    "RiddenWalk": (ridden_walk, 0.5, True),
    "GetHit": (get_hit, 0.8, False),
    "Hit": (hit, 0.9, False),
    "Charge": (charge, 0.5, True),
    "Watch": (watch, 3.0, True),
    "Punch": (punch, 0.6, False),
    "Talk": (talk, 3.0, True),
    "Welcome": (welcome, 1.2, False),
    "Shove": (shove, 0.8, False),
}
# The clips whose feet land on the floor: they carry a "Step" event for each foot (steps.py).
STEPPING = ("Walk", "RiddenWalk", "Charge")
GHOST = {
    "Float": (float_, 2.0, True),
    "Squash": (squash, 0.5, False),
}


def sample(fn, length):
    """Key times and poses at FPS, the last key exactly at the end."""
    n = max(1, round(length * FPS))
    times = [length * i / n for i in range(n + 1)]
    poses = []
    for t in times:
        pose = fn(t, length)
        poses.append({k: (v if k.endswith(".t") or k.endswith(".s") else canonical(q_of(v)))
                      for k, v in pose.items()})
    return times, poses
