/*
 * Owns a world and steps it frame by frame.
 */
#include "engine/core/application.h"

namespace engine {

Application::Application(WorldConfig config) : world_(std::make_unique<World>(std::move(config))) {}

void Application::Boot(const std::string& firstScene) {
    world_->LoadSceneNow(firstScene);
}

uint64_t Application::RunFixed(uint64_t frames) {
    uint64_t run = 0;
    // A Quit during a frame lets that frame finish and count; later calls run none.
    while (run < frames && !quitRequested_) {
        if (beforeFrame) beforeFrame(*world_);
        world_->Step();
        ++run;
    }
    return run;
}

}  // namespace engine
