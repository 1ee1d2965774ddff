#pragma once

namespace engine {

// Registers the navigation components for level data: NavMeshAgent, NavMeshSurface and
// NavMeshModifier (and the physics types they build on). Idempotent.
void RegisterNavigationTypes();

}  // namespace engine
