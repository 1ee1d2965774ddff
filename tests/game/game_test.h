#pragma once

// Fixture for game tests: the game's types, a few test components, and the level data of
// tests/game/data copied into the world's data folder (tests may add or replace files).

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "engine/core/trace.h"
#include "engine/data/reflection.h"
#include "game/framework/base_controller.h"
#include "tests/support/test_world.h"

namespace gametest {

// Records each Ping in the trace (kind "probe"); Fail throws, as a broken response would.
class Probe : public engine::Behaviour {
public:
    void Ping(std::string label);
    void Fail(std::string label);
    static void Reflect(engine::TypeBuilder<Probe>& t);
};

// Marks a level's root object in tests when the real level root type is not built in.
class LevelRootStandIn : public engine::Behaviour {};

// A controller that records its Init (trace kind "init", with its label).
class RecordingController : public BaseController {
public:
    std::string label;
    void Init() override;
    static void Reflect(engine::TypeBuilder<RecordingController>& t);
};
class TestPanel : public RecordingController {};
class TestVictoryPanel : public TestPanel {};

class GameTest : public test::WorldTest {
protected:
    GameTest();

    // Loads the loader scene and runs its first frame, which loads "Game Scene".
    void StartGame();
    // Labels of probe pings so far.
    std::vector<std::string> Pings();
    // App events reported so far: (name, "level" parameter).
    std::vector<std::pair<std::string, int>> Reports();
    // Haptic pulses so far: (kind name, frame).
    std::vector<std::pair<std::string, uint64_t>> Pulses();
    std::string SaveFile(const std::string& name = "level.dat");
    void WriteSave(const std::string& text, const std::string& name = "level.dat") {
        save_.Write(name, text);
    }
    // Name of the level root on screen (the first live level root), or "" when there is none.
    std::string LevelOnScreen();
    int LiveLevelRoots();
};

}  // namespace gametest
