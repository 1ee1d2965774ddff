/*
 * Walks the hierarchy for skinned meshes, notes their owners, then outlines those that have no
 * outline yet.
 */
#include "game/gameplay/scene/set_outlinable.h"

#include <vector>

#include "engine/core/game_object.h"
#include "engine/render/renderers.h"

void SetOutlinable::Reflect(engine::TypeBuilder<SetOutlinable>& t) {
    t.Operation("AddOutlinables", &SetOutlinable::AddOutlinables);
}

void SetOutlinable::AddOutlinables() {
    // Collect first: adding components must not disturb the walk over the hierarchy.
    std::vector<engine::SkinnedMeshRenderer*> renderers;
    gameObject().GetComponentsInChildren(renderers);
    // Handles let the second loop skip an owner that no longer resolves.
    std::vector<engine::Handle<engine::GameObject>> owners;
    owners.reserve(renderers.size());
    for (engine::SkinnedMeshRenderer* r : renderers) owners.emplace_back(&r->gameObject());
    for (const auto& owner : owners) {
        engine::GameObject* go = owner.get();
        // An object with two renderers is listed twice; its second visit finds the outline and
        // adds nothing.
        if (go && !go->GetComponent<engine::Outline>()) go->AddComponent<engine::Outline>();
    }
}
