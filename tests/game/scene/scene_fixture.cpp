/*
 * Builds a playable game scene for the tests in a fresh world and gives them short ways to reach
 * what is in it. The constructor registers the component types and copies the test data into the
 * fixture's data folder. StartLevel then writes a progress file and a scene generated as JSON
 * text, and loads that scene by name. The lookup helpers search the live world at each call, so
 * they follow level changes, while Pings and TextsShown read back what the world's trace has
 * recorded so far.
 */
#include "tests/game/scene/scene_fixture.h"

#include <filesystem>
#include <stdexcept>

#include "engine/core/trace.h"
#include "game/framework/controller_hub.h"
#include "game/game_types.h"
#include "game/gameplay/ghost/ghost_types.h"
#include "game/gameplay/scene/scene_types.h"
#include "game/tween/tween_types.h"

namespace scenetest {

// Leaves a "probe" record in the world's trace; SceneTest::Pings collects the labels of these
// records.
void SceneProbe::Ping(std::string label) {
    world().trace().Emit("probe", {{"label", label}});
}

// The scene data calls Ping by its name, as the response to the ghost-busted event with the
// argument "busted", so the string here must match the one in the JSON.
void SceneProbe::Reflect(engine::TypeBuilder<SceneProbe>& t) {
    t.Operation("Ping", &SceneProbe::Ping);
}

// Types are registered before a scene is loaded because the scene JSON names its components by
// type string. SceneProbe exists for the tests alone, so it is registered here beside the game's
// own types. Tests work on a copy of the data, which leaves the source folder unchanged.
SceneTest::SceneTest() {
    RegisterGameTypes();
    RegisterTweenTypes();
    RegisterGhostTypes();
    RegisterSceneTypes();
    engine::TypeRegistry::Global().Register<SceneProbe, engine::Behaviour>("SceneProbe");
    std::filesystem::copy(GHOST_TEST_DATA_DIR, data_.path(),
                          std::filesystem::copy_options::recursive);
}

namespace {

// The shared camera rig comes first: the level is built while the hub starts, and its root
// needs a live director and cameras by then. The touch control comes after the hub.
std::string GameScene(const GameSceneOptions& o) {
    // Becomes the inside of the "allLevels" array: {"Plain", "Door"} gives "@levels/Plain",
    // "@levels/Door". The separator goes before each entry but the first, so there is no trailing
    // comma, and an empty list gives an empty array.
    std::string levels;
    for (const std::string& l : o.levels)
        levels += (levels.empty() ? "" : ", ") + ("\"@levels/" + l + "\"");
    // The fragment ends in a comma because "tutorialHand" follows it in the TouchControl object;
    // left empty, the JSON is still valid.
    const std::string labels = o.levelLabels ? R"("inGameLevelText": "inGameText",
        "victoryLevelText": "victoryText", "failedLevelText": "failedText",)"
                                             : "";
    // Objects refer to each other by "id", so renaming one means changing each reference too,
    // including the hub's priority list, whose entries are the ids of the components under
    // "Controllers". The opening camera starts at priority 3, below the ghost camera's 10, and
    // stays below it at the 9 the tests expect later.
    return R"({"format": 1, "type": "Scene", "objects": [
  {"name": "Director", "components": [{"type": "CameraDirector", "defaultBlend": 2}]},
  {"name": "GhostCam", "id": "ghostCam", "components": [
     {"type": "VirtualCamera", "priority": 10, "follow": "camTarget"}]},
  {"name": "SuccessCam", "id": "successCam", "components": [
     {"type": "VirtualCamera", "priority": 20, "body": {"damping": [1, 1, 1]}}]},
  {"name": "FailCam", "id": "failCam", "components": [
     {"type": "VirtualCamera", "priority": 15}]},
  {"name": "OpeningCam", "id": "openingCam", "components": [
     {"type": "VirtualCamera", "priority": 3, "follow": "openingTarget"}]},
  {"name": "OpeningTarget", "id": "openingTarget", "position": [0, 20, 0]},
  {"name": "CamTarget", "id": "camTarget", "components": [
     {"type": "CamTarget", "ghostCam": "ghostCam"}]},
  {"name": "Analytics", "components": [{"type": "FacebookEventHandler"}]},
  {"name": "Hub", "components": [
     {"type": "ControllerHub", "controllersPriorityList": ["save", "config", "events", "levels"],
      "controllersInitializedEvent": "@events/ControllersInitialized"}]},
  {"name": "Controllers", "components": [
     {"type": "GameSaveManager", "id": "save"},
     {"type": "ConfigController", "id": "config", "ghostVCam": "ghostCam",
      "successVCam": "successCam", "failVCam": "failCam", "openingVCam": "openingCam",
      "openingCameraTarget": "openingTarget", "camTarget": "camTarget"},
     {"type": "EventManager", "id": "events",
      "levelCompletedEvent": "@events/LevelCompleted", "levelFailedEvent": "@events/LevelFailed",
      "ghostBustedGameEvent": "@events/GhostBusted",
      "levelCreatedGameEvent": "@events/LevelCreated",
      "correctPersonPossesedGameEvent": "@events/CorrectPersonPossesed"},
     {"type": "BaseLevelController", "id": "levels", "allLevels": [)" +
           levels + R"(], "levelsToRepeatAfterCompletion": ["@levels/Plain"]}]},
  {"name": "EventSystem", "components": [{"type": "EventSystem"}]},
  {"name": "Canvas", "components": [{"type": "Canvas"}], "children": [
    {"name": "Surface", "components": [
       {"type": "RectTransform", "anchorMin": [0, 0], "anchorMax": [1, 1], "sizeDelta": [0, 0]},
       {"type": "Image", "color": [1, 1, 1, 0]},
       {"type": "TouchSurface", "onPress": [{"target": "touch", "method": "TouchDown"}],
        "onRelease": [{"target": "touch", "method": "TouchUp"}]}]},
    {"name": "InGameText", "id": "inGameText", "components": [{"type": "RectTransform"}, {"type": "Text"}]},
    {"name": "VictoryText", "id": "victoryText", "components": [{"type": "RectTransform"}, {"type": "Text"}]},
    {"name": "FailedText", "id": "failedText", "components": [{"type": "RectTransform"}, {"type": "Text"}]},
    {"name": "TutorialHand", "id": "tutorialHand", "active": false},
    {"name": "TutorialArea", "id": "tutorialArea", "children": [
       {"name": "TutorialText", "id": "tutorialText", "components": [{"type": "RectTransform"}, {"type": "Text"}]}]},
    {"name": "TargetArea", "id": "targetArea", "active": false, "children": [
       {"name": "TargetText", "id": "targetText", "components": [{"type": "RectTransform"}, {"type": "Text"}]}]},
    {"name": "Touch", "components": [
       {"type": "TouchControl", "id": "touch", )" +
           labels + R"(
        "tutorialHand": "tutorialHand", "tutorialArea": "tutorialArea",
        "tutorialText": "tutorialText", "targetArea": "targetArea", "targetText": "targetText"}]}]},
  {"name": "Listeners", "components": [
     {"type": "CorrectPersonPossesedGameEventListener", "_event": "@events/CorrectPersonPossesed",
      "Response": [{"target": "touch", "method": "CorrectPossessionTutorial"}]},
     {"type": "GhostBustedGameEventListener", "_event": "@events/GhostBusted",
      "Response": [{"target": "probe", "method": "Ping", "arg": "busted"}]},
     {"type": "SceneProbe", "id": "probe"}]}
]})";
}

}  // namespace

void SceneTest::StartLevel(int levelNo, const GameSceneOptions& options) {
    // The previous world goes before its files are replaced, so one test can call this repeatedly
    // and start each time with new objects and an empty trace.
    world_.reset();
    // Level numbers count from 1 and the stored index from 0: level 7 is saved as index 6, number
    // 7.
    save_.Write("level.dat", R"({"currentLevelIndex": )" + std::to_string(levelNo - 1) +
                                 R"(, "currentLevelNo": )" + std::to_string(levelNo) +
                                 R"(, "levelIndicesToRepeat": []})");
    // The file name without its extension must match the name given to LoadSceneNow.
    WriteData("scenes/Game Scene.json", GameScene(options));
    world().LoadSceneNow("Game Scene");
}

// Searches depth first, parents before their children, and returns the first match. A missing name
// throws, so callers need no null check.
engine::GameObject& SceneTest::Object(const std::string& name) {
    // Inactive objects too: walk every root's hierarchy.
    struct Finder {
        static engine::GameObject* In(engine::Transform& t, const std::string& n) {
            // An object on its way out is passed over, so one left from an earlier level does not
            // hide its successor of the same name.
            if (t.gameObject().name() == n && !t.gameObject().isBeingDestroyed())
                return &t.gameObject();
            for (engine::Transform* c : t.children())
                if (auto* f = In(*c, n)) return f;
            return nullptr;
        }
    };
    // Scene roots are searched before survivor roots, so a scene object wins when both hold the
    // same name.
    for (auto* roots : {&world().sceneRoots(), &world().survivorRoots()})
        for (engine::GameObject* root : *roots)
            if (auto* f = Finder::In(root->transform(), name)) return *f;
    throw std::runtime_error("no object named " + name);
}

// The named object must carry a Text component itself; its children are not searched.
std::string SceneTest::TextOf(const std::string& name) {
    return Object(name).GetComponent<engine::Text>()->text();
}

// Throws when there is no instance, so the test fails with a message instead of using a null
// pointer.
TouchControl& SceneTest::Touch() {
    TouchControl* t = TouchControl::Instance();
    if (!t) throw std::runtime_error("no touch control");
    return *t;
}

ConfigController& SceneTest::Config() {
    return ControllerHub::Get<ConfigController>();
}

engine::VirtualCamera& SceneTest::Cam(const std::string& name) {
    return *Object(name).GetComponent<engine::VirtualCamera>();
}

engine::CameraDirector& SceneTest::Director() {
    return *Object("Director").GetComponent<engine::CameraDirector>();
}

// Looked up at each call: after moving on to another level, ask again instead of keeping the old
// reference.
LevelBehaviour& SceneTest::Level() {
    LevelBehaviour* l = world().FindFirstComponent<LevelBehaviour>();
    if (!l) throw std::runtime_error("no level");
    return *l;
}

// Goes through the current level's own reference, so a level must exist first.
GhostBehaviour& SceneTest::Ghost() {
    return Level().ghostBehaviour.Require();
}

std::vector<std::string> SceneTest::Pings() {
    std::vector<std::string> out;
    for (auto& r : world().trace().OfKind("probe")) out.push_back(r["label"].get<std::string>());
    return out;
}

// Keeps repeats and texts since replaced, which lets a test show that a hint never appeared at
// all, something TextOf cannot tell from the current text.
std::vector<std::string> SceneTest::TextsShown(const std::string& name) {
    std::vector<std::string> out;
    for (auto& r : world().trace().OfKind("ui.text"))
        if (r["object"] == name) out.push_back(r["text"].get<std::string>());
    return out;
}

}  // namespace scenetest
