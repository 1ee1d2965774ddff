#pragma once

#include "engine/core/game_object.h"
#include "engine/core/world.h"
#include "engine/data/object_template.h"

namespace TolvaneCore {

// A copy of `source` as a scene root, at the position and rotation its root object gives.
engine::GameObject& InstantiateAtOwnPose(engine::World& world,
                                         const engine::ObjectTemplate& source);

}  // namespace TolvaneCore
