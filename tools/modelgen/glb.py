"""A small writer of glTF 2.0 binary files (.glb): one buffer, skinned meshes, animations.

Everything is written in a fixed order with fixed float packing, so the same model gives the
same bytes on every run.
"""
import json
import struct

FLOAT, USHORT, UBYTE, UINT = 5126, 5123, 5121, 5125
ARRAY_BUFFER, ELEMENT_ARRAY_BUFFER = 34962, 34963


class Gltf:
    def __init__(self):
        self.doc = {
            "asset": {"version": "2.0", "generator": "ghost modelgen"},
            "scene": 0, "scenes": [{"nodes": []}], "nodes": [], "meshes": [],
            "materials": [], "skins": [], "animations": [], "accessors": [],
            "bufferViews": [], "buffers": [],
        }
        self.bin = bytearray()

    def _view(self, data, target=None):
        while len(self.bin) % 4:
            self.bin.append(0)
        view = {"buffer": 0, "byteOffset": len(self.bin), "byteLength": len(data)}
        if target:
            view["target"] = target
        self.bin += data
        self.doc["bufferViews"].append(view)
        return len(self.doc["bufferViews"]) - 1

    def accessor(self, values, kind, component=FLOAT, target=None, bounds=False):
        """values: flat list; kind: SCALAR, VEC2, VEC3, VEC4, MAT4."""
        width = {"SCALAR": 1, "VEC2": 2, "VEC3": 3, "VEC4": 4, "MAT4": 16}[kind]
        fmt = {FLOAT: "f", USHORT: "H", UBYTE: "B", UINT: "I"}[component]
        data = struct.pack("<%d%s" % (len(values), fmt), *values)
        acc = {"bufferView": self._view(data, target), "componentType": component,
               "count": len(values) // width, "type": kind}
        if bounds:
            cols = [values[i::width] for i in range(width)]
            acc["min"] = [_f(min(c)) for c in cols]
            acc["max"] = [_f(max(c)) for c in cols]
        self.doc["accessors"].append(acc)
        return len(self.doc["accessors"]) - 1

    def node(self, **fields):
        self.doc["nodes"].append(fields)
        return len(self.doc["nodes"]) - 1

    def material(self, name, rgba, unlit=False, emissive=None):
        m = {"name": name, "pbrMetallicRoughness": {"baseColorFactor": [_f(c) for c in rgba],
                                                     "metallicFactor": 0.0,
                                                     "roughnessFactor": 0.9}}
        if emissive:
            m["emissiveFactor"] = [_f(c) for c in emissive]
        if rgba[3] < 1:
            m["alphaMode"] = "BLEND"
        if unlit:
            m["extensions"] = {"KHR_materials_unlit": {}}
            self.doc.setdefault("extensionsUsed", [])
            if "KHR_materials_unlit" not in self.doc["extensionsUsed"]:
                self.doc["extensionsUsed"].append("KHR_materials_unlit")
        self.doc["materials"].append(m)
        return len(self.doc["materials"]) - 1

    def write(self, path):
        self.doc["buffers"] = [{"byteLength": len(self.bin)}]
        doc = {k: v for k, v in self.doc.items() if v != []}
        js = json.dumps(doc, separators=(",", ":"), sort_keys=False).encode()
        js += b" " * ((4 - len(js) % 4) % 4)
        binary = bytes(self.bin) + b"\0" * ((4 - len(self.bin) % 4) % 4)
        total = 12 + 8 + len(js) + 8 + len(binary)
        with open(path, "wb") as f:
            f.write(struct.pack("<III", 0x46546C67, 2, total))
            f.write(struct.pack("<II", len(js), 0x4E4F534A) + js)
            f.write(struct.pack("<II", len(binary), 0x004E4942) + binary)


def _f(x):
    # Round through 32-bit floats so the JSON text matches the binary data.
    return float(struct.unpack("<f", struct.pack("<f", x))[0])
