/*
 * Checks the path from the game loader through the controller hub to the first level, and the
 * reports and saves that follow winning or losing. Some tests run the real game data with
 * StartGame, optionally after writing a save or changing the scene; others load a small scene
 * whose hub priority list is chosen by the test. Results are read from the world's trace, the log
 * and the save file, where the order of entries matters as much as their content.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "engine/core/world.h"
#include "game/events/event_manager.h"
#include "game/framework/controller_hub.h"
#include "game/framework/game_loader.h"
#include "game/progress/save_manager.h"
#include "tests/game/game_test.h"

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using Report = std::pair<std::string, int>;

namespace gametest {
namespace {

class Startup : public GameTest {
protected:
    // A game scene whose hub lists `list` (controller ids of the scene's test controllers).
    void LoadHubScene(const std::string& list) {
        // The list is pasted in as a JSON array, so a test can also pass null entries. Controllers
        // a and b share one class on purpose, which lets a list holding both provoke the duplicate
        // error.
        LoadScene(R"([
          {"name": "Startup Listener", "components": [
            {"type": "GameEventListener", "_gameEvents": [
              {"_event": "@events/ControllersInitialized",
               "Response": [{"target": "probe", "method": "Ping", "arg": "initialized"}]}]},
            {"type": "Probe", "id": "probe"}]},
          {"name": "Hub", "components": [{"type": "ControllerHub",
            "controllersPriorityList": )" +
                  list + R"(, "controllersInitializedEvent": "@events/ControllersInitialized"}]},
          {"name": "Controllers", "components": [
            {"type": "RecordingController", "id": "a", "label": "a"},
            {"type": "RecordingController", "id": "b", "label": "b"},
            {"type": "TestVictoryPanel", "id": "victory", "label": "victory"}]}])");
    }
    std::vector<std::string> Inits() {
        std::vector<std::string> out;
        for (auto& r : world().trace().OfKind("init")) out.push_back(r["label"]);
        return out;
    }
};

TEST_F(Startup, LoaderLoadsGameSceneWhoseHubInitialisesInOrderThenAnnounces) {
    StartGame();
    EXPECT_EQ(world().sceneName(), "Game Scene");
    ASSERT_NE(GameLoader::Instance(), nullptr);
    EXPECT_TRUE(GameLoader::Instance()->gameObject().survivesSceneLoads());
    ControllerHub* hub = ControllerHub::Instance();
    ASSERT_NE(hub, nullptr);
    EXPECT_TRUE(hub->gameObject().survivesSceneLoads());

    // The first level was built inside the hub's start-up, before the start-up-done event.
    EXPECT_EQ(LevelOnScreen(), "Level 1");
    EXPECT_THAT(Reports(), ElementsAre(Report{"Level Started", 1}));
    EXPECT_THAT(Pings(), ElementsAre("controllers initialized"));
    // Each index ends on the last matching record. The checks above have already shown that there
    // is one level report and one ping, so comparing the two positions gives their order.
    size_t started = 0, announced = 0;
    const auto& records = world().trace().records();
    for (size_t i = 0; i < records.size(); ++i) {
        if (records[i]["kind"] == "analytics" && records[i]["event"] == "appEvent") started = i;
        if (records[i]["kind"] == "probe") announced = i;
    }
    EXPECT_LT(started, announced);

    EXPECT_EQ(SaveFile(),
              R"({"currentLevelIndex":0,"currentLevelNo":1,"levelIndicesToRepeat":[]})");
    // Further frames must neither announce the start-up again nor load another scene.
    Frames(10);
    EXPECT_THAT(Pings(), ElementsAre("controllers initialized"));
    EXPECT_EQ(world().sceneName(), "Game Scene");
}

TEST_F(Startup, HubFindsControllersByTheirExactClassOnly) {
    LoadHubScene(R"(["a", "victory"])");
    // Controller b is in the scene but not in the list, so it is not initialised.
    EXPECT_THAT(Inits(), ElementsAre("a", "victory"));
    EXPECT_THAT(Pings(), ElementsAre("initialized"));
    EXPECT_EQ(ControllerHub::Get<TestVictoryPanel>().label, "victory");
    EXPECT_EQ(ControllerHub::Get<RecordingController>().label, "a");
    // Lookup goes by the class a controller was registered under. Asking for a more general type
    // throws instead of returning some controller that would fit it.
    EXPECT_THROW(ControllerHub::Get<TestPanel>(), engine::NotFoundError);
    EXPECT_THROW(ControllerHub::Get<BaseController>(), engine::NotFoundError);
}

TEST_F(Startup, BadListStopsStartUpBeforeAnyInit) {
    struct Case {
        const char* list;
        const char* error;
    };
    // The first list fails at its last entry, because b has the same class as a; the second fails
    // at index 1, counted from zero. Although a comes first in both, it is not initialised either:
    // the whole list is checked before the first Init. The failure reaches the log, not the
    // caller.
    for (const Case& c :
         {Case{R"(["a", "victory", "b"])", "is already registered"},
          Case{R"(["a", null, "victory"])", "controllersPriorityList[1] is empty"}}) {
        SCOPED_TRACE(c.list);
        world_.reset();
        LoadHubScene(c.list);
        EXPECT_THAT(Inits(), ElementsAre());
        EXPECT_THAT(Pings(), ElementsAre());
        EXPECT_THAT(LogMessages(), testing::Contains(HasSubstr(c.error)));
    }
}

TEST_F(Startup, GetBeforeAnyHubIsNotFound) {
    world();
    EXPECT_THROW(ControllerHub::Get<EventManager>(), engine::NotFoundError);
}

TEST_F(Startup, WinningReportsTheLevelJustWonAndLosingTheUnchangedNumber) {
    WriteSave(R"({"currentLevelIndex":2,"currentLevelNo":3,"levelIndicesToRepeat":[]})");
    StartGame();
    EXPECT_EQ(LevelOnScreen(), "Level 3");
    EventManager& events = ControllerHub::Get<EventManager>();

    // Failing comes first because it leaves the number at 3, while completing moves it on to 4.
    // The completion report must still carry 3, the level that was played.
    events.LevelFailed();
    EXPECT_EQ(ControllerHub::Get<GameSaveManager>().CurrentLevelNo(), 3);
    events.LevelComplete();
    EXPECT_EQ(ControllerHub::Get<GameSaveManager>().CurrentLevelNo(), 4);
    EXPECT_THAT(Reports(), ElementsAre(Report{"Level Started", 3}, Report{"Level Failed", 3},
                                       Report{"Level Completed", 3}));
    // The undelayed response ran inside the raise, before the report.
    EXPECT_THAT(Pings(), ElementsAre("controllers initialized", "failed", "completed"));
    // Index and number part here: the number counts on to 4 while the index goes from 2 to 0.
    EXPECT_EQ(SaveFile(),
              R"({"currentLevelIndex":0,"currentLevelNo":4,"levelIndicesToRepeat":[1]})");

    // Fail haptic at once; the win haptic is bound with a one-second delay.
    EXPECT_THAT(Pulses(), ElementsAre(std::pair<std::string, uint64_t>{"Failure", 1}));
    // The win was raised in frame 1, so its one-second delay ends in frame 61. These 59 frames
    // stop short of that, and the next eight take in both pulses, at 61 and 67.
    Frames(59);
    EXPECT_EQ(Pulses().size(), 1u);
    Frames(8);
    EXPECT_THAT(Pulses(), ElementsAre(std::pair<std::string, uint64_t>{"Failure", 1},
                                      std::pair<std::string, uint64_t>{"Success", 61},
                                      std::pair<std::string, uint64_t>{"Success", 67}));

    // The first two events add no report. The restart adds the fourth, with the number of the
    // level now current.
    events.GhostBusted();
    events.CorrectPersonPossesed();
    events.OnLevelRestarted();
    EXPECT_EQ(Reports().back(), (Report{"Level Restarted", 4}));
    EXPECT_EQ(Reports().size(), 4u);
}

TEST_F(Startup, ReportsWithoutAHandlerAreSkippedWithALogLine) {
    std::string scene = data_.str() + "/scenes/Game Scene.json";
    std::ifstream in(scene);
    std::string text((std::istreambuf_iterator<char>(in)), {});
    const std::string handler = R"({"type": "FacebookEventHandler"})";
    // If the scene file is missing or spells the component differently, find returns npos and
    // replace throws std::out_of_range, so the test cannot pass with the handler still in place.
    text.replace(text.find(handler), handler.size(), R"({"type": "Probe"})");
    WriteData("scenes/Game Scene.json", text);
    StartGame();
    // The missing handler costs the report but does not stop the level from being built.
    EXPECT_EQ(LevelOnScreen(), "Level 1");
    EXPECT_THAT(Reports(), ElementsAre());
    EXPECT_THAT(
        LogMessages(),
        testing::Contains(HasSubstr("'Level Started' not reported: no FacebookEventHandler")));
}

}  // namespace
}  // namespace gametest
