"""Furniture made of simple shapes: each kind's collider, its parts and the footprint of its
floor shadow. A venue's furniture keeps to a few of its materials: the renderer merges still
shapes by material and 16 m square, so each more colour is a draw more in every square. Spheres are kept for leaves: a merged sphere drawn near takes some 800 triangles,
a cylinder a hundred. A prop stands on the floor at its origin; one that goes against a wall has its
back towards +Z (the furnishing turns it so)."""
import math

from shapes import shape, solid

WALL_HEIGHT = 2.4


class Parts:
    """Collects a prop's shapes, each named after the prop."""

    def __init__(self, venue, name):
        self.venue, self.name, self.out = venue, name, []

    def add(self, part, kind, mat, position, scale, rotation=None):
        self.out.append(shape(f"{self.name} {part}", kind, self.venue, mat,
                              [round(c, 3) for c in position], [round(c, 3) for c in scale],
                              rotation))

    def box(self, part, mat, position, scale, rotation=None):
        self.add(part, "Box", mat, position, scale, rotation)

    def cyl(self, part, mat, position, width, height, rotation=None):
        """An upright cylinder `height` tall (the unit one is 2 high)."""
        self.add(part, "Cylinder", mat, position, [width, height / 2, width], rotation)

    def ball(self, part, mat, position, scale):
        self.add(part, "Sphere", mat, position, scale)


def desk(p):
    p.box("Top", "Desk", (0, 0.76, 0), (2.0, 0.06, 1.0))
    p.box("Side", "Desk", (-0.95, 0.37, 0), (0.05, 0.73, 0.9))
    p.box("Drawers", "Desk", (0.62, 0.37, 0.02), (0.66, 0.73, 0.86))
    p.box("Screen", "Screen", (-0.25, 1.09, 0.28), (0.62, 0.38, 0.04))
    p.box("Screen Stand", "Screen", (-0.25, 0.86, 0.31), (0.06, 0.16, 0.06))
    chair_parts(p, (-0.3, -0.9), "Chair ")
    return (2.0, 0.8, 1.0)


def chair_parts(p, at, prefix=""):
    x, z = at
    p.box(prefix + "Seat", "Screen", (x, 0.47, z), (0.5, 0.08, 0.5))
    p.box(prefix + "Back", "Screen", (x, 0.82, z - 0.24), (0.5, 0.55, 0.07))
    p.box(prefix + "Post", "Screen", (x, 0.22, z), (0.07, 0.44, 0.07))


def chair(p):
    chair_parts(p, (0, 0))
    return (0.6, 1.0, 0.6)


def plant(p):
    p.cyl("Pot", "Pot", (0, 0.27, 0), 0.56, 0.54)
    # One ball of leaves: a plant is drawn near the camera at the finest detail, and each
    # sphere there is some 800 triangles.
    p.ball("Leaves", "Plant", (0, 0.98, 0), (0.8, 0.9, 0.8))
    return (0.7, 1.4, 0.7)


def cabinet(p):
    """A filing cabinet: three drawers, their joints on the front (-Z)."""
    p.box("Body", "Desk", (0, 0.66, 0), (0.5, 1.32, 0.6))
    for k in range(3):
        y = 0.24 + 0.42 * k
        p.box(f"Drawer {k + 1}", "Screen", (0, y + 0.2, -0.305), (0.46, 0.02, 0.02))
    return (0.5, 1.32, 0.6)


def shelf(p):
    """A bookcase of two shelves with books."""
    for side in (-1, 1):
        p.box(f"Side {side + 2}", "Desk", (side * 0.78, 0.9, 0), (0.04, 1.8, 0.38))
    for k, books in enumerate(("Screen", "Screen", None)):
        y = 0.05 + 0.85 * k
        p.box(f"Shelf {k + 1}", "Desk", (0, y, 0), (1.56, 0.04, 0.38))
        if books:
            p.box(f"Books {k + 1}", books, (-0.2 + 0.3 * k, y + 0.2, 0), (0.95, 0.36, 0.26))
    return (1.6, 1.8, 0.4)


def copier(p):
    p.box("Body", "Screen", (0, 0.45, 0), (0.9, 0.9, 0.62))
    p.box("Lid", "Desk", (0, 0.93, 0), (0.9, 0.06, 0.62))
    p.box("Tray", "Desk", (0.52, 0.7, 0), (0.18, 0.03, 0.4))
    return (0.9, 1.0, 0.62)


def table(p):
    """A round table in a cloth down to the floor, flowers on it, a chair each side."""
    p.cyl("Cloth", "Cloth", (0, 0.39, 0), 1.5, 0.78)
    p.cyl("Flowers", "Rope", (0, 0.86, 0), 0.34, 0.16)
    for k in range(2):
        a = math.radians(90 + 180 * k)
        x, z = 1.05 * math.sin(a), 1.05 * math.cos(a)
        bx, bz = 1.28 * math.sin(a), 1.28 * math.cos(a)
        yaw = math.degrees(a)
        p.box(f"Chair {k + 1} Seat", "Cloth", (x, 0.46, z), (0.44, 0.06, 0.44), (0, yaw, 0))
        p.box(f"Chair {k + 1} Back", "Cloth", (bx, 0.75, bz), (0.44, 0.56, 0.05), (0, yaw, 0))
    return (2.6, 1.0, 1.6)


def column(p):
    p.box("Base", "Trim", (0, 0.12, 0), (1.0, 0.24, 1.0))
    p.cyl("Shaft", "Column", (0, 1.62, 0), 0.72, 2.8)
    p.box("Cap", "Trim", (0, 3.1, 0), (1.0, 0.2, 1.0))
    return (0.9, WALL_HEIGHT + 0.6, 0.9)


def rope(p):
    for side, x in (("A", -1.2), ("B", 1.2)):
        p.cyl(f"Post {side}", "Post", (x, 0.5, 0), 0.12, 1.0)
    # The rope sags between the posts: two pieces down to the middle.
    for side, sign in (("A", -1), ("B", 1)):
        p.box(f"Rope {side}", "Rope", (sign * 0.6, 0.82, 0), (1.24, 0.07, 0.07),
              (0, 0, sign * 6))
    return (2.6, 1.0, 0.3)


def bar(p):
    """A bar counter with its bottles; the back goes to the wall."""
    p.box("Counter", "Stage", (0, 0.5, 0), (3.6, 1.0, 0.7))
    p.box("Top", "Trim", (0, 1.03, -0.03), (3.8, 0.06, 0.8))
    p.box("Foot Rail", "Trim", (0, 0.16, -0.4), (3.5, 0.05, 0.05))
    for k, mat in enumerate(("Trim", "Trim", "Trim")):
        p.cyl(f"Bottle {k + 1}", mat, (-1.0 + 0.9 * k, 1.2, 0.15), 0.12, 0.3)
    return (3.8, 1.1, 0.8)


def lamp(p):
    p.cyl("Pole", "Post", (0, 1.62, 0), 0.14, 3.24)
    p.cyl("Light", "Lamp", (0, 3.45, 0), 0.44, 0.42)
    p.cyl("Cap", "Post", (0, 3.68, 0), 0.54, 0.06)
    return (0.4, 3.2, 0.4)


def bin(p):
    p.cyl("Body", "Bin", (0, 0.48, 0), 0.58, 0.96)
    p.cyl("Lid", "Post", (0, 0.99, 0), 0.64, 0.05)
    return (0.7, 1.0, 0.7)


def bench(p):
    p.box("Seat", "Bin", (0, 0.45, 0), (1.8, 0.06, 0.46))
    p.box("Back", "Bin", (0, 0.76, 0.25), (1.8, 0.3, 0.05))
    for k, x in enumerate((-0.75, 0.75)):
        p.box(f"Leg {k + 1}", "Post", (x, 0.33, 0.05), (0.07, 0.66, 0.5))
    return (1.8, 0.9, 0.6)


def planter(p):
    p.box("Box", "Pot", (0, 0.3, 0), (1.2, 0.6, 1.2))
    p.box("Rim", "Pot", (0, 0.62, 0), (1.3, 0.05, 1.3))
    p.box("Hedge", "Plant", (0, 0.86, 0), (1.04, 0.46, 1.04))
    return (1.3, 1.1, 1.3)


def car(p, paint="Car"):
    """A parked car, its length along X."""
    p.box("Body", paint, (0, 0.56, 0), (4.0, 0.56, 1.8))
    p.box("Cabin", "Post", (0.15, 1.06, 0), (2.1, 0.46, 1.6))
    for k, (x, z) in enumerate(((-1.3, -0.86), (1.3, -0.86), (-1.3, 0.86), (1.3, 0.86))):
        p.cyl(f"Wheel {k + 1}", "Post", (x, 0.32, z), 0.64, 0.22, (90, 0, 0))
    p.box("Headlights", "Lamp", (-2.01, 0.64, 0), (0.04, 0.14, 1.5))
    return (4.0, 1.34, 1.8)


def van(p):
    return car(p, "Trim")


def vent(p):
    p.box("Box", "Vent", (0, 0.45, 0), (1.4, 0.9, 1.4))
    p.box("Hood", "Trim", (0, 0.95, 0), (1.5, 0.1, 1.5))
    p.cyl("Fan", "Trim", (0, 1.02, 0), 1.0, 0.06)
    p.box("Grille", "Trim", (0, 0.45, -0.71), (1.2, 0.5, 0.02))
    return (1.5, 1.1, 1.5)


def tank(p):
    p.box("Stand", "Trim", (0, 0.22, 0), (1.8, 0.44, 1.8))
    p.cyl("Body", "Tank", (0, 1.27, 0), 1.7, 1.66)
    p.cyl("Lid", "Trim", (0, 2.12, 0), 1.3, 0.06)
    return (1.8, 2.3, 1.8)


def unit_ac(p):
    """An air conditioner: a box with its fan's grille on top."""
    p.box("Case", "Vent", (0, 0.5, 0), (1.3, 1.0, 0.8))
    p.cyl("Fan", "Trim", (0, 1.01, 0), 0.62, 0.03)
    p.box("Grille", "Trim", (0, 0.5, -0.41), (1.1, 0.7, 0.02))
    return (1.3, 1.05, 0.8)


def pipes(p):
    """Two pipes along a wall on their supports."""
    for k, y in enumerate((0.35, 0.62)):
        p.cyl(f"Pipe {k + 1}", "Pipe", (0, y, 0.05 * k), 0.2, 4.0, (0, 0, 90))
    for k, x in enumerate((-1.4, 1.4)):
        p.box(f"Support {k + 1}", "Trim", (x, 0.36, 0.02), (0.1, 0.72, 0.4))
    return (4.0, 0.8, 0.5)


def skylight(p):
    p.box("Curb", "Trim", (0, 0.2, 0), (1.6, 0.4, 1.2))
    p.box("Glass", "Carpet", (0, 0.44, 0), (1.5, 0.08, 1.1))
    p.box("Bar", "Trim", (0, 0.49, 0), (0.06, 0.03, 1.12))
    return (1.6, 0.5, 1.2)


BUILDERS = {"desk": desk, "chair": chair, "plant": plant, "cabinet": cabinet, "shelf": shelf,
            "copier": copier, "table": table, "column": column, "rope": rope, "bar": bar,
            "lamp": lamp, "bin": bin, "bench": bench, "planter": planter, "car": car,
            "van": van, "vent": vent, "tank": tank, "ac": unit_ac, "pipes": pipes,
            "skylight": skylight}

# Footprints of each prop kind in its own axes: ovals (x, z, width, depth) and its height,
# which pushes its shadow a little further from the sun. The first oval is the prop's middle.
# The kinds of SQUARE_SHADOWS, boxes standing square on the floor, lie on rectangles instead
# (cheaper too: a flat box takes fewer triangles than a disc).
FOOTPRINTS = {
    "desk": ([(0, 0, 2.3, 1.3), (-0.3, -0.9, 0.7, 0.7)], 0.8),
    "chair": ([(0, 0.05, 0.85, 0.85)], 1.0),
    "plant": ([(0, 0, 1.05, 1.05)], 1.4),
    "cabinet": ([(0, 0, 0.75, 0.85)], 1.3),
    "shelf": ([(0, 0, 1.9, 0.7)], 1.8),
    "copier": ([(0, 0, 1.15, 0.85)], 1.0),
    "table": ([(0, 0, 2.0, 2.0), (0, 0, 3.0, 1.2)], 0.8),
    "column": ([(0, 0, 1.25, 1.25)], 3.1),
    "rope": ([(-1.2, 0, 0.45, 0.45), (1.2, 0, 0.45, 0.45), (0, 0, 2.6, 0.35)], 1.0),
    "bar": ([(0, 0, 4.1, 1.1)], 1.1),
    "lamp": ([(0, 0, 0.6, 0.6)], 3.5),
    "bin": ([(0, 0, 0.9, 0.9)], 1.0),
    "bench": ([(0, 0, 2.1, 0.8)], 0.9),
    "planter": ([(0, 0, 1.6, 1.6)], 1.1),
    "car": ([(0, 0, 4.4, 2.2)], 1.3),
    "van": ([(0, 0, 4.4, 2.2)], 1.3),
    "vent": ([(0, 0, 1.9, 1.9)], 1.1),
    "tank": ([(0, 0, 2.3, 2.3)], 2.0),
    "ac": ([(0, 0, 1.6, 1.1)], 1.0),
    "pipes": ([(0, 0, 4.3, 0.7)], 0.6),
    "skylight": ([(0, 0, 1.9, 1.5)], 0.5),
    "crate": ([(0, 0, 2.0, 2.0)], 1.5),
}


SQUARE_SHADOWS = {"cabinet", "shelf", "copier", "bar", "bench", "car", "van", "vent", "ac",
                  "pipes", "skylight", "crate"}


def build(venue, kind, name, position, yaw=0):
    """The prop `kind` at `position` (x, 0, z) turned `yaw` degrees: a still solid."""
    p = Parts(venue, name)
    size = BUILDERS[kind](p)
    obj = solid(name, position, size, p.out, rotation=[0, yaw, 0] if yaw else None)
    # Merged for the whole level, one mesh a material: a 16 m square of its own for each
    # material of a room's furniture drew more slowly than the few more triangles cost.
    # obj["components"][-1]["wholeLevel"] = True
    return obj


def collider_size(kind):
    """The (width, height, depth) of a prop's collider."""
    return list(BUILDERS[kind](Parts("office", "")))
