#!/usr/bin/env python3
"""Writes the character models (.glb, glTF 2.0 binary) with their skeleton and clips.

    tools/modelgen/generate.py [MODELS_DIR]     (default: the repo's data/models/)

Every person shares one skeleton (skeleton.py); an artist's file with the same joint names and
clip names can replace any of them. The walking clips carry their feet's landings as events in
the animation's custom properties ("extras", see steps.py). The output is committed; run this after changing any of the
files beside it.

Each model also carries coarser versions of its primitives for when it is small on screen
(shapes.at_detail): primitives of the same material after the model's own, marked in their
custom properties with their level and the largest size on screen, in pixels of the model's
extent, at which they still look like the finest:
    "extras": {"detail": 1, "pixels": 60.5}
Their vertices are some of the finest version's, so they name its vertex data and bring only
their own triangles.
"""
import math
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import clips  # noqa: E402
import glb  # noqa: E402
import shapes  # noqa: E402
import steps  # noqa: E402
from glb import ARRAY_BUFFER, ELEMENT_ARRAY_BUFFER, UBYTE, USHORT  # noqa: E402
from roles import roles  # noqa: E402
from skeleton import JOINTS, INDEX, rest_positions  # noqa: E402


# A coarser version may be drawn while its facets lie within this many pixels of the smooth
# surface (the finest version's lie within it too), about what a pixel's edge shows.
GAP_PIXELS = 1.0
# The sizes on screen (the model's extent in pixels) the coarser versions are made for.
DETAIL_PIXELS = (120, 60, 30)


def _attributes(g, verts, scale):
    pos, nrm, jnt, wts = [], [], [], []
    for p, n, joints, weights in verts:
        pos += [c * scale for c in p]
        nrm += list(n)
        jnt += joints
        wts += weights
    return {
        "POSITION": g.accessor(pos, "VEC3", target=ARRAY_BUFFER, bounds=True),
        "NORMAL": g.accessor(nrm, "VEC3", target=ARRAY_BUFFER),
        "JOINTS_0": g.accessor(jnt, "VEC4", UBYTE, target=ARRAY_BUFFER),
        "WEIGHTS_0": g.accessor(wts, "VEC4", target=ARRAY_BUFFER),
    }


def _indices(g, indices):
    return g.accessor(indices, "SCALAR", USHORT, target=ELEMENT_ARRAY_BUFFER)


def _extent(parts):
    """The figure's largest extent along an axis, in its own units."""
    lo, hi = [1e9] * 3, [-1e9] * 3
    for verts in parts:
        for p, _n, _j, _w in verts:
            lo = [min(a, b) for a, b in zip(lo, p)]
            hi = [max(a, b) for a, b in zip(hi, p)]
    return max(b - a for a, b in zip(lo, hi))


def _same_vertices(coarse, finest):
    """For each coarse vertex, the finest version's vertex at the same place facing the same way."""
    def key(v):
        p, n, _j, _w = v
        return tuple(round(c, 5) for c in p) + tuple(round(c, 3) for c in n)
    where = {}
    for i, v in enumerate(finest):
        where.setdefault(key(v), i)
    out = []
    for v in coarse:
        if key(v) not in where:
            raise SystemExit("modelgen: a coarser vertex at %s is none of the finest's" % (v[0],))
        out.append(where[key(v)])
    return out


def build(make, colours, clip_set, scale):
    g = glb.Gltf()
    positions = rest_positions(scale)
    children = {name: [] for name, _, _ in JOINTS}
    for i, (name, parent, _) in enumerate(JOINTS):
        if parent:
            children[parent].append(i)
    for i, (name, parent, off) in enumerate(JOINTS):
        node = {"name": name, "translation": [glb._f(c * scale) for c in off]}
        if children[name]:
            node["children"] = children[name]
        g.node(**node)

    ibm = []
    for p in positions:
        ibm += [1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, -p[0], -p[1], -p[2], 1]
    g.doc["skins"].append({"name": "Skeleton", "joints": list(range(len(JOINTS))), "skeleton": 0,
                           "inverseBindMatrices": g.accessor(ibm, "MAT4")})

    mesh = make()
    primitives, own = [], {}
    for material, (verts, indices) in mesh.parts.items():
        attributes = _attributes(g, verts, scale)
        own[material] = (attributes, verts)
        primitives.append({"attributes": attributes,
                           "material": g.material(material, *_colour(colours[material])),
                           "indices": _indices(g, indices)})
    extent = _extent(verts for verts, _ in mesh.parts.values())
    previous = [indices for _verts, indices in mesh.parts.values()]
    level, finer_pixels = 0, None
    for size in DETAIL_PIXELS:
        with shapes.at_detail(GAP_PIXELS * extent / size) as detail:
            coarse = make()
        pixels = math.floor(GAP_PIXELS * extent / detail.gap * 10) / 10
        if [indices for _verts, indices in coarse.parts.values()] == previous or (
                finer_pixels is not None and pixels >= finer_pixels):
            continue  # no coarser than the one before
        previous = [indices for _verts, indices in coarse.parts.values()]
        level, finer_pixels = level + 1, pixels
        for material, (verts, indices) in coarse.parts.items():
            attributes, finest = own[material]
            same = _same_vertices(verts, finest)
            tris = [[same[i] for i in indices[t:t + 3]] for t in range(0, len(indices), 3)]
            kept = [i for tri in tris if len(set(tri)) == 3 for i in tri]  # a tip's collapse
            material_index = primitives[list(own).index(material)]["material"]
            primitives.append({"attributes": attributes, "material": material_index,
                               "indices": _indices(g, kept),
                               "extras": {"detail": level, "pixels": pixels}})
    g.doc["meshes"].append({"name": "Body", "primitives": primitives})
    body = g.node(name="Body", mesh=0, skin=0)
    g.doc["scenes"][0]["nodes"] = [0, body]

    table = clips.PEOPLE if clip_set == "people" else clips.GHOST
    for name, (fn, length, _loop) in table.items():
        times, poses = clips.sample(fn, length)
        channels, samplers = [], []
        time_acc = g.accessor(times, "SCALAR", bounds=True)
        keys = sorted({k for pose in poses for k in pose}, key=_key_order)
        for key in keys:
            joint, path, values = _track(key, poses, scale)
            if values is None:
                continue
            width = 4 if path == "rotation" else 3
            samplers.append({"input": time_acc, "interpolation": "LINEAR",
                             "output": g.accessor(values, "VEC4" if width == 4 else "VEC3")})
            channels.append({"sampler": len(samplers) - 1,
                             "target": {"node": INDEX[joint], "path": path}})
        anim = {"name": name, "channels": channels, "samplers": samplers}
        if name in clips.STEPPING:
            anim["extras"] = {"events": _steps(name)}
        g.doc["animations"].append(anim)
    return g


def _colour(entry):
    """Gltf.material's colour, unlit and emissive for an entry: a colour, or a colour and the
    light it gives off."""
    return (entry[0], False, entry[1]) if len(entry) == 2 else (entry, False, None)


_STEPS = {}


def _steps(name):
    # The same clip in every model: found once.
    if name not in _STEPS:
        fn, length, _loop = clips.PEOPLE[name]
        _STEPS[name] = steps.step_events(fn, length)
    return _STEPS[name]


def _key_order(key):
    joint = key.split(".t")[0].split(".s")[0] if key.endswith((".t", ".s")) else key
    return (INDEX[joint], key)


def _track(key, poses, scale):
    """(joint, glTF path, flat values) of one animated key; values None when it stays at rest."""
    if key.endswith(".t"):
        joint = key[:-2]
        rest = [c * scale for c in JOINTS[INDEX[joint]][2]]
        values = []
        for pose in poses:
            off = pose.get(key, (0.0, 0.0, 0.0))
            values += [rest[i] + off[i] * scale for i in range(3)]
        moving = any(abs(pose.get(key, (0, 0, 0))[i]) > 1e-6 for pose in poses for i in range(3))
        return joint, "translation", values if moving else None
    if key.endswith(".s"):
        joint = key[:-2]
        values = []
        for pose in poses:
            values += list(pose.get(key, (1.0, 1.0, 1.0)))
        moving = any(abs(v - 1) > 1e-6 for v in values)
        return joint, "scale", values if moving else None
    values = []
    for pose in poses:
        values += list(pose.get(key, (0.0, 0.0, 0.0, 1.0)))
    moving = any(abs(values[i]) > 1e-6 for i in range(len(values)) if i % 4 != 3)
    return key, "rotation", values if moving else None


def main():
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(
        os.path.dirname(os.path.abspath(__file__)), "..", "..", "data", "models")
    os.makedirs(out, exist_ok=True)
    for name, make, colours, clip_set, scale in roles():
        build(make, colours, clip_set, scale).write(os.path.join(out, name + ".glb"))


main()
