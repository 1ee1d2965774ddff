"""Sound wiring: which sound each moment of the game plays, written into the scene, level and
people files the other modules wrote. The sounds themselves come from tools/soundgen."""
import json
import os

from fmt import write
from levels import MAIN, MAIN_LEVELS, REPEAT, REPEAT_LEVELS

# The venues with a track of their own (tools/soundgen); a venue without one borrows a track.
VENUES = ["Office", "Gala", "Street", "Rooftop"]


def play(sound):
    return {"target": "@sounds/" + sound, "method": "Play"}


def read(root, path):
    with open(os.path.join(root, path)) as f:
        return json.load(f)


def venue_of(layout, index):
    named = getattr(layout, "venue", "").capitalize()
    return named if named in VENUES else VENUES[index % len(VENUES)]


def components(obj):
    yield from obj.get("components", [])
    for child in obj.get("children", []):
        yield from components(child)


def wire_level(root, name, layout, index, done):
    path = read(root, "levels/%s.json" % name)["levelTemplate"].lstrip("@") + ".json"
    if path in done:
        return
    done.add(path)
    doc = read(root, path)
    level = doc["root"]
    for c in components(level):
        if c.get("type") == "GhostBehaviour":
            c["onDoorPassed"] = [play("DoorThud")]
            c["onDoorRefused"] = [play("Punch")]
        elif c.get("type") == "PresidentBehaviour":
            c["onFall"] = [play("SpeakerFall")]
    level.setdefault("children", []).append(
        {"name": "Music", "components": [
            {"type": "SoundSource", "sound": "@sounds/Music" + venue_of(layout, index),
             "playOnStart": True, "stopOnDisable": False}]})
    write(root, path, doc)


def wire_people(root):
    folder = os.path.join(root, "templates", "people")
    for file in sorted(os.listdir(folder)):
        path = "templates/people/" + file
        doc = read(root, path)
        # Played on the "Step" events of the ridden walk clip (tools/modelgen/steps.py).
        doc["root"]["components"].append({"type": "StepSounds", "sound": "@sounds/Footstep"})
        write(root, path, doc)


def sound_button():
    rect = {"type": "RectTransform", "anchorMin": [1, 1], "anchorMax": [1, 1],
            "anchoredPosition": [-30, -30], "sizeDelta": [230, 90], "pivot": [1, 1]}
    return {"name": "Sound Button", "components": [
        rect,
        {"type": "Image", "color": [0.05, 0.05, 0.12, 0.55]},
        {"type": "TouchSurface", "onPress": [{"target": "soundSetting", "method": "ToggleSound"},
                                            play("Click")]}],
        "children": [
            {"name": "Sound Button Text", "components": [
                {"type": "RectTransform", "anchorMin": [0, 0], "anchorMax": [1, 1],
                 "sizeDelta": [0, 0]},
                {"type": "Text", "id": "soundButtonText", "text": "SOUND ON", "fontSize": 34,
                 "color": [1, 1, 1, 0.9], "raycastTarget": False}]}]}


def listener(kind, event, delay, sounds):
    return {"type": kind + "GameEventListener", "_event": "@events/" + event, "_delay": delay,
            "Response": [play(s) for s in sounds]}


def wire_scene(root):
    path = "scenes/Game Scene.json"
    doc = read(root, path)
    objects = doc["objects"]
    for obj in objects:
        for c in obj.get("components", []):
            if c.get("type") == "HapticManager":
                # The possession's pulses and the hit on the speaker.
                c["pulseSounds"] = [{"type": "LightImpact", "sound": "@sounds/Whoosh", "minInterval": 1.5},
                                    {"type": "Warning", "sound": "@sounds/Punch"}]
        if obj.get("name") == "Canvas":
            safe = next(c for c in obj["children"] if c.get("name") == "Safe Area Buttons")
            safe["children"].append(sound_button())
    objects.append({"name": "Sound", "components": [
        {"type": "SoundManager", "id": "soundSetting", "label": "soundButtonText"},
        listener("CorrectPersonPossesed", "CorrectPersonPossesed", 0, ["Chime"]),
        listener("GhostBusted", "GhostBusted", 0, ["Alarm"]),
        listener("GhostBusted", "GhostBusted", 1.5, ["LoseSting"]),
        listener("LevelFailed", "LevelFailed", 1.5, ["LoseSting"]),
        listener("LevelCompleted", "LevelCompleted", 1.5, ["WinJingle"])]})
    write(root, path, doc)


def wire_buttons(root):
    """Every button of every scene clicks, and every scene with buttons keeps the sound setting
    (the game scene's own manager also shows it, below)."""
    for file in sorted(os.listdir(os.path.join(root, "scenes"))):
        path = "scenes/" + file
        doc = read(root, path)
        buttons = 0
        for obj in doc.get("objects", []):
            for c in components(obj):
                if c.get("type") == "Button":
                    c["onClick"] = [play("Click")] + c.get("onClick", [])
                    buttons += 1
        if buttons and file != "Game Scene.json":
            doc["objects"].append({"name": "Sound", "components": [{"type": "SoundManager"}]})
        write(root, path, doc)


def generate(root):
    done = set()
    for index, (name, layout) in enumerate(zip(MAIN + REPEAT, MAIN_LEVELS + REPEAT_LEVELS)):
        wire_level(root, name, layout, index, done)
    wire_people(root)
    wire_buttons(root)
    wire_scene(root)
