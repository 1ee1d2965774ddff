/*
 * Registers the engine's camera types and then the framework classes under the names level data
 * uses for them.
 */
#include "game/framework/framework_types.h"

#include "engine/camera/camera_types.h"
#include "engine/data/reflection.h"
#include "game/framework/base_controller.h"
#include "game/framework/config_controller.h"
#include "game/framework/controller_hub.h"
#include "game/framework/game_loader.h"

void RegisterFrameworkTypes() {
    engine::RegisterCameraTypes();
    engine::TypeRegistry& r = engine::TypeRegistry::Global();
    r.Register<BaseController, engine::Behaviour>("BaseController");
    r.Register<ConfigController, BaseController>("ConfigController");
    // Registered directly under Behaviour; the singleton template between the two in C++ gets no
    // entry here.
    r.Register<ControllerHub, engine::Behaviour>("ControllerHub");
    r.Register<GameLoader, engine::Behaviour>("GameLoader");
}
