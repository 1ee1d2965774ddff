"""One look per role, built from shapes on the shared skeleton (rest pose, unit body)."""
import math

from shapes import Mesh, box, capsule, cylinder, ellipsoid, ghost_sheet

SKIN = {"light": (0.96, 0.80, 0.69, 1), "tan": (0.87, 0.65, 0.47, 1),
        "brown": (0.63, 0.42, 0.27, 1), "dark": (0.38, 0.24, 0.16, 1)}


def chain(points):
    """Weights blended between joints stacked along Y: [(joint, height), ...]."""
    def weights(p):
        y = p[1]
        if y <= points[0][1]:
            return [(points[0][0], 1.0)]
        for (ja, ya), (jb, yb) in zip(points, points[1:]):
            if y <= yb:
                f = (y - ya) / (yb - ya)
                return [(ja, 1 - f), (jb, f)] if 0 < f < 1 else [(jb if f >= 1 else ja, 1.0)]
        return [(points[-1][0], 1.0)]
    return weights


TORSO = chain([("Hips", 0.97), ("Spine", 1.10), ("Chest", 1.30)])


def body(m, look, girth=1.0):
    """The figure every person shares; `look` names the colour of each part."""
    skin, top, legs_c, shoes = look["skin"], look["top"], look["legs"], look["shoes"]
    sleeve = look.get("sleeve", top)
    forearm = look.get("forearm", skin)
    m.add(legs_c, *ellipsoid((0, 0.93, 0), (0.17 * girth, 0.12, 0.12 * girth)), "Hips")
    m.add(top, *ellipsoid((0, 1.22, 0), (0.20 * girth, 0.29, 0.13 * girth), seg=12, rings=8), TORSO)
    m.add(skin, *capsule((0, 1.44, 0), (0, 1.56, 0), 0.05, seg=8), "Neck")
    m.add(skin, *ellipsoid((0, 1.68, 0.005), (0.12, 0.14, 0.125), seg=12, rings=8), "Head")
    m.add(skin, *box((0, 1.66, 0.125), (0.03, 0.045, 0.04)), "Head")
    for x in (0.045, -0.045):
        m.add(look.get("eyes", "Eye"), *ellipsoid((x, 1.70, 0.113), (0.02, 0.024, 0.014), seg=6,
                                                 rings=4), "Head")
    for side, x in (("L", 1), ("R", -1)):
        sx = 0.2 * x
        m.add(sleeve, *capsule((sx, 1.43, 0), (sx, 1.21, 0), 0.065 * girth), "UpperArm." + side)
        m.add(forearm, *capsule((sx, 1.17, 0), (sx, 0.95, 0), (0.055 * girth, 0.045)),
              "LowerArm." + side)
        m.add(skin, *ellipsoid((sx, 0.87, 0.0), (0.04, 0.065, 0.035), seg=8, rings=5),
              "Hand." + side)
        lx = 0.1 * x
        m.add(legs_c, *capsule((lx, 0.87, 0), (lx, 0.50, 0), 0.078 * girth), "UpperLeg." + side)
        m.add(legs_c, *capsule((lx, 0.46, 0), (lx, 0.12, 0), (0.066 * girth, 0.05)),
              "LowerLeg." + side)
        m.add(shoes, *box((lx, 0.045, 0.045), (0.1, 0.09, 0.25)), "Foot." + side)


def hair(m, style, color):
    if style == "none":
        return
    if style in ("short", "long", "bun"):
        m.add(color, *ellipsoid((0, 1.735, -0.012), (0.128, 0.10, 0.135), seg=12, rings=6), "Head")
    if style == "long":
        m.add(color, *box((0, 1.6, -0.08), (0.25, 0.26, 0.09)), "Head")
    if style == "bun":
        m.add(color, *ellipsoid((0, 1.8, -0.1), (0.06, 0.06, 0.06), seg=8, rings=5), "Head")
    if style == "spiky":
        m.add(color, *ellipsoid((0, 1.75, 0.0), (0.13, 0.1, 0.14), seg=7, rings=4), "Head")
        for x, z in ((0.05, 0.05), (-0.05, 0.04), (0.0, -0.05), (0.07, -0.04), (-0.07, -0.03)):
            m.add(color, *box((x, 1.84, z), (0.05, 0.07, 0.05), yaw=30 * x), "Head")


def cap(m, color, badge=None):
    m.add(color, *cylinder((0, 1.75, -0.005), (0, 1.84, -0.005), 0.135, seg=12), "Head")
    m.add(color, *box((0, 1.765, 0.15), (0.2, 0.02, 0.1)), "Head")
    if badge:
        m.add(badge, *box((0, 1.8, 0.132), (0.04, 0.04, 0.012)), "Head")


def tie_and_collar(m, tie):
    m.add("Shirt", *box((0, 1.39, 0.115), (0.12, 0.1, 0.03)), "Chest")
    m.add(tie, *box((0, 1.26, 0.128), (0.045, 0.22, 0.02)), TORSO)


def sunglasses(m):
    m.add("Glasses", *box((0, 1.705, 0.122), (0.2, 0.045, 0.02)), "Head")


def civilian(look):
    m = Mesh()
    body(m, look)
    hair(m, look["hair"], look["hairColor"])
    return m


def correct_person():
    m = Mesh()
    body(m, {"skin": "Skin", "top": "Suit", "legs": "Suit", "shoes": "Shoes", "forearm": "Suit"})
    tie_and_collar(m, "Tie")
    sunglasses(m)
    hair(m, "short", "Hair")
    # The earpiece and its coiled wire down to the collar.
    m.add("Earpiece", *ellipsoid((-0.125, 1.67, 0.0), (0.02, 0.025, 0.02), seg=6, rings=4), "Head")
    m.add("Earpiece", *capsule((-0.12, 1.64, -0.02), (-0.09, 1.47, -0.04), 0.008, seg=4, caps=1),
          "Neck")
    return m


def speaker():
    m = Mesh()
    body(m, {"skin": "Skin", "top": "Suit", "legs": "Suit", "shoes": "Shoes", "forearm": "Suit"})
    tie_and_collar(m, "Tie")
    hair(m, "short", "Hair")
    m.add("Pin", *box((0.1, 1.36, 0.125), (0.035, 0.025, 0.01)), "Chest")
    return m


def agent():
    m = Mesh()
    body(m, {"skin": "Skin", "top": "Uniform", "legs": "Uniform", "shoes": "Shoes",
             "forearm": "Uniform"})
    m.add("Belt", *cylinder((0, 0.99, 0), (0, 1.04, 0), 0.17, seg=12), "Hips")
    m.add("Badge", *box((0.09, 1.36, 0.122), (0.05, 0.06, 0.015)), "Chest")
    cap(m, "Uniform", badge="Badge")
    return m


def door_guard():
    m = Mesh()
    body(m, {"skin": "Skin", "top": "Coat", "legs": "Trousers", "shoes": "Shoes",
             "forearm": "Coat"})
    for y in (1.34, 1.24, 1.14):
        m.add("Buttons", *box((0, y, 0.13), (0.03, 0.03, 0.02)), TORSO)
    m.add("Buttons", *box((0.2, 1.45, 0.0), (0.12, 0.03, 0.1)), "UpperArm.L")
    m.add("Buttons", *box((-0.2, 1.45, 0.0), (0.12, 0.03, 0.1)), "UpperArm.R")
    hair(m, "short", "Hair")
    cap(m, "Coat", badge="Buttons")
    return m


def bouncer():
    m = Mesh()
    body(m, {"skin": "Skin", "top": "Shirt", "legs": "Trousers", "shoes": "Shoes",
             "sleeve": "Skin"}, girth=1.22)
    m.add("Shirt", *capsule((0.2, 1.43, 0), (0.2, 1.36, 0), 0.082), "UpperArm.L")
    m.add("Shirt", *capsule((-0.2, 1.43, 0), (-0.2, 1.36, 0), 0.082), "UpperArm.R")
    m.add("Chain", *capsule((-0.06, 1.43, 0.11), (0.06, 1.43, 0.11), 0.012, seg=4, caps=1), "Chest")
    return m


# The ghost floats: its crown, the middle of its round head, and its scalloped hem well clear of
# the floor (the Float clip bobs it 5 cm either way).
GHOST_CROWN, GHOST_HEAD_Y, GHOST_HEAD_R, GHOST_HEM_Y, GHOST_HEM_R = 1.64, 1.22, 0.42, 0.40, 0.54
GHOST_RIM = 0.04  # metres of rim round its outline: about two pixels from the follow camera
# The hem's four quarters, each moved on its own by the Float clip as the sheet ripples: front,
# left, back, right (the character's left is +X). Joints the ghost has no legs for; each is
# moved by a translation only, so a quarter's offset is its joint's offsets down the chain.
HEM_QUARTERS = (("Foot.L", 0.0), ("UpperLeg.L", 0.5), ("Foot.R", 1.0), ("UpperLeg.R", 1.5))


def ghost_profile():
    """(height, radius, wave) rings from the crown to the hem and in under it."""
    rings = [(GHOST_CROWN, 0.0, 0.0)]
    for k in range(1, 6):
        phi = math.pi / 2 * k / 5
        rings.append((GHOST_HEAD_Y + GHOST_HEAD_R * math.cos(phi), GHOST_HEAD_R * math.sin(phi),
                      0.0))
    for k in range(1, 6):
        f = k / 5
        # Drawn in a little below the head, then flaring out to the hem.
        r = GHOST_HEAD_R + (GHOST_HEM_R - GHOST_HEAD_R) * f * f - 0.035 * math.sin(math.pi * f)
        rings.append((GHOST_HEAD_Y - (GHOST_HEAD_Y - GHOST_HEM_Y) * f, r, f ** 3))
    rings.append((GHOST_HEM_Y + 0.08, 0.3, 0.5))
    rings.append((GHOST_HEM_Y + 0.12, 0.0, 0.0))
    return rings


def ghost_weights(p):
    """The head and shoulders on the chest, the waist on the spine, the hem on its quarters."""
    x, y, z = p
    body = chain([("Hips", 0.75), ("Spine", 0.98), ("Chest", 1.18)])(p)
    hem = min(1.0, max(0.0, (0.9 - y) / 0.45))
    hem = hem * hem * (3 - 2 * hem)
    if hem <= 0:
        return body
    th = math.atan2(x, z) / math.pi  # half turns from the front towards the left
    out = [(j, w * (1 - hem)) for j, w in body]
    for joint, at in HEM_QUARTERS:
        share = max(0.0, math.cos(math.pi * (th - at))) ** 2
        if share > 1e-6:
            out.append((joint, share * hem))
    return [(j, w) for j, w in out if w > 1e-6]


def ghost():
    m = Mesh()
    body = ghost_sheet(ghost_profile(), 35, 7, drop=0.06, flare=0.03)
    m.add("Sheet", *body, ghost_weights)
    m.add("Rim", *body, ghost_weights, hull=GHOST_RIM)
    for side, x in (("L", 1), ("R", -1)):
        # Little arm stubs out of the sides, held a touch forward.
        arm = capsule((0.33 * x, 1.03, 0.0), (0.5 * x, 0.93, 0.06), (0.085, 0.065), seg=6, caps=2)
        m.add("Sheet", *arm, "UpperArm." + side)
        m.add("Rim", *arm, "UpperArm." + side, hull=GHOST_RIM)
        # Big dark eyes with a glint, and rosy cheeks, for the views from the front.
        m.add("Eye", *ellipsoid((0.14 * x, 1.25, 0.375), (0.062, 0.09, 0.04), seg=8, rings=4),
              "Chest")
        m.add("Sheet", *ellipsoid((0.155 * x, 1.285, 0.408), (0.02, 0.025, 0.012), seg=6,
                                  rings=3), "Chest")
        m.add("Blush", *ellipsoid((0.235 * x, 1.13, 0.305), (0.055, 0.03, 0.05), seg=6, rings=3),
              "Chest")
    m.add("Eye", *ellipsoid((0, 1.085, 0.385), (0.05, 0.04, 0.03), seg=8, rings=4), "Chest")
    return m


# A bright, slightly cool white that glows a little of its own, so its shaded side stays white
# too, in a rim of cool blue that parts it from light floors and dark ones alike.
# (A material's colour may be a pair: its colour and the light it gives off, glTF's emissive.)
GHOST_COLOURS = {"Sheet": ((0.95, 0.97, 1.0, 1), (0.3, 0.32, 0.36)),
                 "Rim": ((0.26, 0.45, 0.95, 1), (0.08, 0.14, 0.3)),
                 "Eye": (0.06, 0.07, 0.16, 1), "Blush": (1.0, 0.56, 0.66, 1)}

PERSON_COLOURS = {
    "Eye": (0.08, 0.08, 0.1, 1), "Shirt": (0.95, 0.95, 0.93, 1), "Shoes": (0.12, 0.1, 0.09, 1),
    "Glasses": (0.02, 0.02, 0.03, 1),
}

CIVILIANS = [
    ("Civilian01", {"skin": SKIN["light"], "top": (0.93, 0.45, 0.2, 1), "legs": (0.25, 0.35, 0.55, 1),
                    "shoes": (0.9, 0.9, 0.88, 1), "hair": "short", "hairColor": (0.35, 0.22, 0.12, 1)}),
    ("Civilian02", {"skin": SKIN["dark"], "top": (0.95, 0.8, 0.2, 1), "legs": (0.2, 0.2, 0.22, 1),
                    "shoes": (0.55, 0.3, 0.15, 1), "hair": "bun", "hairColor": (0.08, 0.06, 0.05, 1)}),
    ("Civilian03", {"skin": SKIN["tan"], "top": (0.3, 0.7, 0.45, 1), "legs": (0.72, 0.62, 0.45, 1),
                    "shoes": (0.2, 0.15, 0.12, 1), "hair": "long", "hairColor": (0.85, 0.7, 0.35, 1)}),
    ("Civilian04", {"skin": SKIN["brown"], "top": (0.85, 0.3, 0.55, 1), "legs": (0.3, 0.3, 0.6, 1),
                    "shoes": (0.9, 0.9, 0.88, 1), "hair": "spiky", "hairColor": (0.6, 0.2, 0.1, 1)}),
]


def roles():
    """(file name, mesh maker, {material: colour}, clip set, body scale); the maker builds the
    mesh at the detail in force (shapes.at_detail)."""
    out = []
    for name, look in CIVILIANS:
        names = {k: k.capitalize() for k in ("skin", "top", "legs", "shoes")}
        names["hairColor"] = "Hair"
        mesh_look = dict(names, hair=look["hair"])
        colours = dict(PERSON_COLOURS)
        for key, mat in names.items():
            colours[mat] = look[key]
        out.append((name, lambda look=mesh_look: civilian(look), colours, "people", 1.0))
    out.append(("CorrectPerson", correct_person,
                dict(PERSON_COLOURS, Skin=SKIN["light"], Suit=(0.07, 0.07, 0.09, 1),
                     Tie=(0.85, 0.08, 0.1, 1), Hair=(0.1, 0.08, 0.07, 1),
                     Earpiece=(0.92, 0.92, 0.95, 1)), "people", 1.0))
    out.append(("Speaker", speaker,
                dict(PERSON_COLOURS, Skin=SKIN["tan"], Suit=(0.32, 0.36, 0.45, 1),
                     Tie=(0.25, 0.5, 0.95, 1), Hair=(0.85, 0.85, 0.85, 1), Pin=(0.95, 0.75, 0.2, 1)),
                "people", 1.0))
    out.append(("Agent", agent,
                dict(PERSON_COLOURS, Skin=SKIN["brown"], Uniform=(0.16, 0.24, 0.55, 1),
                     Belt=(0.08, 0.08, 0.08, 1), Badge=(0.98, 0.82, 0.2, 1)), "people", 1.0))
    out.append(("DoorGuard", door_guard,
                dict(PERSON_COLOURS, Skin=SKIN["light"], Coat=(0.5, 0.08, 0.12, 1),
                     Trousers=(0.15, 0.12, 0.12, 1), Buttons=(0.95, 0.78, 0.25, 1),
                     Hair=(0.4, 0.28, 0.15, 1)), "people", 1.0))
    out.append(("Bouncer", bouncer,
                dict(PERSON_COLOURS, Skin=SKIN["tan"], Shirt=(0.1, 0.1, 0.1, 1),
                     Trousers=(0.22, 0.22, 0.24, 1), Chain=(0.95, 0.8, 0.25, 1)), "people", 1.15))
    out.append(("Ghost", ghost, GHOST_COLOURS, "ghost", 1.0))
    return out
