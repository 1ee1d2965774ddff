"""Step events of the walking clips: the moments each foot lands, found from the pose itself.

A foot lands when it comes down to the lowest its ankle goes in the clip, after being lifted:
from there on it carries the body. The time is found on a fine grid of the clip and written to
four digits.
"""
from clips import q_of
from skeleton import JOINTS, INDEX, qmul

GRID = 2400  # samples a clip; a landing lies on the grid when it falls on a simple fraction
DOWN = 1e-4  # metres above its lowest at which an ankle counts as down
FEET = (("Foot.L", -1), ("Foot.R", 1))  # the event's value: which foot, -1 left, 1 right


def rotate(q, v):
    p = qmul(qmul(q, (v[0], v[1], v[2], 0.0)), (-q[0], -q[1], -q[2], q[3]))
    return p[:3]


def joint_positions(pose):
    """Every joint's position in the character's space for a clip pose."""
    out, turns = [], []
    for name, parent, off in JOINTS:
        shift = pose.get(name + ".t", (0.0, 0.0, 0.0))
        local = tuple(o + s for o, s in zip(off, shift))
        turn = q_of(pose.get(name, (0.0, 0.0, 0.0)))
        if parent is None:
            out.append(local)
            turns.append(turn)
            continue
        p = INDEX[parent]
        moved = rotate(turns[p], local)
        out.append(tuple(a + b for a, b in zip(out[p], moved)))
        turns.append(qmul(turns[p], turn))
    return out


def step_events(fn, length):
    """[{"time", "name": "Step", "value"}] for each foot's landing in one loop of the clip."""
    height = {foot: [] for foot, _ in FEET}
    for i in range(GRID):
        at = joint_positions(fn(length * i / GRID, length))
        for foot, _ in FEET:
            height[foot].append(at[INDEX[foot]][1])
    events = []
    for foot, side in FEET:
        ys = height[foot]
        floor = min(ys)
        for i in range(GRID):
            if ys[i] <= floor + DOWN < ys[i - 1]:
                events.append({"time": round(length * i / GRID, 4), "name": "Step", "value": side})
    return sorted(events, key=lambda e: e["time"])
