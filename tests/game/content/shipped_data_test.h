#pragma once

// A world over a copy of the shipped level data, started at any level as a save would start it.

#include <filesystem>
#include <string>

#include "app/headless_runner.h"
#include "engine/core/world.h"
#include "tests/support/test_world.h"

namespace test {

class ShippedDataTest : public WorldTest {
protected:
    ShippedDataTest() {
        RegisterRunnerTypes();
        std::filesystem::copy(GHOST_DATA_DIR, data_.path(),
                              std::filesystem::copy_options::recursive);
    }

    // Throws the world away and saves progress at level `number` (index `index` of the main
    // list, or a repeat index); the next world() reads it.
    void SaveAtLevel(int number, int index) {
        world_.reset();
        save_.Write("level.dat", "{\"currentLevelIndex\":" + std::to_string(index) +
                                     ",\"currentLevelNo\":" + std::to_string(number) +
                                     ",\"levelIndicesToRepeat\":[]}");
    }
    // Builds level `number` in a fresh world.
    void StartLevel(int number, int index) {
        SaveAtLevel(number, index);
        world().LoadSceneNow("Game Scene");
    }
};

}  // namespace test
