#!/usr/bin/env python3
"""Writes the stress level used by bench/game: 500 possessable people (animated models), 50 patrolling agents,
200 ambient props and the ghost, from the game's registered types. Run it again after changing
the numbers or the layout; the benchmark reads the JSON it writes."""
import json
import os

HERE = os.path.dirname(os.path.abspath(__file__))
PEOPLE, AGENTS, PROPS = 500, 50, 200


def MODEL(look):
    # Each person wears a shipped model and plays the shipped controller's clips.
    return {"name": "Model", "components": [
        {"type": "SkinnedMeshRenderer", "model": f"@models/{look}.glb"}]}


def agent(i):
    # Patrols run east-west in rows south of the ghost's circle, far enough not to catch it.
    x, z = -45 + (i % 10) * 10, -25 - (i // 10) * 8
    aid = f"agent{i}"
    return [
        {"name": f"Agent {i}", "position": [x, 0, z], "components": [
            {"type": "SphereCollider", "isTrigger": True, "radius": 1, "center": [0, 1, 0]},
            {"type": "NavMeshAgent", "id": f"{aid}Nav", "speed": 3, "acceleration": 20,
             "angularSpeed": 360, "stoppingDistance": 0.2, "radius": 0.4},
            {"type": "Animator", "id": f"{aid}Anim", "controller": "@anim/Agent"},
            {"type": "AgentBehaviour", "navMeshAgent": f"{aid}Nav",
             "movementTargets": [f"{aid}East", f"{aid}West"], "agentAnimator": f"{aid}Anim",
             "exclamation": f"{aid}Mark"}],
         "children": [{"name": "Exclamation", "id": f"{aid}Mark", "active": False},
                      MODEL("Agent")]},
        {"name": f"Agent {i} East", "id": f"{aid}East", "position": [x + 4, 0, z]},
        {"name": f"Agent {i} West", "id": f"{aid}West", "position": [x - 4, 0, z]},
    ]


def prop(i):
    # Ambient props east and west of the crowd: half slide back and forth, half spin.
    side = -1 if i % 2 else 1
    x, z = side * (50 + (i // 2) % 10 * 2.5), -40 + (i // 20) * 9
    components = [{"type": "MeshRenderer", "shape": "Box", "materials": ["@materials/Prop"]}]
    if i % 4 < 2:
        components.append({"type": "PropMovementScript", "isMoving": True,
                           "targetPosition": [x, 0.5, z + 3], "speed": 1.5,
                           "isRotating": True, "targetRotation": [0, 90, 0],
                           "speedRotation": 1})
    else:
        components.append({"type": "RotatingScript", "yRotation": 1, "SpeedRotation": 2})
    return {"name": f"Prop {i}", "position": [x, 0.5, z], "components": components}


def level():
    children = [
        {"name": "Floor", "position": [0, -0.5, 0],
         "components": [{"type": "BoxCollider", "size": [160, 1, 160]}]},
        {"name": "ForceField", "tag": "ForceField", "position": [0, 0.25, 0],
         "components": [{"type": "ParticleSystemForceField", "gravity": 1}]},
        {"name": "Ghost", "id": "ghost", "tag": "Ghost", "components": [
            {"type": "CharacterController", "id": "mover", "radius": 0.4, "height": 1.8,
             "center": [0, 0.9, 0]},
            {"type": "SphereCollider", "radius": 1.5, "center": [0, 0.9, 0], "isTrigger": True},
            {"type": "DOTweener", "id": "tweener", "TweenDOers": [
                {"Name": "ScaleUp", "Target": "visual", "Tween": "@tweens/GhostScaleUp"},
                {"Name": "ScaleDown", "Target": "visual", "Tween": "@tweens/GhostScaleDown"}]},
            {"type": "GhostBehaviour", "id": "ghostLogic", "characterController": "mover",
             "camTarget": "camPoint", "bodyguard": "guard", "doorTransform": "doorPoint",
             "bodyguardAnimator": "guardAnimator", "ghostTweener": "tweener",
             "particleSystem": "effect", "ghostLayer": 3, "_target": "target"}],
         "children": [
            {"name": "Visual", "id": "visual", "components": [
                {"type": "MeshRenderer", "shape": "Sphere", "materials": ["@materials/Ghost"]}]},
            {"name": "Effect", "active": False,
             "components": [{"type": "ParticleSystem", "id": "effect"}]},
            {"name": "Target", "id": "target", "position": [0, 4, -6]},
            {"name": "CamPoint", "id": "camPoint", "position": [0, 1, 1]}]},
        {"name": "Speaker", "tag": "President", "position": [0, 0, 75], "components": [
            {"type": "CapsuleCollider", "radius": 0.4, "height": 1.8, "center": [0, 0.9, 0]},
            {"type": "Animator", "id": "speakerAnimator"},
            {"type": "PresidentBehaviour", "animator": "speakerAnimator", "hip": "speakerHip"}],
         "children": [{"name": "Speaker Hip", "id": "speakerHip", "active": False}]},
        {"name": "Door", "tag": "Door", "position": [0, 0, -75], "components": [
            {"type": "BoxCollider", "size": [4, 3, 1], "center": [0, 1.5, 0], "isTrigger": True}]},
        {"name": "Door Point", "id": "doorPoint", "position": [0, 0, -78]},
        {"name": "Bodyguard", "id": "guard", "position": [3, 0, -73],
         "components": [{"type": "Animator", "id": "guardAnimator"}]},
    ]
    # The crowd: a 25 x 20 grid north of the ghost's circle, 3 m apart.
    for i in range(PEOPLE):
        person = {"template": "@templates/bench/StressPerson", "name": f"Person {i}",
                  "position": [-36 + (i % 25) * 3, 0, 18 + (i // 25) * 3]}
        if i == PEOPLE - 1:
            person["overrides"] = {"person": {"isCorrectPerson": True}}
        children.append(person)
    for i in range(AGENTS):
        children.extend(agent(i))
    for i in range(PROPS):
        children.append(prop(i))
    return {"format": 1, "type": "Template", "root": {
        "name": "Stress Level",
        "components": [
            {"type": "LevelBehaviour", "ghostBehaviour": "ghostLogic",
             "skyboxMaterial": "@materials/Sky",
             "skyboxColors": {"skyboxColor1": [0.2, 0.3, 0.6, 1],
                              "skyboxColor2": [0.8, 0.6, 0.4, 1]},
             "outlineColors": {"backColor": [0, 0, 0, 1], "frontColor": [1, 1, 0, 1]}},
            {"type": "NavMeshSurface"}],
        "children": children}}


PERSON = {"format": 1, "type": "Template", "root": {
    "name": "Person", "tag": "Possesable", "components": [
        {"type": "CapsuleCollider", "id": "body", "radius": 0.4, "height": 1.8,
         "center": [0, 0.9, 0]},
        {"type": "Animator", "id": "anim", "controller": "@anim/Person"},
        {"type": "Outline", "id": "outline", "enabled": False},
        {"type": "PossesableBehaviour", "id": "person", "hip": "hip", "timerImage": "timer",
         "_animator": "anim", "_outlinables": ["outline"]}],
    "children": [
        MODEL("Civilian01"),
        {"name": "Hip", "id": "hip", "active": False},
        {"name": "Timer", "active": False,
         "components": [{"type": "RectTransform"}, {"type": "Image", "id": "timer"}]}]}}


def write(path, doc, indent=None):
    with open(os.path.join(HERE, path), "w") as f:
        json.dump(doc, f, indent=indent, separators=(",", ":") if indent is None else None)
        f.write("\n")


write("templates/bench/StressPerson.json", PERSON, indent=1)
write("templates/bench/Stress.json", level())
write("levels/Stress.json",
      {"format": 1, "type": "LevelContent", "levelTemplate": "@templates/bench/Stress"})
