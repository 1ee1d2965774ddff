/*
 * Checks the config controller's defaults and scene references, and what the U and W keys do to a
 * running game. The first test builds a small scene and gets the controller through the hub; the
 * second starts the game, queues keys and runs frames, then compares the level on screen with the
 * saved progress, the pulses and the reports.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "engine/camera/cameras.h"
#include "engine/input/input.h"
#include "game/framework/config_controller.h"
#include "game/framework/controller_hub.h"
#include "game/progress/save_manager.h"
#include "tests/game/game_test.h"

using ::testing::ElementsAre;
using Report = std::pair<std::string, int>;

namespace gametest {
namespace {

TEST_F(GameTest, ConfigurationDefaultsAndSharedCameras) {
    LoadScene(R"([
      {"name": "Rig", "children": [
        {"id": "ghostCam", "name": "Ghost Camera", "components": [{"type": "VirtualCamera"}]},
        {"id": "shot", "name": "Opening Target"}]},
      {"name": "Hub", "components": [{"type": "ControllerHub", "controllersPriorityList": ["config"],
        "controllersInitializedEvent": "@events/ControllersInitialized"}]},
      {"name": "Config", "components": [{"type": "ConfigController", "id": "config",
        "ghostVCam": "ghostCam", "openingCameraTarget": "shot", "camTarget": "probe"},
        {"type": "Probe", "id": "probe"}]}])");
    ConfigController& config = ControllerHub::Get<ConfigController>();
    // The scene sets neither value, so these are the controller's defaults.
    EXPECT_EQ(config.GetSpeed(), 2.0f);
    EXPECT_EQ(config.GetPossessionTime(), 6.0f);
    EXPECT_EQ(config.ghostVCam->gameObject().name(), "Ghost Camera");
    EXPECT_EQ(config.openingCameraTarget->gameObject().name(), "Opening Target");
    EXPECT_EQ(&config.GetCamTarget<Probe>(), world().FindFirstComponent<Probe>());
    // camTarget points at a Probe, so asking for it as another type throws.
    EXPECT_THROW(config.GetCamTarget<RecordingController>(), engine::InvalidOperationError);
    // successVCam is not set in the scene; using it must throw an error that names the field.
    try {
        (void)config.successVCam->gameObject();
        ADD_FAILURE();
    } catch (const engine::EmptyReferenceError& e) {
        EXPECT_THAT(e.what(), ::testing::HasSubstr("successVCam"));
    }
}

TEST_F(GameTest, DevelopmentKeysAdvanceAndSwitchTheLevel) {
    auto& input = world().Service<engine::Input>();
    StartGame();
    EXPECT_EQ(LevelOnScreen(), "Level 1");
    input.QueueKey("U");  // alone: the same level again, one selection pulse
    Frames(2);
    EXPECT_EQ(LevelOnScreen(), "Level 1");
    // The reloaded level replaces the old one rather than joining it.
    EXPECT_EQ(LiveLevelRoots(), 1);
    EXPECT_THAT(Pulses(), ElementsAre(std::pair<std::string, uint64_t>{"Selection", 2}));

    input.QueueKey("W");  // the progress advances, the level on screen stays
    Frames(2);
    EXPECT_EQ(LevelOnScreen(), "Level 1");
    EXPECT_EQ(ControllerHub::Get<GameSaveManager>().CurrentLevelNo(), 2);
    input.QueueKey("U");
    Frames(2);
    EXPECT_EQ(LevelOnScreen(), "Level 2");
    // One from the game start and one per U; W alone reports nothing.
    EXPECT_THAT(Reports(), ElementsAre(Report{"Level Started", 1}, Report{"Level Started", 1},
                                       Report{"Level Started", 2}));
}

}  // namespace
}  // namespace gametest
