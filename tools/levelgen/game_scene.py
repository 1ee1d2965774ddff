"""The loader scene, the game scene and the assets they use."""
from fmt import write
from levels import MAIN, REPEAT, SUCCESS_CAM_OFFSET


def generate(ROOT):

    def rect(amin, amax, pos=(0, 0), size=(0, 0), pivot=(0.5, 0.5)):
        return {"type": "RectTransform", "anchorMin": list(amin), "anchorMax": list(amax),
                "anchoredPosition": list(pos), "sizeDelta": list(size), "pivot": list(pivot)}

    def text(name, id_, r, content="", size=64, color=(1, 1, 1, 1)):
        return {"name": name, "id": id_, "components": [r, {"type": "Text", "id": id_ + "Label", "text": content,
                "fontSize": size, "color": list(color), "raycastTarget": False}]}

    def safe_area(name, children):
        """Children laid out in the part of the screen notches and rounded corners leave free."""
        return {"name": name, "components": [
            rect((0, 0), (1, 1)), {"type": "SafeAreaHelper", "keepFitted": True}],
            "children": children}

    def panel_animator():
        return {"type": "Animator", "controller": "@anim/Panel", "stateEvents": []}

    events = ["ControllersInitialized", "LevelCreated", "LevelCompleted", "LevelFailed", "GhostBusted",
              "CorrectPersonPossesed"]
    types = {"ControllersInitialized": "GameEvent"}
    for e in events:
        write(ROOT, f"events/{e}.json", {"format": 1, "type": types.get(e, e + "GameEvent")})

    write(ROOT, "scenes/Loader.json", {"format": 1, "type": "Scene", "objects": [
        {"name": "Game Loader", "components": [{"type": "GameLoader"}]}]})

    write(ROOT, "tweens/GhostScaleUp.json", {"format": 1, "type": "DOScaler", "Duration": 0.3,
          "TargetScale": {"x": 1, "y": 1, "z": 1}})
    write(ROOT, "tweens/PanelBounce.json", {"format": 1, "type": "DOAnchorMover", "Duration": 0.7,
          "TargetPosition": {"x": 0, "y": 70}, "Type": "Punch", "Vibrato": 5, "Elasticity": 1})
    write(ROOT, "tweens/AlarmPop.json", {"format": 1, "type": "DOScaler", "Duration": 0.35,
          "TargetScale": {"x": 0.2, "y": 0.2, "z": 0.2}, "From": True, "Ease": "OutBack"})
    write(ROOT, "tweens/GhostScaleDown.json", {"format": 1, "type": "DOScaler", "Duration": 0.3,
          "TargetScale": {"x": 0.01, "y": 0.01, "z": 0.01}})

    write(ROOT, "analytics/SocialAppEvents.json", {"format": 1, "type": "SocialAppEventsSettings",
          "appId": "ghostgame", "clientToken": ""})
    write(ROOT, "analytics/Collector.json", {"format": 1, "type": "CollectorSettings", "url": "",
          "queueCapKilobytes": 1024, "timeoutSeconds": 15, "batchSize": 100})
    write(ROOT, "templates/GameAnalytics.json", {"format": 1, "type": "Template", "root": {
          "name": "Game Analytics", "components": [
              {"type": "PlayAnalyticsAgent", "gameKey": "", "secretKey": "", "build": "1.0"}]}})

    write(ROOT, "anim/Panel.json", {"format": 1, "type": "AnimatorController",
        "parameters": [{"name": "Showing", "type": "Trigger"}, {"name": "Hiding", "type": "Trigger"}],
        "defaultState": "Hidden",
        "states": [{"name": "Hidden"}, {"name": "Show", "length": 0.4}, {"name": "Shown"},
                   {"name": "Hide", "length": 0.3}],
        "transitions": [
            {"from": "Hidden", "to": "Show", "conditions": [{"parameter": "Showing", "mode": "If"}]},
            {"from": "Shown", "to": "Show", "conditions": [{"parameter": "Showing", "mode": "If"}]},
            {"from": "Show", "to": "Shown", "hasExitTime": True},
            {"from": "Shown", "to": "Hide", "conditions": [{"parameter": "Hiding", "mode": "If"}]},
            {"from": "Show", "to": "Hide", "conditions": [{"parameter": "Hiding", "mode": "If"}]},
            {"from": "Hide", "to": "Hidden", "hasExitTime": True}]})

    VEIL = [0.05, 0.05, 0.12, 0.75]

    def banded_veil(name, top, bottom, light=0.2, steps=3, step=12):
        """A veil dark above `top` and below `bottom` (canvas units from the middle) and light
        between, with a few steps from one to the other so the band has no hard edge."""
        def band(part, lo, hi, alpha):
            return {"name": f"{name} Veil {part}", "components": [
                rect((0, 0.5), (1, 0.5), (0, (lo + hi) / 2), (0, hi - lo)),
                {"type": "Image", "color": VEIL[:3] + [round(alpha, 3)]}]}
        dark = VEIL[3]
        bands = [{"name": f"{name} Veil Top", "components": [
                     rect((0, 0.5), (1, 1), (0, 0), (0, -top), (0.5, 1)), {"type": "Image", "color": VEIL}]},
                 {"name": f"{name} Veil Bottom", "components": [
                     rect((0, 0), (1, 0.5), (0, 0), (0, bottom), (0.5, 0)), {"type": "Image", "color": VEIL}]}]
        for i in range(steps):
            alpha = dark + (light - dark) * (i + 1) / (steps + 1)
            bands.append(band(f"Above {i + 1}", top - (i + 1) * step, top - i * step, alpha))
            bands.append(band(f"Below {i + 1}", bottom + i * step, bottom + (i + 1) * step, alpha))
        bands.append(band("Band", bottom + steps * step, top - steps * step, light))
        return bands

    def panel(name, id_, ui_type, panel_id, label_id, label, button_name, button_id, button_text, on_click,
              veil=None):
        """`veil`: the panel's veil as images of its own (else one veil over the whole screen)."""
        return {"name": name, "components": [
            rect((0, 0), (1, 1)),
            {"type": ui_type, "id": id_, "_parentPanel": panel_id + "Rect",
             "_animator": id_ + "Animator", "_hook": {}},
            {"type": "Animator", "id": id_ + "Animator", "controller": "@anim/Panel", "stateEvents": [
                {"state": "Show", "callbacks": [{"target": id_, "method": "SetShown"}]},
                {"state": "Hide", "callbacks": [{"target": id_, "method": "SetHidden"}]}]}],
         "children": [
            {"name": name + " Panel", "id": panel_id, "active": False, "components": [
                dict(rect((0, 0), (1, 1)), id=panel_id + "Rect")]
                + ([] if veil else [{"type": "Image", "color": VEIL}]) + [
                # The panel's title bounces in as it is shown.
                {"type": "DOTweener", "TweenDOers": [
                    {"Name": "Bounce", "Target": label_id, "Tween": "@tweens/PanelBounce",
                     "PlayOptions": "PlayOnEnabled"}]}],
             "children": (veil or []) + [
                text(name + " Level Text", label_id, rect((0.5, 0.5), (0.5, 0.5), (0, 320), (1000, 160)),
                     label, 88),
                # Why the level ended, set by the outcome's listeners.
                text(name + " Reason Text", id_ + "Reason", rect((0.5, 0.5), (0.5, 0.5), (0, 160),
                     (1000, 120)), "", 64, (1, 0.85, 0.3, 1)),
                {"name": button_name, "id": button_id, "components": [
                    rect((0.5, 0.5), (0.5, 0.5), (0, -300), (600, 180)),
                    {"type": "Image", "color": [0.2, 0.75, 0.35, 1]},
                    {"type": "Button", "onClick": on_click}],
                 "children": [text(button_name + " Text", button_id + "Text",
                                   rect((0, 0), (1, 1)), button_text, 72)]}]}]}

    hub_list = ["config", "save", "events", "levels", "victory", "failure"]
    # Behind and beside the follow point; levels.py keeps civilians off the spot at the door.
    success_offset = [SUCCESS_CAM_OFFSET[0], 3.5, SUCCESS_CAM_OFFSET[1]]
    objects = [
        {"name": "Analytics", "components": [
            {"type": "FacebookEventHandler"},
            {"type": "AnalyticsImporter", "analyticsTemplate": "@templates/GameAnalytics",
             "_androidToken": "", "_iosToken": ""}]},
        {"name": "Haptics", "components": [{"type": "HapticManager"}]},
        {"name": "Sun", "rotation": [50, -30, 0], "components": [{"type": "Light", "intensity": 1.1}]},
        {"name": "Sky", "components": [
            {"type": "MeshRenderer", "shape": "Box", "materials": ["@materials/Sky"]}]},
        {"name": "Camera Director", "components": [
            {"type": "CameraDirector", "id": "director", "defaultBlend": 1},
            # Positional sounds (agents' steps) are heard from the view shown.
            {"type": "SoundListener"}]},
        # Portrait framing: a fixed horizontal angle; the level aims it at the ghost's follow
        # point ahead of the ghost, which puts the ghost about two thirds down the screen.
        {"name": "Ghost Camera", "id": "ghostCam", "position": [0, 8, -5], "rotation": [36, 0, 0],
         "components": [{"type": "VirtualCamera", "id": "ghostVCam", "priority": 10, "fieldOfView": 62,
                         "horizontalFieldOfView": True, "widestAspect": 0.5625, "follow": "camTarget", "lookAt": "camTarget",
                         "body": {"followOffset": [0, 8, -5], "damping": [0.15, 0.15, 0.15]}}]},
        {"name": "Success Camera", "id": "successCam", "position": success_offset, "rotation": [20, -25, 0],
         "components": [{"type": "VirtualCamera", "id": "successVCam", "priority": 9, "fieldOfView": 62,
                         "horizontalFieldOfView": True, "widestAspect": 0.5625, "follow": "camTarget", "lookAt": "camTarget",
                         "body": {"followOffset": success_offset, "damping": [0.5, 0.5, 0.5]}}]},
        # A lost level's shot: the two figures from the side and a little above, in the gap the
        # failure panel leaves between its reason line and its button (27 px below the middle
        # of a 960-high portrait screen), a figure about 120 px high there.
        {"name": "Fail Camera", "id": "failCam", "position": [0, 10, -3], "rotation": [70, 0, 0],
         "components": [{"type": "VirtualCamera", "id": "failVCam", "priority": 9, "fieldOfView": 62,
                         "horizontalFieldOfView": True, "widestAspect": 0.5625, "follow": "failShot", "lookAt": "failShot",
                         "screenOffset": [0, -0.03],
                         "body": {"followOffset": [0, 3, -6], "damping": [1, 1, 1]}}]},
        {"name": "Fail Shot", "id": "failShot", "components": [
            {"type": "FailShot", "camera": "failVCam", "distance": 7, "elevation": 22, "span": 0.55,
             "lookHeight": 0.9}]},
        {"name": "Opening Camera", "id": "openingCam", "components": [
            {"type": "VirtualCamera", "id": "openingVCam", "priority": 9, "fieldOfView": 62,
             "horizontalFieldOfView": True, "widestAspect": 0.5625, "follow": "openingTarget", "matchFollowRotation": True,
             "body": {"followOffset": [0, 0, 0], "damping": [0, 0, 0]}}]},
        {"name": "Opening Camera Target", "id": "openingTarget", "position": [0, 14, -12],
         "rotation": [40, 0, 0]},
        # Under the ghost or the body it rides: walls and props between the view and it are
        # drawn see-through while they are in the way.
        {"name": "Camera Follow Target", "id": "camTarget",
         "components": [{"type": "CamTarget", "id": "camFollow", "ghostCam": "ghostVCam",
                         "camSpeed": 40},
                        {"type": "ClearSight", "heights": [0.4, 1.5], "alpha": 0.3, "margin": 0.15,
                         "clearance": 0.45}]},
        {"name": "Controller Hub", "components": [
            {"type": "ControllerHub", "controllersPriorityList": hub_list,
             "controllersInitializedEvent": "@events/ControllersInitialized"}]},
        {"name": "Controllers", "components": [
            dict({"type": "ConfigController", "id": "config", "playerMovementSpeed": 3, "possesTime": 6,
                  "ghostVCam": "ghostVCam", "successVCam": "successVCam", "failVCam": "failVCam",
                  "openingVCam": "openingVCam", "openingCameraTarget": "openingTarget"},
                 **({"camTarget": "camFollow"})),
            {"type": "GameSaveManager", "id": "save"},
            {"type": "EventManager", "id": "events",
             "levelCompletedEvent": "@events/LevelCompleted", "levelFailedEvent": "@events/LevelFailed",
             "ghostBustedGameEvent": "@events/GhostBusted",
             "levelCreatedGameEvent": "@events/LevelCreated",
             "correctPersonPossesedGameEvent": "@events/CorrectPersonPossesed"},
            {"type": "BaseLevelController", "id": "levels",
             "allLevels": ["@levels/%s" % l for l in MAIN],
             "levelsToRepeatAfterCompletion": ["@levels/%s" % l for l in REPEAT]}]},
        {"name": "Level Listeners", "components": [
            {"type": "LevelCompletedGameEventListener", "_event": "@events/LevelCompleted", "_delay": 0,
             "Response": [{"target": "levels", "method": "LevelUp"},
                          {"target": "events", "method": "WinHaptic"},
                          {"target": "winFeel", "method": "Win"}]},
            {"type": "LevelCompletedGameEventListener", "_event": "@events/LevelCompleted",
             "_delay": 1.5, "Response": [{"target": "victory", "method": "Show"}]},
            {"type": "LevelFailedGameEventListener", "_event": "@events/LevelFailed", "_delay": 0,
             "Response": [{"target": "events", "method": "FailHaptic"},
                          {"target": "failureReasonLabel", "method": "SetText",
                           "arg": "Only the bodyguard may pass"}]},
            {"type": "LevelFailedGameEventListener", "_event": "@events/LevelFailed", "_delay": 1.5,
             "Response": [{"target": "failure", "method": "Show"}]},
            {"type": "GhostBustedGameEventListener", "_event": "@events/GhostBusted", "_delay": 0,
             "Response": [{"target": "events", "method": "FailHaptic"},
                          {"target": "failureReasonLabel", "method": "SetText", "arg": "Caught!"}]},
            {"type": "GhostBustedGameEventListener", "_event": "@events/GhostBusted", "_delay": 1.5,
             "Response": [{"target": "failure", "method": "Show"}]}] + ([
            {"type": "CorrectPersonPossesedGameEventListener",
             "_event": "@events/CorrectPersonPossesed", "_delay": 0,
             "Response": [{"target": "touch", "method": "CorrectPossessionTutorial"}]}])},
        {"name": "Event System", "components": [{"type": "EventSystem"}]},
    ]

    surface = {"name": "Touch Surface", "components": [
        rect((0, 0), (1, 1)),
        {"type": "Image", "color": [1, 1, 1, 0]},
        {"type": "TouchSurface",
         "onPress": [{"target": "touch", "method": "TouchDown"}],
         "onRelease": [{"target": "touch", "method": "TouchUp"}]}]}
    hand = {"name": "Tutorial Hand", "id": "tutorialHand", "active": False, "components": [
        rect((0.5, 0), (0.5, 0), (0, 420), (600, 400))] + ([
        {"type": "HandGesture", "_dragText": "dragTextLabel", "_handImage": "handImage",
         "_radiusCos": 180, "_radiusSin": 70, "_rateCos": 2, "_rateSin": 4, "_offset": [0, 0],
         "_infinityImage": "infinityImage"}]),
        "children": [
            # The figure eight the fingertip traces, as its two loops.
            {"name": "Infinity Track", "components": [
                rect((0.5, 0.5), (0.5, 0.5), (0, 0), (440, 180)),
                {"type": "Image", "id": "infinityImage", "color": [1, 1, 1, 0], "raycastTarget": False}],
             "children": [
                {"name": f"Infinity Loop {side}", "components": [
                    rect((0.5, 0.5), (0.5, 0.5), (x, 0), (200, 150)),
                    {"type": "Image", "sprite": "Ring", "color": [1, 1, 1, 0.45], "raycastTarget": False}]}
                for side, x in (("Left", -90), ("Right", 90))]},
            {"name": "Hand", "components": [
                rect((0.5, 0.5), (0.5, 0.5), (0, 0), (110, 110)),
                {"type": "Image", "id": "handImage", "sprite": "Disc", "color": [1, 0.92, 0.85, 0.95],
                 "raycastTarget": False}]},
            # A band keeps the hint readable over a pale floor.
            {"name": "Drag Text Band", "components": [
                rect((0.5, 0.5), (0.5, 0.5), (0, -220), (820, 100)),
                {"type": "Image", "color": [0, 0, 0, 0.45], "raycastTarget": False}]},
            text("Drag Text", "dragText", rect((0.5, 0.5), (0.5, 0.5), (0, -220), (900, 100)),
                 "HOLD AND DRAG TO MOVE", 56)]}

    canvas = {"name": "Canvas", "components": [
        # Matched to the width of a portrait phone; a wider screen (a tablet, a window made wide)
        # matches the height so the panels stay on it.
        {"type": "Canvas", "referenceResolution": [1080, 1920], "matchWidthOrHeight": 0,
         "fitInside": True}],
        "children": [
            surface,
            # The level label keeps its place below the sound button, clear of notches.
            safe_area("Safe Area Labels", [
                # A soft band keeps the level label readable over any sky.
                {"name": "Level Label Band", "components": [
                    rect((0.5, 1), (0.5, 1), (0, -150), (620, 120), (0.5, 1)),
                    {"type": "Image", "color": [0, 0, 0, 0.35], "raycastTarget": False}]},
                text("In Game Level Text", "inGameText", rect((0.5, 1), (0.5, 1), (0, -140),
                     (800, 140), (0.5, 1)), "", 84)]),
            hand,
            # Points the way when the goal pointer's mark is off the screen.
            {"name": "Edge Arrow", "id": "edgeArrow", "components": [
                dict(rect((0, 0), (0, 0), (0, 0), (140, 140)), id="edgeArrowRect")],
             "children": [
                {"name": f"Edge Arrow {way}", "components": [
                    rect((0, 0), (1, 1)),
                    {"type": "Text", "id": f"edgeArrow{way}", "text": glyph, "fontSize": 120,
                     "color": [1, 0.85, 0.2, 0], "raycastTarget": False}]}
                for way, glyph in (("Right", "\u2192"), ("Left", "\u2190"), ("Up", "\u2191"),
                                   ("Down", "\u2193"))]},
            {"name": "Tutorial Area", "id": "tutorialArea", "active": False, "components": [
                # Below the ghost, so the way ahead and the people stay in sight.
                rect((0.5, 0), (0.5, 0), (0, 150), (1000, 200), (0.5, 0)),
                {"type": "Image", "color": [0, 0, 0, 0.5], "raycastTarget": False}],
             # Kept off the band's ends: a long hint wraps inside it rather than touching its edges.
             "children": [text("Tutorial Text", "tutorialText", rect((0, 0), (1, 1), (0, 0), (-60, 0)), "", 56)]},
            {"name": "Objective Area", "id": "targetArea", "active": False, "components": [
                rect((0.5, 0), (0.5, 0), (0, 120), (1000, 380), (0.5, 0)),
                {"type": "Image", "color": [0, 0, 0, 0.55], "raycastTarget": False}],
             "children": [text("Objective Text", "targetText", rect((0, 0), (1, 1)), "", 64)]},
            panel("Victory", "victory", "VictoryUI", "victoryPanel", "victoryText", "", "Next Button",
                  "nextButton", "NEXT",
                  [{"target": "victory", "method": "Hide"}, {"target": "levels", "method": "GoToNextLevel"}]),
            # The failure shot frames the pair between the reason line (its box ends 100 units
            # above the middle) and the button (its top 210 below): the veil is light there, so
            # the figures read over a dark venue too, and dark behind the texts and the button.
            panel("Failure", "failure", "BaseUI", "failurePanel", "failedText", "", "Retry Button",
                  "retryButton", "RETRY",
                  [{"target": "events", "method": "OnLevelRestarted"},
                   {"target": "failure", "method": "Hide"},
                   {"target": "levels", "method": "GoToNextLevel"}],
                  veil=banded_veil("Failure", top=110, bottom=-210)),
            # Buttons in the corners sit in here, over the panels.
            safe_area("Safe Area Buttons", []),
        ]}
    objects.append(canvas)
    # After the hub: the touch control reads the stored level number when it is created.
    objects.append({"name": "Touch Control", "components": [
        {"type": "TouchControl", "id": "touch", "maxRotation": 180, "rotationMultiplier": 1,
         "inGameLevelText": "inGameTextLabel", "victoryLevelText": "victoryTextLabel",
         "failedLevelText": "failedTextLabel", "tutorialHand": "tutorialHand",
         "tutorialArea": "tutorialArea", "tutorialText": "tutorialTextLabel",
         "targetArea": "targetArea", "targetText": "targetTextLabel"}]})
    # A win's slow motion, shake and confetti; the confetti's three colours burst once.
    def confetti(name, colour):
        return {"name": name, "components": [{"type": "ParticleSystem", "main": {
            "startColor": colour, "duration": 0.5, "loop": False, "startLifetime": 1.8,
            "startSpeed": 6, "startSize": 0.3}, "externalForces": {"enabled": False}}]}
    objects.append({"name": "Confetti", "id": "confetti", "active": False, "children": [
        confetti("Confetti Gold", [1, 0.85, 0.2, 1]), confetti("Confetti Pink", [1, 0.4, 0.75, 1]),
        confetti("Confetti Cyan", [0.3, 0.9, 1, 1])]})
    objects.append({"name": "Win Feel", "components": [
        {"type": "WinFeel", "id": "winFeel", "confetti": "confetti", "reasonText": "victoryReasonLabel",
         "speakerDownText": "The speaker is down!", "doorPassedText": "You got through the door!"}]})
    # The way on the first levels: a bouncing arrow above the person to take, then the goal.
    objects.append({"name": "Goal Pointer Mark", "id": "goalMark", "active": False,
                    "components": [{"type": "Canvas", "referenceResolution": [100, 100],
                                    "worldSpace": True, "worldHeight": 1}],
                    "children": [{"name": "Goal Pointer Arrow", "components": [
                        rect((0.5, 0.5), (0.5, 0.5), (0, 0), (160, 160)),
                        {"type": "Text", "text": "\u2193", "fontSize": 150,
                         "color": [1, 0.85, 0.2, 1], "raycastTarget": False}]}]})
    objects.append({"name": "Goal Pointer", "components": [
        {"type": "GoalPointer", "pointer": "goalMark", "edgeArrow": "edgeArrowRect",
         "edgeLabels": ["edgeArrowRight", "edgeArrowLeft", "edgeArrowUp", "edgeArrowDown"],
         "lastLevel": 3}]})
    write(ROOT, "scenes/Game Scene.json", {"format": 1, "type": "Scene", "objects": objects})
    demo_scene(ROOT, objects, rect, text, safe_area)


def demo_scene(ROOT, game_objects, rect, text, safe_area):
    """A demonstration scene: the main levels one at a time, stepped through with two buttons.

    It shares the game scene's lights and camera rig; its hub holds only what a level needs to
    stand on screen, and nothing is saved or reported."""
    for name in MAIN:
        write(ROOT, f"demo/{name}.json", {"format": 1, "type": "DemoLevelData",
              "LevelTemplate": f"@templates/levels/{name}"})
    shared = ["Haptics", "Sun", "Sky", "Camera Director", "Ghost Camera", "Success Camera",
              "Fail Camera", "Fail Shot", "Opening Camera", "Opening Camera Target", "Camera Follow Target",
              "Event System"]
    objects = [o for o in game_objects if o["name"] in shared]
    config = next(c for o in game_objects if o["name"] == "Controllers" for c in o["components"]
                  if c["type"] == "ConfigController")
    events = next(c for o in game_objects if o["name"] == "Controllers" for c in o["components"]
                  if c["type"] == "EventManager")
    objects += [
        {"name": "Controller Hub", "components": [
            {"type": "ControllerHub", "controllersPriorityList": ["config", "save", "events"],
             "controllersInitializedEvent": "@events/ControllersInitialized"}]},
        {"name": "Controllers", "components": [
            config, {"type": "GameSaveManager", "id": "save"}, events]}]

    def button(name, id_, anchor_x, label, method):
        return {"name": name, "id": id_, "components": [
            # Low enough to leave a gap under the hint's band.
            rect((anchor_x, 0), (anchor_x, 0), (0, 62), (400, 104)),
            {"type": "Image", "color": [0.2, 0.45, 0.85, 1]},
            {"type": "Button", "onClick": [{"target": "demo", "method": method}]}],
            "children": [text(name + " Text", id_ + "Text", rect((0, 0), (1, 1)), label, 72)]}

    # The game's touch surface, level text and tutorial pieces: the level on show can be played.
    game_canvas = next(o for o in game_objects if o["name"] == "Canvas")
    kept = ["Touch Surface", "Tutorial Hand", "Tutorial Area", "Objective Area"]
    # The stored level number means nothing here: the touch control writes it out of sight.
    stored = dict(text("Stored Level Text", "inGameText", rect((0.5, 1), (0.5, 1))), active=False)
    objects.append({"name": "Canvas", "components": game_canvas["components"], "children": [
        c for c in game_canvas["children"] if c["name"] in kept] + [
            stored,
            safe_area("Safe Area Demo", [
                # The same soft band as the level label, for the pale skies.
                {"name": "Demo Title Band", "components": [
                    rect((0.5, 1), (0.5, 1), (0, -150), (620, 120), (0.5, 1)),
                    {"type": "Image", "color": [0, 0, 0, 0.35], "raycastTarget": False}]},
                text("Demo Title", "demoTitle", rect((0.5, 1), (0.5, 1), (0, -140), (800, 140), (0.5, 1)),
                     "DEMO", 84),
                button("Previous Button", "previousButton", 0.25, "PREV", "_PreviousLevel"),
                button("Next Button", "nextButton", 0.75, "NEXT", "_NextLevel")])]})
    touch = next(o for o in game_objects if o["name"] == "Touch Control")
    objects.append({"name": "Touch Control", "components": [
        {k: v for k, v in c.items() if k not in ("victoryLevelText", "failedLevelText")}
        for c in touch["components"]]})
    # Last: the first level is built when the switcher is created, on the rig above.
    objects.append({"name": "Demo Level Controller", "components": [
        {"type": "DemoLevelController", "id": "demo", "Levels": [f"@demo/{n}" for n in MAIN]}]})
    write(ROOT, "scenes/Demo.json", {"format": 1, "type": "Scene", "objects": objects})
