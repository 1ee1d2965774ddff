#pragma once

// What stands between two points: the first solid collider that a straight segment meets, for
// lines of sight. Trigger volumes never block. Candidates come from the broadphase's last known
// bounds, so a collider moved since the last physics step may be missed or found where it was;
// what is found is tested against its current shape.

#include <cstdint>
#include <vector>

#include "engine/core/math.h"
#include "engine/physics/collider.h"
#include "engine/physics/physics_world.h"
#include "engine/physics/shapes.h"

namespace engine {

struct LinecastHit {
    Collider* collider = nullptr;
    float distance = 0;  // from the segment's start
    Vector3 point;
};

// Where the segment from `from` to `to` first meets `shape`, as a fraction of its length: 0
// when `from` is inside, below 0 when it misses.
float SegmentEntry(const physics::WorldShape& shape, Vector3 from, Vector3 to);

// The enabled solid colliders on layers in `layerMask` whose bounds the segment's box overlaps,
// written to `out` (cleared first).
void LinecastCandidates(PhysicsWorld& world, Vector3 from, Vector3 to, uint32_t layerMask,
                        std::vector<Collider*>& out);

// Whether a solid collider on a layer in `layerMask` stands on the segment, leaving out those
// for which `skip(collider)` is true; the nearest one goes to `hit` when given. `scratch` holds
// the candidates: kept by the caller, a cast allocates nothing once it has grown.
template <class Skip>
bool Linecast(PhysicsWorld& world, Vector3 from, Vector3 to, uint32_t layerMask,
              std::vector<Collider*>& scratch, Skip&& skip, LinecastHit* hit = nullptr) {
    LinecastCandidates(world, from, to, layerMask, scratch);
    float best = 2;
    Collider* nearest = nullptr;
    for (Collider* c : scratch) {
        if (skip(*c)) continue;
        const float t = SegmentEntry(c->ComputeWorldShape(), from, to);
        if (t < 0 || t >= best) continue;
        best = t;
        nearest = c;
        if (!hit) break;  // any will do
    }
    if (!nearest) return false;
    if (hit) {
        hit->collider = nearest;
        hit->point = from + (to - from) * best;
        hit->distance = (hit->point - from).magnitude();
    }
    return true;
}

}  // namespace engine
