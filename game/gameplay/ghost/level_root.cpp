/*
 * Finds the level's root object through the type registry and puts bodies under it, keeping their
 * place in the world.
 */
#include "game/gameplay/ghost/level_root.h"

#include <vector>

#include "engine/data/reflection.h"

namespace ghost_detail {

engine::Transform* FindLevelRoot(engine::World& world) {
    const engine::TypeRegistry& registry = engine::TypeRegistry::Global();
    const engine::TypeInfo* rootType = registry.Find(kLevelRootType);
    // An unregistered class means no root can exist, which callers treat like a level without one.
    if (!rootType) return nullptr;
    engine::Behaviour* root =
        world.FindFirstComponentWhere<engine::Behaviour>([&](engine::Behaviour& c) {
            // IsA also accepts classes derived from the root type.
            const engine::TypeInfo* type = registry.TypeOf(c);
            return type && type->IsA(*rootType);
        });
    return root ? &root->transform() : nullptr;
}

void MoveUnderLevelRoot(engine::Transform& body) {
    engine::Transform* root = FindLevelRoot(body.world());
    // A body is never moved under itself; a missing root leaves it a scene root.
    if (root && (root == &body || root->IsChildOf(body))) root = nullptr;
    body.SetParent(root, true);
}

}  // namespace ghost_detail
