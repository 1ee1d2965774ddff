#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace engine {
class Application;
class World;
}  // namespace engine

struct HeadlessOptions {
    std::string dataRoot;
    std::string saveRoot;
    std::string scene = "Game Scene";
    std::string tracePath;  // empty: no trace file
    uint64_t frames = 600;
    float frameTime = 1.0f / 60.0f;
    uint32_t seed = 1;

    // Front-end hooks: before the first scene loads, and after every frame (returning false
    // ends the run there). Exceptions they throw end the run as failures.
    std::function<void(engine::Application&)> beforeBoot;
    std::function<bool(engine::World&)> afterFrame;
};

// Runs the game without a window. Exit status: 0 ran, 2 bad level data, 1 any other failure.
int RunHeadless(const HeadlessOptions& options);
