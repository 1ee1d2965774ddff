"""The characters in the level data: each role's model object and the animator controllers that
bind the game's animation parameters (their exact names) to the clips of tools/modelgen."""
from fmt import write

CIVILIAN_LOOKS = ["Civilian01", "Civilian02", "Civilian03", "Civilian04"]

# Seconds into a clip where something happens; kept in step with tools/modelgen/clips.py.
PUNCH_LANDS, PUNCH_LENGTH = 0.25, 0.6
HIT_LANDS, HIT_LENGTH = 0.4, 0.9


def model(name, look, object_id=None, joints=None):
    """The object that carries a role's skinned model; its joints are made below it. `joints`
    declares some of them (a path of joint names) to carry components, and optionally an id."""
    obj = {"name": name, "components": [
        {"type": "SkinnedMeshRenderer", "model": f"@models/{look}.glb"}]}
    if object_id:
        obj["id"] = object_id
    if joints:
        obj["children"] = [_joint_chain(j[0].split("/"), *j[1:]) for j in joints]
    return obj


def _joint_chain(names, components, joint_id=None):
    node = {"name": names[-1], "components": components}
    if joint_id:
        node["id"] = joint_id
    for n in reversed(names[:-1]):
        node = {"name": n, "children": [node]}
    return node


def state(name, clip, length, loop=False, **extra):
    s = {"name": name, "clip": clip, "length": length}
    if loop:
        s["loop"] = True
    s.update(extra)
    return s


def on(frm, to, *conditions, duration=0.2, exit_time=None):
    t = {"from": frm, "to": to, "duration": duration}
    if conditions:
        t["conditions"] = [dict(zip(("parameter", "mode", "threshold"), c)) for c in conditions]
    if exit_time is not None:
        t["hasExitTime"] = True
        t["exitTime"] = exit_time
    return t


def controller(parameters, default, states, transitions):
    return {"format": 1, "type": "AnimatorController",
            "parameters": [{"name": n, "type": t} for n, t in parameters],
            "defaultState": default, "states": states, "transitions": transitions}


def person_controller():
    # Idle blends into the possession shiver as "PossesBlend" rises; after the glide "Walk"
    # starts the ridden body, whose walk blend is "Blend".
    return controller(
        [("Walk", "Trigger"), ("Blend", "Float"), ("PossesBlend", "Float"),
         ("_Posses_Blend", "Float"), ("GetHit", "Trigger"), ("Hit", "Trigger"),
         ("ActionNo", "Int")],
        "Idle",
        [state("Idle", "Idle", 4.0, True, blendClip="Possessed", blendParameter="PossesBlend",
               behaviours=[{"type": "TransitionStateBehaviour", "actionCount": 3,
                            "shouldChangeWithDelay": True}]),
         state("Chat", "Talk", 3.0, blendClip="Possessed", blendParameter="PossesBlend"),
         state("Ridden", "RiddenIdle", 2.0, True, blendClip="RiddenWalk", blendParameter="Blend"),
         state("GetHit", "GetHit", 0.8),
         state("Punch", "Hit", HIT_LENGTH, events=[{"time": round(HIT_LANDS / HIT_LENGTH, 4),
                                                    "name": "PunchLands"}])],
        [on("Any", "Ridden", ("Walk", "If"), duration=0.25),
         on("Any", "GetHit", ("GetHit", "If"), duration=0.1),
         on("Any", "Punch", ("Hit", "If"), duration=0.1),
         on("Idle", "Chat", ("ActionNo", "Equals", 2), exit_time=1.0, duration=0.4),
         on("Chat", "Idle", exit_time=1.0, duration=0.4),
         on("GetHit", "Ridden", exit_time=1.0, duration=0.2),
         on("Punch", "Ridden", exit_time=1.0, duration=0.2)])


def agent_controller():
    return controller(
        [("Blend", "Float"), ("Charge", "Trigger")], "Patrol",
        [state("Patrol", "Idle", 4.0, True, blendClip="Walk", blendParameter="Blend"),
         state("Charge", "Charge", 0.5, True)],
        [on("Any", "Charge", ("Charge", "If"), duration=0.15)])


def speaker_controller():
    return controller([], "Talk", [state("Talk", "Talk", 3.0, True)], [])


def bouncer_controller():
    # "Hit" lands on the punch's frame and reaches the bouncer's behaviour on the same object.
    return controller(
        [("Punch", "Trigger")], "Watch",
        [state("Watch", "Watch", 3.0, True),
         state("Punch", "Punch", PUNCH_LENGTH,
               events=[{"time": round(PUNCH_LANDS / PUNCH_LENGTH, 4), "name": "Hit"}])],
        [on("Watch", "Punch", ("Punch", "If"), duration=0.08),
         on("Punch", "Watch", exit_time=1.0, duration=0.25)])


def door_guard_controller():
    return controller(
        [("Buyrun", "Trigger"), ("Hit", "Trigger"), ("HitIndex", "Int")], "Stand",
        [state("Stand", "Idle", 4.0, True), state("LetThrough", "Welcome", 1.0),
         state("Refuse", "Hit", HIT_LENGTH), state("Shove", "Shove", 0.8)],
        [on("Stand", "LetThrough", ("Buyrun", "If")),
         on("Stand", "Refuse", ("Hit", "If"), ("HitIndex", "Equals", 0), duration=0.1),
         on("Stand", "Shove", ("Hit", "If"), ("HitIndex", "Equals", 1), duration=0.1),
         on("Refuse", "Stand", exit_time=1.0, duration=0.3),
         on("Shove", "Stand", exit_time=1.0, duration=0.3)])


def ghost_glow(follow):
    """A soft pale glow on the floor under the floating ghost, brightest in the middle: it marks
    the ghost on dark floors as its shadow does on light ones. Discs that stay under `follow`."""
    return [{"name": f"Glow {i + 1}", "position": [0, 0.015 + 0.001 * i, 0],
             "scale": [size, 0.005, size], "components": [
                 {"type": "MeshRenderer", "shape": "Cylinder", "decal": True,
                  "materials": ["@materials/GhostGlow"]},
                 {"type": "BlobShadow", "follow": follow, "offset": [0, 0.015 + 0.001 * i, 0]}]}
            for i, size in enumerate((1.7, 1.3, 0.95))]


GHOST_SQUASH = [{"target": "ghostAnimator", "method": "SetTrigger", "arg": "Squash"}]


def ghost_controller():
    return controller(
        [("Squash", "Trigger")], "Float",
        [state("Float", "Float", 2.0, True), state("Squash", "Squash", 0.5)],
        [on("Any", "Squash", ("Squash", "If"), duration=0.05),
         on("Squash", "Float", exit_time=1.0, duration=0.2)])


def generate(ROOT):
    write(ROOT, "anim/Person.json", person_controller())
    write(ROOT, "anim/Agent.json", agent_controller())
    write(ROOT, "anim/Speaker.json", speaker_controller())
    write(ROOT, "anim/Bouncer.json", bouncer_controller())
    write(ROOT, "anim/DoorGuard.json", door_guard_controller())
    write(ROOT, "anim/Ghost.json", ghost_controller())
    write(ROOT, "scenes/Lineup.json", lineup_scene())


# The lineup: every role side by side in its own clip, for pictures of the looks
# (ghostgame --headless --scene Lineup --screenshot FILE --at SECONDS).
LINEUP = [
    ("Civilian01", "Person", 0), ("Civilian02", "Person", 0), ("Civilian03", "Person", 0),
    ("Civilian04", "Person", 0), ("CorrectPerson", "Person", 0),
    ("Speaker", "Speaker", 1), ("Agent", "Agent", 1), ("DoorGuard", "DoorGuard", 1),
    ("Bouncer", "Bouncer", 1), ("Ghost", "Ghost", 1),
]


def lineup_scene():
    objects = [
        {"name": "Sun", "rotation": [50, -30, 0], "components": [{"type": "Light",
                                                                   "intensity": 1.1}]},
        {"name": "Sky", "components": [{"type": "MeshRenderer", "shape": "Box",
                                        "materials": ["@materials/Sky"]}]},
        {"name": "Camera", "position": [0.3, 3.6, -9.5], "rotation": [15, 0, 0], "components": [
            {"type": "VirtualCamera", "priority": 10, "fieldOfView": 52,
             "horizontalFieldOfView": True, "widestAspect": 0.5625}]},
        {"name": "Floor", "position": [0, -0.05, 2], "scale": [14, 0.1, 10], "components": [
            {"type": "MeshRenderer", "shape": "Box", "materials": ["@materials/Floor"]}]}]
    rows = {0: [], 1: []}
    for look, ctrl, row in LINEUP:
        rows[row].append((look, ctrl))
    for row, members in rows.items():
        for i, (look, ctrl) in enumerate(members):
            x = (i - (len(members) - 1) / 2) * 1.1 + row * 0.55
            z = row * 2.2
            if look == "Ghost":  # floating at the end of its row, clear of the one before it
                x, y = x + 0.2, 0.3
            else:
                y = 0
            objects.append({"name": look, "position": [round(x, 3), y, z],
                            "rotation": [0, 180, 0], "components": [
                {"type": "Animator", "controller": f"@anim/{ctrl}"}],
                "children": [model("Model", look)]})
    return {"format": 1, "type": "Scene", "objects": objects}
