/*
 * Implements the fixture and the test components that the game tests share. The components write
 * what happens to them into the world's trace, and the fixture's readers turn trace records of one
 * kind into plain lists for the tests to compare. The constructor has to register the types before
 * a scene that names them is loaded, and the level root lookups depend on that registration too.
 */
#include "tests/game/game_test.h"

#include <filesystem>
#include <fstream>
#include <sstream>

#include "engine/core/error.h"
#include "engine/core/game_object.h"
#include "engine/core/world.h"
#include "game/game_types.h"
#include "game/progress/level_controller.h"

namespace gametest {

void Probe::Ping(std::string label) {
    world().trace().Emit("probe", {{"label", label}});
}

// The label becomes part of the message, so a test can recognise its own failure: "response" gives
// "probe response failed on purpose".
void Probe::Fail(std::string label) {
    throw engine::Error("probe " + label + " failed on purpose");
}

// Registers the names by which a response in scene data calls these methods, as in "method":
// "Ping".
void Probe::Reflect(engine::TypeBuilder<Probe>& t) {
    t.Operation("Ping", &Probe::Ping).Operation("Fail", &Probe::Fail);
}

void RecordingController::Init() {
    world().trace().Emit("init", {{"label", label}});
}

void RecordingController::Reflect(engine::TypeBuilder<RecordingController>& t) {
    t.Field("label", &RecordingController::label);
}

GameTest::GameTest() {
    RegisterGameTypes();
    engine::TypeRegistry& r = engine::TypeRegistry::Global();
    r.Register<Probe, engine::Behaviour>("Probe");
    if (!r.Find(BaseLevelController::kLevelRootType))
        r.Register<LevelRootStandIn, engine::Behaviour>(BaseLevelController::kLevelRootType);
    // Base types are registered before the types derived from them.
    r.Register<RecordingController, BaseController>("RecordingController");
    r.Register<TestPanel, RecordingController>("TestPanel");
    r.Register<TestVictoryPanel, TestPanel>("TestVictoryPanel");
    std::filesystem::copy(GAME_TEST_DATA_DIR, data_.path(),
                          std::filesystem::copy_options::recursive);
}

void GameTest::StartGame() {
    world().LoadSceneNow("Loader");
    Frames(1);
}

std::vector<std::string> GameTest::Pings() {
    std::vector<std::string> out;
    for (auto& r : world().trace().OfKind("probe")) out.push_back(r["label"].get<std::string>());
    return out;
}

std::vector<std::pair<std::string, int>> GameTest::Reports() {
    std::vector<std::pair<std::string, int>> out;
    // Other analytics records are skipped; each app event is expected to carry a whole number as
    // its level.
    for (auto& r : world().trace().OfKind("analytics"))
        if (r["event"] == "appEvent")
            out.emplace_back(r["name"].get<std::string>(), r["parameters"]["level"].get<int>());
    return out;
}

std::vector<std::pair<std::string, uint64_t>> GameTest::Pulses() {
    std::vector<std::pair<std::string, uint64_t>> out;
    for (auto& r : world().trace().OfKind("haptic"))
        out.emplace_back(r["type"].get<std::string>(), r["frame"].get<uint64_t>());
    return out;
}

std::string GameTest::SaveFile(const std::string& name) {
    std::ifstream in(save_.path() / name, std::ios::binary);
    // The marker keeps a file that was never written apart from one that is empty, which gives "".
    if (!in) return "<missing>";
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

namespace {
const engine::TypeInfo& LevelRootType() {
    // Find's result is used unchecked, which holds because the fixture's constructor has made sure
    // that the type is registered.
    return *engine::TypeRegistry::Global().Find(BaseLevelController::kLevelRootType);
}
}  // namespace

std::string GameTest::LevelOnScreen() {
    std::vector<engine::Component*> all;
    world().FindComponents(all);
    // Tests with IsA and not for the exact type, so derived level roots count as well; components
    // without a registered type are passed over.
    for (engine::Component* c : all)
        if (auto* t = engine::TypeRegistry::Global().TypeOf(*c); t && t->IsA(LevelRootType()))
            return c->gameObject().name();
    return "";
}

// Counts every root where LevelOnScreen stops at the first, so a test can notice an old level that
// is still alive beside the new one.
int GameTest::LiveLevelRoots() {
    std::vector<engine::Component*> all;
    world().FindComponents(all);
    int n = 0;
    for (engine::Component* c : all)
        if (auto* t = engine::TypeRegistry::Global().TypeOf(*c); t && t->IsA(LevelRootType())) ++n;
    return n;
}

}  // namespace gametest
