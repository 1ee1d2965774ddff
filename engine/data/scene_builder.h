#pragma once

// The level-data layer's side of a world: its asset database, and scenes and template copies
// built by the scene loader. A world that reads level data is made with
//   config.sceneBuilder = engine::MakeSceneBuilder;

#include <memory>

#include "engine/core/world.h"

namespace engine {

std::unique_ptr<SceneBuilder> MakeSceneBuilder(World& world);

}  // namespace engine
