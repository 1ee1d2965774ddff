"""What lies round a venue: the buildings beyond its walls, and the dressing on the walls' inner
faces (windows, pictures and drapes, shop fronts, a roof's railing). All of it never moves and
carries no collider."""
import random

from shapes import shape, whole_level

WALL_HEIGHT = 2.4
WALL_THICKNESS = 0.5
ROOF_DROP = 30.0      # how far below a rooftop the street lies
SKYLINE_GAP = 16.0    # from the walls to the buildings round them

# The heights of each venue's buildings round it (lowest, highest), metres above its floor: a
# rooftop's neighbours rise from the street far below, some of them higher than it.
SKYLINES = {"office": (5, 13), "gala": (4, 9), "street": (8, 16), "rooftop": (-12, 10)}


def skyline(venue, x0, z0, x1, z1):
    """A ring of plain blocks round the walls, the fog taking the far ones; kept well off the
    walls, where the cameras go. (A second, taller ring beyond cost more to draw than it
    showed: the fog had most of it.)"""
    rng = random.Random(f"{venue} {x0} {z0} {x1} {z1}")
    base = -ROOF_DROP if venue == "rooftop" else 0.0
    low, high = SKYLINES[venue]
    gap = SKYLINE_GAP
    ax0, az0, ax1, az1 = x0 - gap, z0 - gap, x1 + gap, z1 + gap
    # Round the ring's rectangle: along each side in blocks of random width, standing outwards.
    sides = [((ax0, az0), (1, 0), ax1 - ax0), ((ax1, az0), (0, 1), az1 - az0),
             ((ax1, az1), (-1, 0), ax1 - ax0), ((ax0, az1), (0, -1), az1 - az0)]
    out = []
    for (sx, sz), (dx, dz), length in sides:
        t = 0.0
        while t < length - 4:
            width = min(rng.uniform(16, 26), length - t)
            depth = rng.uniform(10, 16)
            height = rng.uniform(low, high)
            cx = sx + dx * (t + width / 2) + dz * depth / 2
            cz = sz + dz * (t + width / 2) - dx * depth / 2
            size = [width, height - base, depth] if dx else [depth, height - base, width]
            out.append(shape(f"Block 1-{len(out) + 1}", "Box", venue, "Building",
                             [round(cx, 2), round((base + height) / 2, 2), round(cz, 2)],
                             [round(v, 2) for v in size]))
            t += width + rng.uniform(1, 5)
    return out


def outside(venue, x0, z0, x1, z1):
    """The skyline, merged whole: few colours spread over a large place. (Ground out to the
    fog's end beyond the walls was tried: it is drawn over nearly all the screen's sky, and cost
    about a tenth of the frame on a weak GPU for the corners it filled.)"""
    return whole_level("Outside", skyline(venue, x0, z0, x1, z1))


def _panel(out, venue, name, mat, wall, t, y, width, height, proud):
    """A thin box on a wall's inner face: `t` metres along it, its middle `y` up, standing
    `proud` metres out of the face."""
    (sx, sz), (dx, dz), (nx, nz) = wall
    x = sx + dx * t + nx * proud / 2
    z = sz + dz * t + nz * proud / 2
    size = [width, height, proud] if dx else [proud, height, width]
    out.append(shape(name, "Box", venue, mat, [round(x, 3), round(y, 3), round(z, 3)],
                     [round(s, 3) for s in size]))


def _office(out, venue, name, wall, t, k):
    if k % 4 == 3:  # a door out of the room
        _panel(out, venue, name + " Door Frame", "Trim", wall, t, 1.08, 1.2, 2.16, 0.04)
        _panel(out, venue, name + " Door", "Window", wall, t, 1.03, 1.0, 2.0, 0.07)
        return 1.6
    _panel(out, venue, name + " Window Frame", "Trim", wall, t, 1.5, 2.2, 1.2, 0.04)
    _panel(out, venue, name + " Window", "Window", wall, t, 1.52, 2.0, 1.0, 0.07)
    return 2.4


def _gala(out, venue, name, wall, t, k):
    if k % 2:
        _panel(out, venue, name + " Drape", "Rope", wall, t, 1.15, 1.0, 2.3, 0.06)
        return 1.1
    _panel(out, venue, name + " Frame", "Trim", wall, t, 1.45, 1.3, 1.0, 0.04)
    _panel(out, venue, name + " Picture", "Window", wall, t, 1.45, 1.1, 0.8, 0.07)
    return 1.4


def _street(out, venue, name, wall, t, k):
    """A shop front: a lit window, a door beside it, an awning over both and a sign."""
    awning = ("Awning", "Bin", "Carpet")[k % 3]
    _panel(out, venue, name + " Shop Window", "Window", wall, t - 0.6, 1.15, 2.6, 1.5, 0.06)
    _panel(out, venue, name + " Shop Door", "Post", wall, t + 1.35, 1.0, 0.9, 2.0, 0.06)
    _panel(out, venue, name + " Awning", awning, wall, t, 2.16, 4.2, 0.22, 0.7)
    _panel(out, venue, name + " Sign", "Lamp", wall, t - 0.6, 1.98, 1.6, 0.14, 0.08)
    return 4.6


def _rooftop(out, venue, name, wall, t, k):
    if k % 3 == 2:
        _panel(out, venue, name + " Service Box", "Vent", wall, t, 1.0, 0.8, 1.0, 0.3)
        _panel(out, venue, name + " Service Lid", "Trim", wall, t, 1.52, 0.86, 0.06, 0.34)
        return 1.0
    _panel(out, venue, name + " Drain Pipe", "Pipe", wall, t, 1.2, 0.12, 2.4, 0.14)
    return 0.4


# Each venue's dresser and the gap between its pieces: merged whole, every piece is drawn at
# full detail wherever it is, so they are spaced out.
DRESSERS = {"office": (_office, 7.0), "gala": (_gala, 5.5), "street": (_street, 7.0),
            "rooftop": (_rooftop, 9.0)}


def wall_dressing(venue, x0, z0, x1, z1, skip=()):
    """Dressing on the inner faces of the walls round (x0, z0, x1, z1), every so often, kept
    off the corners and off each (x0, z0, x1, z1) of `skip` (where partitions and the stage
    meet the walls). On a rooftop the parapet carries a railing."""
    walls = [("West", ((x0, z0), (0, 1), (1, 0)), z1 - z0),
             ("East", ((x1, z1), (0, -1), (-1, 0)), z1 - z0),
             ("North", ((x0, z1), (1, 0), (0, -1)), x1 - x0),
             ("South", ((x1, z0), (-1, 0), (0, 1)), x1 - x0)]
    dress, spacing = DRESSERS[venue]
    out = []
    for side, wall, length in walls:
        (sx, sz), (dx, dz), _ = wall
        t, k = 2.5, 0
        while t < length - 2.5:
            x, z = sx + dx * t, sz + dz * t
            if any(a - 2.5 <= x <= b + 2.5 and c - 2.5 <= z <= d + 2.5 for a, c, b, d in skip):
                t += 1
                continue
            width = dress(out, venue, f"Wall {side} {k + 1}", wall, t, k)
            t += width + spacing
            k += 1
        if venue == "rooftop":
            railing(out, venue, side, wall, length)
    return whole_level("Wall Dressing", out)


def railing(out, venue, side, wall, length):
    """A railing along the parapet's top: a rail on posts."""
    (sx, sz), (dx, dz), (nx, nz) = wall
    inset = WALL_THICKNESS / 2
    mid = length / 2
    x, z = sx + dx * mid - nx * inset, sz + dz * mid - nz * inset
    size = [length, 0.06, 0.06] if dx else [0.06, 0.06, length]
    out.append(shape(f"Railing {side}", "Box", venue, "Pipe", [round(x, 3), 3.3, round(z, 3)],
                     [round(s, 3) for s in size]))
    n = max(2, int(length / 7))
    for k in range(n + 1):
        t = length * k / n
        px, pz = sx + dx * t - nx * inset, sz + dz * t - nz * inset
        out.append(shape(f"Railing {side} Post {k + 1}", "Box", venue, "Pipe",
                         [round(px, 3), 2.88, round(pz, 3)], [0.06, 0.84, 0.06]))
