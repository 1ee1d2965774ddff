/*
 * Copies an object template into the world without passing a parent or a pose.
 */
#include "game/framework/template_copy.h"

#include "engine/core/world.h"

namespace TolvaneCore {

engine::GameObject& InstantiateAtOwnPose(engine::World& world,
                                         const engine::ObjectTemplate& source) {
    return world.Instantiate(source);
}

}  // namespace TolvaneCore
