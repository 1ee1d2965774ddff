/*
 * Moves the shadow under the followed part at Start and again in every LateUpdate.
 */
#include "game/gameplay/scene/blob_shadow.h"

void BlobShadow::Reflect(engine::TypeBuilder<BlobShadow>& t) {
    t.Field("follow", &BlobShadow::follow).Field("offset", &BlobShadow::offset);
}

void BlobShadow::Place() {
    const engine::Transform* part = follow.get();
    if (!part) return;
    const engine::Transform* parent = transform().parent();
    // Without a parent the floor is taken to lie at world height 0.
    const float floor = parent ? parent->position().y : 0.0f;
    const engine::Vector3 at = part->position();
    transform().SetPosition({at.x + offset.x, floor + offset.y, at.z + offset.z});
}
