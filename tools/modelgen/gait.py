"""Legs that keep to the floor: each foot is planted while the body passes over it at the walk's
speed, then swings forward to its next landing; two-bone inverse kinematics turns the feet's
paths into hip, knee and ankle turns."""
import math

from skeleton import JOINTS, INDEX

HIP = JOINTS[INDEX["UpperLeg.L"]][2]      # (x, y, z) of the hip joint below the hips
THIGH = -JOINTS[INDEX["LowerLeg.L"]][2][1]
SHIN = -JOINTS[INDEX["Foot.L"]][2][1]
ANKLE = JOINTS[INDEX["Hips"]][2][1] + HIP[1] - THIGH - SHIN  # the ankle's height standing
REACH = 0.985  # of the whole leg: a knee never locks quite straight


def hermite(a, b, va, vb, s):
    s2, s3 = s * s, s * s * s
    return ((2 * s3 - 3 * s2 + 1) * a + (s3 - 2 * s2 + s) * va + (-2 * s3 + 3 * s2) * b
            + (s3 - s2) * vb)


def foot_path(u, speed, period, duty, lift):
    """(forward, up) of one ankle against the body at phase u in [0, 1) of the cycle: landing at
    u = 0, planted until `duty`, then swinging forward."""
    half = speed * period * duty / 2  # the planted foot goes from +half to -half
    if u < duty:
        return half - 2 * half * u / duty, ANKLE
    s = (u - duty) / (1 - duty)
    v = -speed * period * (1 - duty)  # leaves and lands moving back with the ground
    return hermite(-half, half, v, v, s), ANKLE + lift * math.sin(math.pi * s)


def hips_height(speed, period, duty, bob):
    """The hips' offset at the middle of their bob (`bob` metres either way, lowest when both
    feet are down) that lets every planted leg reach the floor."""
    half = speed * period * duty / 2
    reach = (THIGH + SHIN) * REACH
    need = float("inf")
    for i in range(400):
        u = i / 400
        wave = -bob * math.cos(4 * math.pi * (u - (duty - 0.5) / 2))
        for offset in (0.0, 0.5):
            w = (u + offset) % 1.0
            if w < duty:
                z = half - 2 * half * w / duty
                top = ANKLE - JOINTS[0][2][1] - HIP[1] + math.sqrt(reach * reach - z * z)
                need = min(need, top - wave)
    return need


def leg_turns(dz, dy):
    """(thigh, knee) turns about X, degrees, that put the ankle `dz` ahead and `dy` below the
    hip joint."""
    r = min(math.hypot(dz, dy), (THIGH + SHIN) * 0.9999)
    cos_knee = (THIGH * THIGH + SHIN * SHIN - r * r) / (2 * THIGH * SHIN)
    knee = math.pi - math.acos(max(-1.0, min(1.0, cos_knee)))
    toward = math.atan2(-dz, dy)  # from hanging straight down; negative swings forward
    cos_off = (THIGH * THIGH + r * r - SHIN * SHIN) / (2 * THIGH * r)
    off = math.acos(max(-1.0, min(1.0, cos_off)))
    return math.degrees(toward - off), math.degrees(knee)


def legs(t, period, speed, duty, lift, bob, crouch=0.0):
    """Leg turns and the hips' offset at time t: the left foot lands a quarter into the cycle,
    the right three quarters in. `crouch` lowers the hips below the height the stride needs."""
    u = (t / period - 0.25) % 1.0
    base = hips_height(speed, period, duty, bob) - crouch
    lift_hips = base - bob * math.cos(4 * math.pi * (u - (duty - 0.5) / 2))
    pose = {"Hips.t": (0, lift_hips, 0)}
    hip_y = JOINTS[INDEX["Hips"]][2][1] + lift_hips + HIP[1]
    for side, offset in (("L", 0.0), ("R", 0.5)):
        z, y = foot_path((u + offset) % 1.0, speed, period, duty, lift)
        thigh, knee = leg_turns(z, hip_y - y)
        pose["UpperLeg." + side] = (thigh, 0, 0)
        pose["LowerLeg." + side] = (knee, 0, 0)
        pose["Foot." + side] = (-(thigh + knee), 0, 0)
    return pose
