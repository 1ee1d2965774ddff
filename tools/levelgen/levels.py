"""The level templates and their level assets.

A level is written as a short layout (who stands where) and expanded here into a template with a
LevelBehaviour root. The ghost starts at the origin facing +Z unless the layout turns it. The
correct person wears the bodyguard's dark material; everyone else wears a civilian's.
"""
import math

from fmt import write
import characters
import cover
import places


def pos(x, z, y=0):
    return [x, y, z]


# The ride as the game scene sets it (game_scene.py): walking speed and a body's time.
RIDE_SPEED = 3.0   # metres a second, ridden or not
RIDE_TIME = 6.0    # seconds a civilian can be ridden
RIDE_SHARE = 0.75  # of one ride's walk a hop of a chain may ask for: turns, a late finger
TOUCH = 1.6        # a person is entered from this far (the ghost's reach and their body)
# What an agent looks at (AgentBehaviour): the top of the ghost's mover core (0.8 + 0.8 - 0.4 m
# up) and its middle's sides, 0.9 of its radius out. Something lower or narrower never hides it.
GHOST_TOP = 1.2
GHOST_SEEN_WIDTH = 2 * 0.9 * 0.4


class Level:
    def __init__(self, name, venue, outline, correct, goal, goal_at, ghost_yaw=0, people=(),
                 agents=(), bouncers=(), props=(), opening=None, furniture=6, chain=(),
                 sight=None, hall=None, hints=None, screens=()):
        self.name = name
        self.venue = venue          # a key of places.VENUES: palette, sky and props
        self.sky = places.VENUES[venue]["sky"]
        self.furniture = furniture  # how many props furnish the room
        self.outline = outline      # back and front colours
        self.correct = correct      # (x, z)
        self.goal = goal            # "door" or "speaker"
        self.goal_at = goal_at      # (x, z)
        self.ghost_yaw = ghost_yaw
        self.people = people        # civilians: (x, z)
        self.agents = agents        # each a list of patrol points (x, z)
        self.bouncers = bouncers    # (x, z)
        self.props = props          # (kind, x, z): "spin", "slide", "box"
        self.opening = opening      # whether the level shows an opening shot
        # Stepping stones: civilians (x, z) to hop through, in order, up to the correct person;
        # they stand among the people too.
        self.chain = tuple(chain)
        self.people = tuple(people) + self.chain
        self.sight = sight          # (range, angle) of every agent's view cone, or None
        self.hall = hall            # (x0, x1): the walls across, instead of around everyone
        # Texts shown below the ghost: {"firstPress", "firstPressDelay", "correctPerson"}.
        self.hints = hints
        # Cover: walls standing on the floor, each (x0, z0, x1, z1) along one axis, that hide
        # the ghost from the view cones; the way found behind them, once proved (cover.py).
        self.screens = tuple(screens)
        self.route = ()


def renderer(shape, material, scale=None):
    return {"type": "MeshRenderer", "shape": shape, "materials": ["@materials/" + material]}


def sun_offset(length):
    """How far, and which way, a shadow lies from what casts it: away from the sun."""
    dx, dz = places.sun_ground_direction()
    return (round(length * dx, 3), round(length * dz, 3))


def blob_shadow(size, follow=None, height=0.02, offset=None):
    """A soft dark disc on the floor under a character, where the sun's shadow falls; with
    `follow` (an object's id) it stays under that object as it moves, turns and falls. A decal:
    the renderer draws every shadow disc of a frame in one call."""
    offset = offset or sun_offset(0.32)
    at = [offset[0], height, offset[1]]
    obj = {"name": "Shadow", "position": at, "scale": [size, 0.005, size],
           "components": [{"type": "MeshRenderer", "shape": "Cylinder", "decal": True,
                           "materials": ["@materials/Shadow"]}]}
    if follow:
        obj["components"].append({"type": "BlobShadow", "follow": follow, "offset": at})
    return obj


def ghost(yaw):
    return {"name": "Ghost", "id": "ghost", "tag": "Ghost", "position": [0, 0, 0],
            "rotation": [0, yaw, 0], "components": [
        {"type": "CharacterController", "id": "mover", "radius": 0.4, "height": 1.6,
         "center": [0, 0.8, 0]},
        {"type": "SphereCollider", "id": "reach", "radius": 1.2, "center": [0, 0.9, 0],
         "isTrigger": True},
        {"type": "DOTweener", "id": "ghostTweener", "TweenDOers": [
            # The sheet squashes and stretches as it leaves a body and as it goes into one.
            {"Name": "ScaleUp", "Target": "ghostVisual", "Tween": "@tweens/GhostScaleUp",
             "OnStart": characters.GHOST_SQUASH},
            {"Name": "ScaleDown", "Target": "ghostVisual", "Tween": "@tweens/GhostScaleDown",
             "OnStart": characters.GHOST_SQUASH}]},
        {"type": "GhostBehaviour", "id": "ghostLogic", "characterController": "mover",
         "camTarget": "ghostCamPoint", "bodyguard": "doorGuard", "doorTransform": "doorPoint",
         "bodyguardAnimator": "doorGuardAnimator", "ghostTweener": "ghostTweener",
         "particleSystem": "ghostParticles", "ghostLayer": 3, "_target": "ghostTarget"}],
     "children": [
        {"name": "Ghost Visual", "id": "ghostVisual", "children": [
            characters.model("Ghost Body", "Ghost"), blob_shadow(0.7, follow="ghost")]
            + characters.ghost_glow("ghost"),
         "components": [{"type": "Animator", "id": "ghostAnimator",
                         "controller": "@anim/Ghost"}]},
        {"name": "Ghost Particles", "id": "ghostParticles", "active": False,
         "components": [{"type": "ParticleSystem"}]},
        {"name": "Ghost Target", "id": "ghostTarget", "position": [0, 8, -5]},
        {"name": "Ghost Cam Point", "id": "ghostCamPoint", "position": [0, 0, 6]}]}


def person_template(name, look, correct):
    body = {"type": "PossesableBehaviour", "id": "person", "hip": "hip", "timerImage": "timer",
            "_outlinables": ["outline"]}
    if correct:
        body["isCorrectPerson"] = True
    return {"format": 1, "type": "Template", "root": {
        "name": name, "tag": "Possesable", "components": [
            {"type": "CapsuleCollider", "id": "body", "radius": 0.4, "height": 1.8,
             "center": [0, 0.9, 0]},
            {"type": "Animator", "id": "anim", "controller": "@anim/Person"},
            {"type": "Outline", "id": "outline", "enabled": False},
            {"type": "SetOutlinable"},
            body],
        "children": [
            characters.model("Body", look, "bodyVisual", joints=[("Hips", [], "hipsJoint")]),
            {"name": "Hip", "id": "hip", "active": False, "components": [
                {"type": "Ragdoll", "skeleton": "bodyVisual", "body": "bodyVisual"}]},
            blob_shadow(0.9, follow="hipsJoint"),
            # Above the person in the 3D view: the ride's time as a filling ring.
            {"name": "Timer Canvas", "position": [0, 2.3, 0], "components": [
                {"type": "Canvas", "referenceResolution": [100, 100], "worldSpace": True,
                 "worldHeight": 1}], "children": [
                {"name": "Timer", "active": False, "components": [
                    {"type": "RectTransform", "sizeDelta": [80, 80]},
                    {"type": "Image", "id": "timer", "color": [1, 1, 1, 1], "sprite": "Ring",
                     "raycastTarget": False}]}]}]}}


def door(venue, x, z):
    return [
        {"name": "Door", "tag": "Door", "position": pos(x, z), "components": [
            {"type": "BoxCollider", "size": [3, 3, 1], "center": [0, 1.5, 0], "isTrigger": True}]},
        {"name": "Door Point", "id": "doorPoint", "position": pos(x, z + 6)},
        {"name": "Door Guard", "id": "doorGuard", "position": pos(x + 2.5, z - 0.6),
         "rotation": [0, 180, 0], "components": [
            {"type": "Animator", "id": "doorGuardAnimator", "controller": "@anim/DoorGuard",
             "stateEvents": [{"state": "LetThrough", "callbacks": [
                 {"target": "doorHingeLeftTweener", "method": "PlayNamed", "arg": "Open"},
                 {"target": "doorHingeRightTweener", "method": "PlayNamed", "arg": "Open"}]}]}],
         "children": [characters.model("Door Guard Body", "DoorGuard", "doorGuardBody"),
                      blob_shadow(1.0, follow="doorGuard")]}
    ] + places.door_leaves(venue, x, z)


def speaker(venue, x, z, yaw):
    """The speaker at (x, z) turned `yaw` towards the way the bodyguard comes (a punch from the
    front throws him on his back), the lectern at his right and the camera that shows his fall."""
    return places.stage(venue, x, z) + places.lectern(venue, x, z, yaw) + [
        {"name": "Speaker", "tag": "President", "position": pos(x, z), "rotation": [0, yaw, 0],
         "components": [
            {"type": "CapsuleCollider", "radius": 0.4, "height": 1.8, "center": [0, 0.9, 0]},
            {"type": "Animator", "id": "speakerAnimator", "controller": "@anim/Speaker"},
            {"type": "PresidentBehaviour", "animator": "speakerAnimator", "hip": "speakerHip"}],
         "children": [characters.model("Speaker Body", "Speaker", "speakerBody",
                                       joints=[("Hips", [], "speakerHips")]),
                      {"name": "Speaker Hip", "id": "speakerHip", "active": False,
                       "components": [{"type": "Ragdoll", "skeleton": "speakerBody",
                                       "body": "speakerBody",
                                       "startVelocity": [0, 0, 0], "friction": 0.2}]},
                      blob_shadow(0.9, follow="speakerHips", height=0.05)]},
        speaker_camera(x, z, yaw)]


SPEAKER_CAMERA_AT = (-3.8, -0.3)  # from the speaker, in his axes: to his left, a little behind
PUNCH_DISTANCE = 1.6  # the ghost's reach and the speaker's radius: where the punch lands
BODY_RADIUS = 0.4  # the ghost's mover and a person's capsule
# The win's camera at the door stands this far (x, z) from the follow point, locked where the
# door was reached (game_scene.py's "Success Camera"); someone standing there fills its view.
SUCCESS_CAM_OFFSET = (3, -6)
SUCCESS_CAM_CLEAR = 3.5
DOOR_REACH = 1.5  # the door's trigger meets the ghost this far before the door


def speaker_camera(x, z, yaw):
    """A view across the stage from the speaker's left, away from the lectern, taken on the
    win: his fall runs across the screen."""
    ox, oz = places.turn(yaw, *SPEAKER_CAMERA_AT)
    return {"name": "Speaker Camera", "position": [round(x + ox, 3), 1.7, round(z + oz, 3)],
            "rotation": [12, round(yaw + 90, 2), 0], "components": [
                {"type": "VirtualCamera", "id": "speakerVCam", "priority": 0, "fieldOfView": 62,
                 "horizontalFieldOfView": True, "widestAspect": 0.5625},
                {"type": "LevelCompletedGameEventListener", "_event": "@events/LevelCompleted",
                 "_delay": 0, "Response": [
                     {"target": "speakerVCam", "method": "SetPriority", "arg": 20}]}]}


def speaker_yaw(lv):
    """The speaker faces the correct person's side of the room, within 40 degrees of facing
    down the room (-Z), so the stage behind him stays behind him."""
    dx, dz = lv.correct[0] - lv.goal_at[0], lv.correct[1] - lv.goal_at[1]
    off = math.degrees(math.atan2(-dx, -dz))  # 0: straight down the room
    return round(180 + max(-40.0, min(40.0, off)), 1)


def agent(i, points, sight=None):
    aid = f"agent{i}"
    logic = {"type": "AgentBehaviour", "id": aid + "Logic", "navMeshAgent": aid + "Nav",
             "movementTargets": [f"{aid}Point{k}" for k in range(len(points))],
             "agentAnimator": aid + "Animator", "detectionImage": aid + "Alarm",
             "exclamation": aid + "Exclamation"}
    if sight:
        logic["sightRange"], logic["sightAngle"] = sight
    obj = {"name": f"Agent {i}", "id": aid + "Root", "tag": "Agent", "position": pos(*points[0]),
           "components": [
        {"type": "SphereCollider", "isTrigger": True, "radius": 0.8, "center": [0, 1, 0]},
        # Halts as its patrol counts a point reached (within 1 m) and turns to standing:
        # walking on any further, it would glide there in the standing pose.
        {"type": "NavMeshAgent", "id": aid + "Nav", "speed": 1.6, "acceleration": 20,
         "angularSpeed": 360, "stoppingDistance": 0.95, "radius": 0.4},
        {"type": "Animator", "id": aid + "Animator", "controller": "@anim/Agent"},
        # On the walk's and the charge's steps; quieter the further from the view.
        {"type": "StepSounds", "sound": "@sounds/AgentFootstep"},
        # The alarm signs go as the failure panel comes, so they do not show through it.
        {"type": "GhostBustedGameEventListener", "_event": "@events/GhostBusted", "_delay": 1.5,
         "Response": [{"target": aid + "Exclamation", "method": "SetActive", "arg": False},
                      {"target": aid + "AlarmCanvas", "method": "SetActive", "arg": False}]},
        logic],
        "children": [
            characters.model("Agent Body", "Agent"),
            blob_shadow(1.0, follow=aid + "Root"),
            # Where the agent catches the ghost, marked on the floor; the game makes the mesh.
            {"name": "Catch Zone", "position": [0, 0.03, 0], "components": [
                {"type": "SkinnedMeshRenderer", "id": aid + "Zone", "enabled": False,
                 "materials": ["@materials/CatchZone"]},
                {"type": "CatchZone", "agent": aid + "Logic", "marking": aid + "Zone"}]},
            # The alarm pops up above the agent as a "!" in the 3D view.
            {"name": "Exclamation", "id": aid + "Exclamation", "active": False,
             "position": [0, 2.7, 0], "components": [
                {"type": "Canvas", "referenceResolution": [100, 100], "worldSpace": True,
                 "worldHeight": 1},
                {"type": "DOTweener", "TweenDOers": [
                    {"Name": "Pop", "Target": aid + "Exclamation", "Tween": "@tweens/AlarmPop",
                     "PlayOptions": "PlayOnEnabled"}]}], "children": [
                {"name": "Exclamation Disc", "components": [
                    {"type": "RectTransform", "sizeDelta": [70, 70]},
                    {"type": "Image", "color": [1, 0.85, 0.2, 1], "sprite": "Disc",
                     "raycastTarget": False}]},
                {"name": "Exclamation Mark", "components": [
                    {"type": "RectTransform", "sizeDelta": [70, 70]},
                    {"type": "Text", "text": "!", "fontSize": 60, "color": [0.75, 0.05, 0.05, 1],
                     "raycastTarget": False}]}]},
            {"name": "Alarm Canvas", "id": aid + "AlarmCanvas", "position": [0, 2.2, 0], "components": [
                {"type": "Canvas", "referenceResolution": [100, 100], "worldSpace": True,
                 "worldHeight": 1}], "children": [
                {"name": "Alarm", "components": [
                    {"type": "RectTransform", "sizeDelta": [30, 30]},
                    {"type": "Image", "id": aid + "Alarm", "color": [1, 0.2, 0.2, 0],
                     "sprite": "Disc", "raycastTarget": False}]}]}]}
    marks = [{"name": f"Agent {i} Point {k}", "id": f"{aid}Point{k}", "position": pos(*p)}
             for k, p in enumerate(points)]
    return [obj] + marks


BOUNCER_REACH = 2.0  # metres from the bouncer's centre at which it punches


def bouncer(i, x, z):
    bid = f"bouncer{i}"
    return {"name": f"Bouncer {i}", "id": bid + "Root", "position": pos(x, z), "components": [
        {"type": "BoxCollider", "size": [1, 2, 1], "center": [0, 1, 0]},
        {"type": "BouncerBehaviour", "id": bid},
        # The punch state raises "Hit" on its frame; the behaviour beside the animator takes it.
        {"type": "Animator", "id": bid + "Animator", "controller": "@anim/Bouncer"}],
        "children": [
            # A stiff neck: the head turns, the neck never nods with the breathing chest.
            characters.model("Bouncer Body", "Bouncer", joints=[
                ("Hips/Spine/Chest/Neck", [{"type": "BoneLocker"}])]),
            blob_shadow(1.2, follow=bid + "Root"),
            # The punch only comes when the ghost steps within reach.
            {"name": "Bouncer Reach", "components": [
                {"type": "SphereCollider", "radius": BOUNCER_REACH, "center": [0, 1, 0],
                 "isTrigger": True},
                {"type": "TriggerRelay", "tag": "Ghost", "onEnter": [
                    {"target": bid + "Animator", "method": "SetTrigger", "arg": "Punch"}]}]}]}


def prop(i, kind, x, z, venue):
    """A prop of a level's layout; the moving ones carry a disc that follows them (a still
    crate's shadow lies with the furniture's)."""
    name = f"Prop {i}"
    if kind in ("spin", "slide"):
        pid = f"prop{i}"
        if kind == "spin":
            body = {"name": name, "id": pid, "position": pos(x, z, 1), "components": [
                renderer("Box", "Prop"),
                {"type": "RotatingScript", "yRotation": 1, "SpeedRotation": 2}]}
        else:
            body = {"name": name, "id": pid, "position": pos(x, z, 0.5), "components": [
                renderer("Sphere", "Prop"),
                {"type": "PropMovementScript", "isMoving": True, "targetPosition": pos(x, z, 2.5),
                 "speed": 1, "isRotating": True, "targetRotation": [0, 90, 0],
                 "speedRotation": 1}]}
        shadow = blob_shadow(1.3, follow=pid, offset=sun_offset(0.2))
        shadow["name"] = name + " Shadow"
        return [body, shadow]
    return [places.crate(venue, name, x, z)]


def ways(lv):
    """The straight ways through the level that props keep clear of."""
    segs = [((0, 0), lv.correct), (lv.correct, lv.goal_at)]
    for points in lv.agents:
        segs += [(points[k], points[(k + 1) % len(points)]) for k in range(len(points))]
    spots = [(0, 0), lv.correct, lv.goal_at] + list(lv.people) + list(lv.bouncers) + \
        [(x, z) for _, x, z in lv.props]
    for p in lv.people:
        segs.append(((0, 0), p))
    stones = list(lv.chain) + [lv.correct]
    segs += list(zip(stones, stones[1:]))
    segs += list(zip(lv.route, lv.route[1:]))  # the hidden way behind the screens
    if lv.goal == "speaker":
        # The win's side view of the stage.
        gx, gz = lv.goal_at
        cx, cz = places.turn(speaker_yaw(lv), *SPEAKER_CAMERA_AT)
        segs.append(((gx, gz), (gx + cx, gz + cz)))
    return segs, spots


def extent(lv):
    """The floor rectangle (x0, z0, x1, z1) that holds everything with room to walk round."""
    xs = [0, lv.correct[0], lv.goal_at[0]] + [p[0] for p in lv.people]
    zs = [0, lv.correct[1], lv.goal_at[1]] + [p[1] for p in lv.people]
    for a in lv.agents:
        xs += [p[0] for p in a]
        zs += [p[1] for p in a]
    for x, z in lv.bouncers:
        xs.append(x)
        zs.append(z)
    x0, x1 = lv.hall if lv.hall else (min(xs) - 8, max(xs) + 8)
    z0, z1 = min(zs) - 8, max(zs) + 8
    if lv.goal == "door":
        z1 = max(z1, lv.goal_at[1] + 24)  # the hall behind the door, for the walk out
    else:
        z1 = max(z1, lv.goal_at[1] + 5)
    return x0, z0, x1, z1


def check_layout(lv):
    """Refuses a layout the game could not be won on or whose agents could not walk: everything
    inside the walls and clear of solid props, the correct person and the civilians on the
    start's side of the door's partition, every agent's beat on one side of it."""
    x0, z0, x1, z1 = extent(lv)
    segs, spots = ways(lv)
    solids = [(x, z, 1.2) for kind, x, z in lv.props if kind == "box"] + \
        [(x, z, 0.9) for x, z in lv.bouncers]

    def fail(what):
        raise SystemExit(f"levelgen: {lv.name}: {what}")

    def inside(p, what):
        if not (x0 + 0.6 <= p[0] <= x1 - 0.6 and z0 + 0.6 <= p[1] <= z1 - 0.6):
            fail(f"{what} at {p} is outside the walls")
        for sx, sz, r in solids:
            if math.hypot(p[0] - sx, p[1] - sz) < r + 0.4:
                fail(f"{what} at {p} stands in a solid prop at {(sx, sz)}")

    inside(lv.correct, "the correct person")
    for p in lv.people:
        inside(p, "a civilian")
    for i, points in enumerate(lv.agents):
        for p in points:
            inside(p, f"agent {i + 1}'s patrol point")  # on the floor, so on the mesh
    if lv.goal == "door":
        wall_z = lv.goal_at[1]
        for p in [lv.correct] + list(lv.people):
            if p[1] > wall_z - 1:
                fail(f"{p} is behind the door's partition: the way there is shut")
        for i, points in enumerate(lv.agents):
            sides = {p[1] > wall_z for p in points}
            if len(sides) > 1 or any(abs(p[1] - wall_z) < 1 for p in points):
                fail(f"agent {i + 1}'s beat crosses the door's partition")
        cam = (lv.goal_at[0] + SUCCESS_CAM_OFFSET[0],
               wall_z - DOOR_REACH + SUCCESS_CAM_OFFSET[1])
        for p in lv.people:
            if math.dist(p, cam) < SUCCESS_CAM_CLEAR:
                fail(f"a civilian at {p} stands where the win's camera looks from, {cam}")
    elif lv.correct[1] > lv.goal_at[1] + 2:
        fail("the correct person stands behind the stage")
    else:
        # The lectern can hold no one off out of reach: pressed against it, the punch lands.
        w, _, d = places.LECTERN_SIZE
        far = math.hypot(abs(places.LECTERN_AT[0]) + w / 2 + BODY_RADIUS,
                         abs(places.LECTERN_AT[1]) + d / 2 + BODY_RADIUS)
        if far >= PUNCH_DISTANCE:
            fail(f"a body at the lectern's far side is {far:.2f} m from the speaker, out of reach")
        # The straight way to the speaker passes the lectern until the punch lands.
        gx, gz = lv.goal_at
        lx, lz = places.turn(speaker_yaw(lv), *places.LECTERN_AT)
        lectern = (gx + lx, gz + lz)
        dx, dz = gx - lv.correct[0], gz - lv.correct[1]
        n = math.hypot(dx, dz)
        punch = (gx - dx / n * PUNCH_DISTANCE, gz - dz / n * PUNCH_DISTANCE)
        if places.seg_dist(lectern, lv.correct, punch) < 0.9:
            fail(f"the lectern at {lectern} stands in the way to the speaker")
    everyone = [lv.correct] + list(lv.people)
    for i, a in enumerate(everyone):
        for b in everyone[i + 1:]:
            if math.dist(a, b) < 2:
                fail(f"the people at {a} and {b} stand in each other")
    if lv.chain:
        check_chain(lv, fail)
    if lv.screens:
        check_screens(lv, fail)


def distance_to_segment(p, a, b):
    ax, az = b[0] - a[0], b[1] - a[1]
    length2 = ax * ax + az * az
    t = 0 if length2 == 0 else max(0, min(1, ((p[0] - a[0]) * ax + (p[1] - a[1]) * az) / length2))
    return math.hypot(p[0] - a[0] - ax * t, p[1] - a[1] - az * t)


def check_chain(lv, fail):
    """Proves a chain of stepping stones winnable and needed: each hop is walked within a share
    of one ride (the ridden speed times a body's time), no single ride from the first stone
    reaches the correct person, the start and the way to the first stone stay outside every
    view cone's reach, each row of watchers spans the floor so the way round is watched too,
    and no hop passes within a bouncer's reach."""
    ride = RIDE_SPEED * RIDE_TIME
    stones = list(lv.chain) + [lv.correct]
    for k, (a, b) in enumerate(zip(stones, stones[1:])):
        walk = math.dist(a, b) - TOUCH
        if walk > RIDE_SHARE * ride:
            fail(f"hop {k + 1} of the chain ({a} to {b}) is a walk of {walk:.1f} m; one ride "
                 f"walks {ride:.0f} m and a hop may ask for {RIDE_SHARE * ride:.1f} m")
        for x, z in lv.bouncers:
            if distance_to_segment((x, z), a, b) < BOUNCER_REACH + 1.5:
                fail(f"hop {k + 1} of the chain passes the bouncer at {(x, z)}")
    if math.dist(stones[0], lv.correct) - TOUCH <= ride:
        fail(f"one ride from the first stone {stones[0]} reaches the correct person: no chain")
    if not lv.sight or not lv.agents:
        fail("a chain needs agents with view cones over the floor it crosses")
    reach = lv.sight[0]
    x0, _, x1, _ = extent(lv)
    for i, points in enumerate(lv.agents):
        beat = list(zip(points, points[1:] + points[:1]))
        for what, p in (("the start", (0, 0)), ("the first stone", stones[0])):
            if min(distance_to_segment(p, a, b) for a, b in beat) < reach + 1:
                fail(f"{what} at {p} is within sight of agent {i + 1}'s beat")
    # Each row of watchers (beats along x at one z) leaves no gap a cone cannot reach.
    rows = {}
    for points in lv.agents:
        if len({p[1] for p in points}) == 1:
            xs = [p[0] for p in points]
            rows.setdefault(points[0][1], []).append((min(xs), max(xs)))
    if not rows:
        fail("no row of watchers lies across the floor the chain crosses")
    for z, beats in rows.items():
        edge = x0
        for a, b in sorted(beats):
            if a - edge > (reach if edge == x0 else 2 * reach):
                fail(f"the watchers' row at z {z} leaves a way round between x {edge} and {a}")
            edge = max(edge, b)
        if x1 - edge > reach:
            fail(f"the watchers' row at z {z} leaves a way round by the wall at x {x1}")


def floor_of(lv, hiding=None):
    """The level's floor as the cover proof sees it: the screens and the door's partition as
    walls, solid props and bouncers as posts, the agents' cones at their widest. Only the
    screens listed in `hiding` (all by default) hide the ghost; the rest still stand."""
    x0, z0, x1, z1 = extent(lv)
    walls = [cover.wall_box(w, places.WALL_THICKNESS) for w in lv.screens]
    hides = [w for i, w in enumerate(walls) if hiding is None or i in hiding]
    if lv.goal == "door":
        gx, gz = lv.goal_at
        half = places.DOOR_WIDTH / 2
        walls += [cover.wall_box((x0, gz, gx - half, gz), places.WALL_THICKNESS),
                  cover.wall_box((gx + half, gz, x1, gz), places.WALL_THICKNESS)]
        z1 = gz
    solids = [(x, z, 1.1) for kind, x, z in lv.props if kind == "box"] + \
        [(x, z, 0.7) for x, z in lv.bouncers]
    sight = cover.Sight(lv.agents, lv.sight[0], lv.sight[1], hides + walls[len(lv.screens):])
    return cover.Floor((x0, z0, x1, z1), walls, solids, sight)


def check_screens(lv, fail):
    """Proves a level's cover enough and needed: from the start the ghost reaches the correct
    person in ghost form by a way no cone ever sees and no agent comes near, and with any one
    screen hiding nothing there is no such way, not even riding the people on the way. Keeps
    the way for the furniture to stay off."""
    if not lv.sight or not lv.agents:
        fail("screens need agents with view cones to hide from")
    floor = floor_of(lv)
    for i, points in enumerate(lv.agents):
        for p in points:
            if not floor.open(floor.cell(p)):
                fail(f"agent {i + 1}'s patrol point {p} stands in a wall")
    for p in lv.people:
        if floor.sight.seen(p, hiding=False) or floor.sight.near_beat(p):
            fail(f"the civilian at {p} stands where a cone can reach")
    way = cover.route(floor, (0, 0), lv.correct, TOUCH - 0.2)
    if not way:
        fail("no hidden way leads from the start to the correct person")
    for p in lv.people:
        if min(math.dist(p, q) for q in way) < TOUCH + 1:
            fail(f"the hidden way passes the civilian at {p}: the ghost would walk into them")
    ride = RIDE_SPEED * RIDE_TIME
    for i, screen in enumerate(lv.screens):
        others = floor_of(lv, hiding=[k for k in range(len(lv.screens)) if k != i])
        if cover.route(others, (0, 0), lv.correct, TOUCH - 0.2, rides=lv.people, ride=ride):
            fail(f"a way to the correct person stays out of sight without screen {i + 1} at "
                 f"{screen} hiding it")
    lv.route = tuple((round(x, 2), round(z, 2)) for x, z in way[::4] + way[-1:])


def hides_ghost(size):
    """Whether a still box of `size` (width, height, depth) could hide the ghost whole."""
    w, h, d = size
    return h > GHOST_TOP and math.hypot(w, d) >= GHOST_SEEN_WIDTH


def watched_floor(lv):
    """Each watcher's beat with the reach of its cone and a prop's half size: (a, b, margin)."""
    if not lv.sight:
        return []
    return [(a, b, lv.sight[0] + 1) for points in lv.agents
            for a, b in zip(points, points[1:] + points[:1])]


def check_cover(lv, still, fail):
    """Refuses a prop that could hide the ghost on floor a view cone watches: the chain's proof
    (no way round a row of watchers) counts on open floor there."""
    sizes = {"crate": [1.5, 1.5, 1.5]}
    for name, kind, x, z in still:
        size = sizes.get(kind) or places.collider_size(kind)
        for a, b, margin in watched_floor(lv):
            if hides_ghost(size) and places.seg_dist((x, z), a, b) < margin:
                fail(f"{name} at {(x, z)} could hide the ghost from the cone of a watcher "
                     f"pacing {a} to {b}")


OPENING_PITCH = 56     # degrees below the horizon
VIEW_ACROSS = 62       # the cameras' horizontal field of view (game_scene.py), in degrees
TALLEST_SCREEN = 0.45  # width over height of the tallest phones framed (20:9)


def opening_half_height():
    """Half the vertical field of view, in degrees, on the tallest screen."""
    across = math.tan(math.radians(VIEW_ACROSS / 2))
    return math.degrees(math.atan(across / TALLEST_SCREEN))


def template(no, lv):
    check_layout(lv)
    x0, z0, x1, z1 = extent(lv)
    cx, cz, w, l = (x0 + x1) / 2, (z0 + z1) / 2, x1 - x0, z1 - z0
    root = {"type": "LevelBehaviour", "id": "level", "ghostBehaviour": "ghostLogic",
            "skyboxMaterial": "@materials/Sky",
            "skyboxColors": {"skyboxColor1": lv.sky[0], "skyboxColor2": lv.sky[1]},
            "outlineColors": {"backColor": lv.outline[0], "frontColor": lv.outline[1]}}
    if lv.hints:
        root["hints"] = lv.hints
    children = [
        places.floor(lv.venue, cx, cz, w, l),
        {"name": "Force Field", "tag": "ForceField", "position": [0, 0.25, 0], "components": [
            {"type": "ParticleSystemForceField", "gravity": 1}]},
        ghost(lv.ghost_yaw),
        {"template": "@templates/people/Bodyguard", "name": "Bodyguard",
         "position": pos(*lv.correct)}]
    children += places.bounds(x0, z0, x1, z1, lv.venue)
    stones = list(lv.chain) + [lv.correct]
    for i, p in enumerate(lv.people):
        look = characters.CIVILIAN_LOOKS[i % len(characters.CIVILIAN_LOOKS)]
        yaw = 90 * (i % 4)
        if p in lv.chain:  # a stepping stone faces the next one: the chain reads as a way
            nx, nz = stones[stones.index(p) + 1]
            yaw = round(math.degrees(math.atan2(nx - p[0], nz - p[1])), 1)
        children.append({"template": f"@templates/people/{look}", "name": f"Civilian {i + 1}",
                         "position": pos(*p), "rotation": [0, yaw, 0]})
    if lv.goal == "door":
        children += door(lv.venue, *lv.goal_at)
        children += places.partition(lv.venue, x0, x1, lv.goal_at[1], lv.goal_at[0])
    else:
        children += speaker(lv.venue, *lv.goal_at, speaker_yaw(lv))
        # The ghost's door references stay filled: a guard and a point out of the way.
        children += [{"name": "Door Point", "id": "doorPoint", "position": pos(cx, z1 - 1)},
                     {"name": "Door Guard", "id": "doorGuard", "position": pos(cx, z1 - 1),
                      "active": False, "components": [
                          {"type": "Animator", "id": "doorGuardAnimator"}]}]
    for i, points in enumerate(lv.agents):
        children += agent(i + 1, points, lv.sight)
    for i, w in enumerate(lv.screens):
        children.append(places.wall(f"Screen {i + 1}", lv.venue, *w))
    for i, (x, z) in enumerate(lv.bouncers):
        children.append(bouncer(i + 1, x, z))
    for i, (kind, x, z) in enumerate(lv.props):
        children += prop(i + 1, kind, x, z, lv.venue)
    segs, spots = ways(lv)
    room = (x0, z0, x1, lv.goal_at[1] - 1.5 if lv.goal == "door" else z1)
    furniture, still = places.furnish(
        lv.venue, room, segs, spots, lv.furniture, keep_off=watched_floor(lv),
        hides=lambda kind: hides_ghost(places.collider_size(kind)),
        avoid=places.goal_area(lv.goal, *lv.goal_at))
    children += furniture + places.surroundings(lv.venue, (x0, z0, x1, z1), lv.goal, lv.goal_at)
    still += [(f"Prop {i + 1}", "crate", x, z) for i, (kind, x, z) in enumerate(lv.props)
              if kind == "box"]
    def fail(what):
        raise SystemExit(f"levelgen: {lv.name}: {what}")

    check_cover(lv, still, fail)
    children.append(places.floor_shadows(lv.venue, still, (x0, z0, x1, z1)))
    if lv.opening:
        # From above the near wall, looking down the length of the room; far enough in that the
        # view's bottom edge, which looks back past straight down, meets the floor and not what
        # lies beyond the near wall, on the tallest phones too.
        height = round(max(14.0, 0.38 * l), 2)
        back = height * math.tan(math.radians(OPENING_PITCH + opening_half_height() - 90))
        root["openingCamTarget"] = "openingShot"
        children.append({"name": "Opening Shot", "id": "openingShot",
                         "position": [round(cx, 2), height, round(z0 + max(4, back + 1.5), 2)],
                         "rotation": [OPENING_PITCH, 0, 0]})
    # The level's outline colours reach its people once everything is built.
    outlines = {"type": "LevelCreatedGameEventListener", "_event": "@events/LevelCreated",
                "_delay": 0, "Response": [{"target": "level", "method": "SetOutlineColors"}]}
    return {"format": 1, "type": "Template", "root": {
        "name": f"{lv.name}", "components": [root, outlines, {"type": "NavMeshSurface"}],
        "children": children}}


WHITE, BLACK = [1, 1, 1, 1], [0, 0, 0, 1]
YELLOW, CYAN, PINK = [1, 0.9, 0.1, 1], [0.2, 1, 1, 1], [1, 0.4, 0.8, 1]

MAIN_LEVELS = [
    # 1: the door. One person to take, the door beyond.
    Level("Level 1", "office", (BLACK, YELLOW), correct=(0, 7), goal="door", goal_at=(0, 16),
          hints={"firstPress": "Possess people by getting close", "firstPressDelay": 1,
                 "correctPerson": "Get to the door!"}),
    # 2: the speaker, watched by one agent pacing off to the side.
    Level("Level 2", "rooftop", (BLACK, YELLOW), correct=(0, 8), goal="speaker", goal_at=(0, 18),
          agents=[[(6, 4), (6, 12)]],
          hints={"firstPress": "Don't get caught while you're a ghost ", "firstPressDelay": 2,
                 "correctPerson": "Take down the speaker!"}),
    Level("Level 3", "office", (BLACK, CYAN), correct=(4, 9), goal="door", goal_at=(0, 20),
          people=[(-5, 8), (9, 4)], props=[("spin", -8, 14)]),
    Level("Level 4", "gala", (BLACK, YELLOW), correct=(-4, 11), goal="speaker", goal_at=(2, 22),
          people=[(4, 7), (-9, 16)], agents=[[(6, 15), (10, 20)]],
          opening=True),
    Level("Level 5", "street", (WHITE, PINK), correct=(5, 12), goal="door", goal_at=(-3, 24),
          people=[(-4, 6), (9, 18), (-7, 15)], agents=[[(-8, 10), (-12, 20)]],
          props=[("slide", 12, 8)]),
    Level("Level 6", "office", (BLACK, CYAN), correct=(-6, 14), goal="speaker", goal_at=(4, 26),
          people=[(5, 6), (-11, 8), (8, 18)], agents=[[(8, 10), (12, 16)], [(-12, 20), (-8, 26)]],
          bouncers=[(10, 24)], opening=True),
    Level("Level 7", "rooftop", (WHITE, YELLOW), correct=(7, 15), goal="door", goal_at=(0, 28),
          people=[(-5, 7), (12, 9), (-3, 19), (10, 22)],
          agents=[[(-10, 10), (-10, 22)], [(14, 16), (16, 26)]],
          props=[("box", -4, 12), ("spin", 14, 4)]),
    Level("Level 8", "office", (BLACK, PINK), correct=(-8, 16), goal="speaker", goal_at=(-2, 30),
          people=[(4, 8), (-13, 10), (3, 20), (-12, 22)],
          agents=[[(6, 12), (10, 20)], [(-16, 16), (-18, 26)]], bouncers=[(6, 28)],
          opening=True),
    Level("Level 9", "gala", (WHITE, CYAN), correct=(9, 18), goal="door", goal_at=(2, 32),
          people=[(-6, 8), (13, 10), (-2, 22), (14, 26), (-9, 16)],
          agents=[[(-12, 12), (-14, 24)], [(16, 14), (18, 22)], [(8, 36), (14, 36)]],
          props=[("slide", -16, 6), ("box", 4, 10)]),
    Level("Level 10", "street", (WHITE, YELLOW), correct=(-9, 20), goal="speaker", goal_at=(3, 34),
          people=[(5, 9), (-14, 12), (6, 22), (-15, 26), (12, 16)],
          agents=[[(7, 12), (12, 22)], [(-18, 18), (-19, 30)], [(-6, 36), (-12, 38)]],
          bouncers=[(10, 30)], props=[("spin", 16, 8)], opening=True),
    Level("Level 11", "office", (BLACK, PINK), correct=(10, 22), goal="door", goal_at=(-4, 36),
          people=[(-5, 9), (15, 12), (-10, 18), (3, 26), (16, 28), (-3, 16)],
          agents=[[(-12, 8), (-16, 20)], [(18, 16), (20, 26)], [(-10, 30), (-16, 33)]],
          props=[("box", 6, 12), ("slide", -18, 28)], opening=True),
    Level("Level 12", "rooftop", (WHITE, CYAN), correct=(-11, 24), goal="speaker", goal_at=(4, 38),
          people=[(6, 9), (-16, 14), (8, 24), (-17, 30), (14, 16), (-4, 32)],
          agents=[[(8, 12), (14, 22)], [(-20, 20), (-22, 32)], [(14, 34), (18, 40)]],
          bouncers=[(12, 36), (-18, 40)], props=[("spin", -8, 6), ("box", 16, 28)],
          opening=True),
]

VENUE_CYCLE = ["office", "gala", "street", "rooftop"]
OUTLINE_CYCLE = [(WHITE, YELLOW), (BLACK, CYAN), (WHITE, PINK), (BLACK, YELLOW)]


def crossing_level(name, n, k, side):
    """A harder level: agents pace across the way to the correct person, decoys stand close
    to them, a bouncer watches the way to the goal and props move about. `k` (1 and up) is how
    hard; `side` (+1 or -1) puts the correct person right or left of the start."""
    cx, cz = side * (8 + k), 16 + 2 * k
    goal = "door" if n % 2 else "speaker"
    gx, gz = -side * 2, 32 + 2 * k
    length = math.hypot(cx, cz)
    px, pz = -cz / length, cx / length  # across the way to the correct person

    def across(f, half):
        mx, mz = cx * f, cz * f
        return [(round(mx - px * half, 1), round(mz - pz * half, 1)),
                (round(mx + px * half, 1), round(mz + pz * half, 1))]

    agents = [across(0.45, 6)]
    if k >= 3:
        agents.append(across(0.75, 5))
    agents.append([(cx + side * 5, cz - 4), (cx + side * 5, cz + 5)])
    if k >= 5:
        agents.append([(gx - side * 9, gz - 8), (gx - side * 9, gz - 1)])
    # The decoy before the goal keeps out from under the door's win camera.
    people = [(cx, cz + 3.2), (-side * 7, 7), (side * (2 if goal == "speaker" else 6), cz + 9),
              (-side * 12, cz + 2)]
    if k >= 2:
        people.append((cx - side * 3.2, cz))
    if k >= 4:
        people.append((cx + side * 1, cz - 3.4))
    bouncers = [(gx + 5, gz - 5)] if goal == "speaker" else [(gx - 5, gz - 3)]
    props = [("spin", -side * 14, 10)] if k < 3 else [("spin", -side * 14, 10),
                                                       ("slide", side * 16, 8)]
    return Level(name, VENUE_CYCLE[n % 4], OUTLINE_CYCLE[n % 4], correct=(cx, cz), goal=goal,
                 goal_at=(gx, gz), people=people, agents=agents, bouncers=bouncers,
                 props=props, opening=True, furniture=8)


def chain_level(name, n, k, side):
    """A watched hall crossed on stepping stones: rows of agents with view cones pace across
    the floor between the start and the correct person, and civilians stand in a zig-zag,
    each one ride from the last. `k` (1 and up) is how hard: longer hops, more of them, wider
    and longer cones, more sharply turning zig-zags."""
    hop = [10, 12.5, 13.5, 14.2][k - 1]
    turn = math.radians(22 + 6 * k)
    sight = (5.5 + 0.5 * k, 60 + 10 * k)
    stones = [(side * 1.5, 3.5)]
    for i in range([3, 4, 4, 5][k - 1]):
        x, z = stones[-1]
        lean = side * (1 if i % 2 == 0 else -1)
        stones.append((round(x + lean * hop * math.sin(turn), 1),
                       round(z + hop * math.cos(turn), 1)))
    correct, chain = stones[-1], stones[:-1]
    goal = "door" if n % 2 else "speaker"
    gx, gz = round(correct[0] - side * 3, 1), round(correct[1] + 10, 1)
    rows = [stones[0][1] + sight[0] + 1.5]
    rows += [round((a[1] + b[1]) / 2, 1) for a, b in zip(stones[1:], stones[2:])]
    # Decoys: people off the chain, one ride or more from the way.
    people = [(-side * 6, 2), (-side * 9, rows[0] + 3)]
    if k >= 2:
        people.append((-side * 8, round(correct[1] - 2, 1)))
    bouncers = [(gx + 5, gz - 4)] if goal == "speaker" else [(gx - 5, gz - 3)]
    xs = [p[0] for p in stones + people + bouncers] + [0, gx]
    hall = (min(xs) - 7, max(xs) + 7)
    left, right = hall[0] + 1.5, hall[1] - 1.5  # the beats run wall to wall
    # From k 3 each row has two watchers, each pacing half of it.
    spans = [(left, right)] if k < 3 else [(left, (left + right) / 2 - 0.5),
                                           ((left + right) / 2 + 0.5, right)]
    agents = []
    for r, z in enumerate(rows):
        for a, b in spans:
            a, b = round(a, 1), round(b, 1)
            agents.append([(a, z), (b, z)] if (r + len(agents)) % 2 == 0 else [(b, z), (a, z)])
    props = [("spin", -side * 9, rows[-1] + 4)] if k >= 3 else []
    return Level(name, VENUE_CYCLE[n % 4], OUTLINE_CYCLE[n % 4], correct=correct, goal=goal,
                 goal_at=(gx, gz), people=people, agents=agents, bouncers=bouncers, props=props,
                 opening=True, furniture=8, chain=chain, sight=sight, hall=hall)


def cover_level(name, n, k, side, venue=None):
    """A hall crossed in cover: rows of agents with view cones pace across it between the
    start and the correct person, two to a row, from a side wall to short of the other, and
    beyond each row's open end a screen stands across it: the way round runs behind the screen,
    hidden from the watchers however they turn. The rows' open ends alternate, so the way
    zig-zags up the hall. `k` (1 to 3) is how hard: longer and wider cones;
    `side` (+1 or -1) puts the first way round right or left."""
    reach, angle = [6.5, 7.0, 7.5][k - 1], [90, 100, 100][k - 1]
    count = 2
    half = 14.5                # the hall's half width
    offset = 2.5               # from a row's open end to its screen
    way = 3.0                  # the floor behind the screen, to the side wall: all in reach
    end = half - way - places.WALL_THICKNESS / 2 - offset  # a row's open end
    length = [8.0, 7.5, 8.0][k - 1]
    gap = 2 * reach + 5        # between rows: the floor between them out of every cone's reach
    rows = [round(reach + 2, 1) + r * gap for r in range(count)]
    agents, screens = [], []
    for r, z in enumerate(rows):
        s = side if r % 2 == 0 else -side  # the side of this row's way round
        wall, open_end = -s * (half - 1.5), s * end
        mid = (wall + open_end) / 2
        for a, b in ((wall, mid - s * 0.5), (mid + s * 0.5, open_end)):
            a, b = (round(a, 1), z), (round(b, 1), z)
            agents.append([a, b] if (r + len(agents)) % 2 == 0 else [b, a])
        x = round(s * (end + offset), 2)
        screens.append((x, round(z - length / 2, 2), x, round(z + length / 2, 2)))
    last = side if (count - 1) % 2 == 0 else -side
    correct = (round(-last * 3, 1), round(rows[-1] + reach + 3, 1))
    goal = "door" if n % 2 else "speaker"
    gx, gz = round(correct[0] + last * 2, 1), round(correct[1] + 9, 1)
    # Decoys by the correct person; one by the start would ride past the first row.
    people = [(round(correct[0] - last * 4.5, 1), round(correct[1] - 1.5, 1))]
    if k >= 2:
        people.append((round(correct[0] - last * 4.5, 1), round(correct[1] + 3.5, 1)))
    bouncers = [(gx + 5, gz - 4)] if goal == "speaker" else [(gx - 5, gz - 3)]
    props = [("spin", round(-side * (half - 3), 1), rows[0] + reach + 1.75)] if k >= 2 else []
    # The ghost starts turned towards the first way round, as anyone would set out.
    yaw = round(math.degrees(math.atan2(side * (half - 2), rows[0] - reach)), 1)
    venue = venue or VENUE_CYCLE[n % 4]
    return Level(name, venue, OUTLINE_CYCLE[VENUE_CYCLE.index(venue)], correct=correct,
                 goal=goal, goal_at=(gx, gz), ghost_yaw=yaw, people=people, agents=agents,
                 bouncers=bouncers, props=props, opening=True, furniture=8,
                 sight=(reach, angle), hall=(-half, half), screens=screens)


def later_level(n):
    side = 1 if n % 2 else -1
    if n in (16, 18, 20):
        return chain_level(f"Level {n}", n, (n - 14) // 2, side)
    if n in (15, 17, 19):  # the last one at night in the street, unlike the rooftop of 15
        return cover_level(f"Level {n}", n, (n - 13) // 2, side,
                           venue="street" if n == 19 else None)
    return crossing_level(f"Level {n}", n, n - 12, side)


MAIN_LEVELS += [later_level(n) for n in range(13, 21)]
# The first stepping-stone level says how its hall is crossed.
MAIN_LEVELS[15].hints = {"firstPress": "Hop from person to person before each ride ends!",
                         "firstPressDelay": 1}

REPEAT_LEVELS = [
    Level("Repeat 1", "office", (BLACK, YELLOW), correct=(6, 14), goal="door", goal_at=(-2, 26),
          people=[(-5, 7), (10, 18), (-8, 16)], agents=[[(-10, 10), (-13, 20)]],
          props=[("spin", 12, 6)], opening=True),
    Level("Repeat 2", "gala", (WHITE, PINK), correct=(-7, 15), goal="speaker", goal_at=(4, 28),
          people=[(5, 7), (-12, 9), (8, 20)], agents=[[(9, 11), (13, 18)], [(-13, 22), (-9, 28)]],
          bouncers=[(12, 26)], opening=True),
    Level("Repeat 3", "street", (WHITE, CYAN), correct=(8, 17), goal="door", goal_at=(0, 30),
          people=[(-6, 8), (13, 9), (-3, 21), (12, 24)],
          agents=[[(-11, 11), (-12, 24)], [(16, 15), (18, 26)]],
          props=[("box", -4, 13), ("slide", 15, 4)], opening=True),
    Level("Repeat 4", "office", (BLACK, YELLOW), correct=(-9, 18), goal="speaker", goal_at=(-1, 32),
          people=[(5, 8), (-14, 10), (4, 22), (-13, 24)],
          agents=[[(7, 12), (11, 22)], [(-17, 16), (-19, 28)]], bouncers=[(8, 30)],
          props=[("spin", 14, 10)], opening=True),
]

REPEAT_LEVELS += [cover_level("Repeat 5", 21, 3, -1, venue="office"), chain_level("Repeat 6", 22, 4, 1)]

MAIN = [f"Level{i + 1:02d}" for i in range(len(MAIN_LEVELS))]
REPEAT = [f"Repeat{i + 1:02d}" for i in range(len(REPEAT_LEVELS))]


def generate(ROOT):
    # The floor marking of where agents catch the ghost: see-through red.
    write(ROOT, "materials/CatchZone.json", {"format": 1, "type": "Material", "shader": "Unlit",
                                             "colors": {"_Color": [1, 0.25, 0.15, 0.3]}})
    write(ROOT, "templates/people/Civilian.json", person_template("Civilian", "Civilian01", False))
    for look in characters.CIVILIAN_LOOKS:
        write(ROOT, f"templates/people/{look}.json", person_template("Civilian", look, False))
    write(ROOT, "templates/people/Bodyguard.json",
          person_template("Bodyguard", "CorrectPerson", True))
    characters.generate(ROOT)
    places.materials(ROOT)
    places.door_tweens(ROOT)
    for names, layouts in ((MAIN, MAIN_LEVELS), (REPEAT, REPEAT_LEVELS)):
        for no, (name, lv) in enumerate(zip(names, layouts), 1):
            write(ROOT, f"templates/levels/{name}.json", template(no, lv))
            write(ROOT, f"levels/{name}.json", {"format": 1, "type": "LevelContent",
                                               "levelTemplate": f"@templates/levels/{name}"})
