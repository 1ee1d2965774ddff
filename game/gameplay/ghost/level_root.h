#pragma once

// The level root: the pose of the first live level scene root. Bodies that leave the ghost are
// put under it. Looked up by its registered class name, so this folder needs no scene header.

#include "engine/core/transform.h"
#include "engine/core/world.h"

namespace ghost_detail {

inline constexpr const char* kLevelRootType = "LevelBehaviour";

// nullptr when no level root is live (the body then becomes a scene root).
engine::Transform* FindLevelRoot(engine::World& world);

// Re-parents under the level root keeping the world pose.
void MoveUnderLevelRoot(engine::Transform& body);

}  // namespace ghost_detail
