#pragma once

// Runs a world's frames: at a fixed frame time for the headless runner and tests, or paced by a
// front end that passes real frame times.

#include <cstdint>
#include <functional>
#include <memory>

#include "engine/core/world.h"

namespace engine {

class Application {
public:
    explicit Application(WorldConfig config);

    World& world() { return *world_; }

    // Loads the first scene. Errors in its data propagate to the caller.
    void Boot(const std::string& firstScene);
    // Runs `frames` frames at the fixed frame time, or until Quit; returns the frames run.
    uint64_t RunFixed(uint64_t frames);
    // One frame of `deltaTime` seconds (negative: the fixed frame time).
    void Frame(float deltaTime = -1.0f) { world_->Step(deltaTime); }

    void Quit() { quitRequested_ = true; }
    bool quitRequested() const { return quitRequested_; }
    // Called before every frame (the front end feeds input here).
    std::function<void(World&)> beforeFrame;

private:
    std::unique_ptr<World> world_;
    bool quitRequested_ = false;
};

}  // namespace engine
