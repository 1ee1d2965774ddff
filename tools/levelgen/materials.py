"""Shared materials."""
from fmt import write
mats = {
    "Sky": ("Sky", {"_Color1": [0.25, 0.45, 0.85, 1], "_Color2": [0.95, 0.75, 0.55, 1]},
            {"_FogStart": 35, "_FogEnd": 110}),
    "Shadow": ("Unlit", {"_Color": [0, 0, 0, 0.3]}),
    "GhostGlow": ("Unlit", {"_Color": [0.7, 0.88, 1, 0.16], "_EmissionColor": [0.2, 0.25, 0.3, 1]}),
    "Floor": ("Lit", {"_Color": [0.55, 0.57, 0.6, 1]}),
    "Wall": ("Lit", {"_Color": [0.75, 0.72, 0.68, 1]}),
    "Ghost": ("Unlit", {"_Color": [0.75, 0.9, 1, 0.8]}),
    "Civilian": ("Lit", {"_Color": [0.85, 0.55, 0.3, 1]}),
    "Bodyguard": ("Lit", {"_Color": [0.1, 0.1, 0.14, 1]}),
    "Speaker": ("Lit", {"_Color": [0.8, 0.15, 0.15, 1]}),
    "Agent": ("Lit", {"_Color": [0.2, 0.3, 0.75, 1]}),
    "Door": ("Lit", {"_Color": [0.45, 0.3, 0.15, 1]}),
    "Prop": ("Lit", {"_Color": [0.3, 0.6, 0.35, 1]}),
}

def generate(ROOT):
    for name, (shader, colors, *floats) in mats.items():
        m = {"format": 1, "type": "Material", "shader": shader, "colors": colors}
        if floats:
            m["floats"] = floats[0]
        write(ROOT, f"materials/{name}.json", m)
