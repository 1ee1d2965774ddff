#pragma once

// Fixture for the level scene: the game scene with its camera rig, controller hub, interface
// and touch control, built from the stored level number, with the level templates of
// tests/game/scene/data ("Plain", "Opening", "Patrol", "Door", "Watch": a guard with sight
// over a wall, a low wall, a pole and a bystander, and "HintedFirst" and "HintedSecond": plain
// levels with hints).

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/camera/cameras.h"
#include "engine/core/game_object.h"
#include "engine/core/world.h"
#include "engine/data/reflection.h"
#include "engine/input/input.h"
#include "engine/ui/ui_elements.h"
#include "game/framework/config_controller.h"
#include "game/gameplay/ghost/ghost_behaviour.h"
#include "game/gameplay/scene/level_behaviour.h"
#include "game/gameplay/scene/touch_control.h"
#include "tests/support/test_world.h"

namespace scenetest {

inline constexpr float kDt = 1.0f / 60.0f;

// Records each Ping in the trace (kind "probe").
class SceneProbe : public engine::Behaviour {
public:
    void Ping(std::string label);
    static void Reflect(engine::TypeBuilder<SceneProbe>& t);
};

struct GameSceneOptions {
    bool levelLabels = true;  // the three optional level labels are wired
    // The main level list; level n plays allLevels[n - 1] while the index follows the number.
    // The first two carry the hints of the shipped levels 1 and 2.
    std::vector<std::string> levels = {"HintedFirst", "HintedSecond", "Plain", "Plain",
                                       "Plain",       "Plain",        "Plain", "Plain"};
};

class SceneTest : public test::WorldTest {
protected:
    SceneTest();

    // Writes the game scene and a progress file naming level `levelNo` and loads the scene.
    void StartLevel(int levelNo, const GameSceneOptions& options = {});
    void StartLevel(int levelNo, const std::string& level) {
        GameSceneOptions o;
        o.levels.assign(8, "Plain");
        o.levels[levelNo - 1] = level;
        StartLevel(levelNo, o);
    }
    // Steps frames covering `seconds` of game time at 60 frames a second.
    void Seconds(float seconds) { Frames(static_cast<int>(seconds * 60.0f + 0.5f)); }

    engine::GameObject& Object(const std::string& name);
    bool Active(const std::string& name) { return Object(name).activeSelf(); }
    std::string TextOf(const std::string& name);
    TouchControl& Touch();
    ConfigController& Config();
    engine::VirtualCamera& Cam(const std::string& name);
    engine::CameraDirector& Director();
    LevelBehaviour& Level();
    GhostBehaviour& Ghost();
    engine::Input& Input() { return world().Service<engine::Input>(); }
    // The finger, routed through the scene's touch surface (applied at the next frame).
    void Press(float x, float y = 800) { Input().QueuePress({x, y}); }
    void Drag(float x, float y = 800) { Input().QueueDrag({x, y}); }
    void Release(float x, float y = 800) { Input().QueueRelease({x, y}); }
    std::vector<std::string> Pings();
    // Every text a label showed, in order ("ui.text" trace records of that object).
    std::vector<std::string> TextsShown(const std::string& name);
};

}  // namespace scenetest
