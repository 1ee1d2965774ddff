/*
 * Computes where a segment first enters a shape, and collects the colliders worth testing for it.
 * SegmentEntry hands the segment to the solver for the shape's kind, and each solver answers with
 * a fraction of the segment, 0 for a start inside and -1 for a miss. LinecastCandidates narrows
 * the world by bounds, layer and trigger state, and the Linecast template then runs SegmentEntry
 * on what remains.
 */
#include "engine/physics/linecast.h"

#include <algorithm>
#include <cmath>

#include "engine/core/game_object.h"

namespace engine {

namespace {

using physics::WorldShape;

constexpr float kTiny = 1e-12f;

// First t in [0, 1] where from + d t enters the sphere, or -1.
float SphereEntry(Vector3 centre, float radius, Vector3 from, Vector3 d) {
    const Vector3 m = from - centre;
    const float c = m.sqrMagnitude() - radius * radius;
    // A start inside or on the surface counts as an entry at once. Past this line the start is
    // outside, so both roots have the same sign.
    if (c <= 0) return 0;
    const float a = d.sqrMagnitude();
    if (a < kTiny) return -1;
    const float b = Vector3::Dot(m, d);
    const float disc = b * b - a * c;
    if (disc < 0) return -1;
    // The smaller root is the entry. Radius 1 at the origin, from x = -3 with d = 4, gives a 16, b
    // -12, c 8, disc 16 and t = (12 - 4) / 16 = 0.5.
    const float t = (-b - std::sqrt(disc)) / a;
    return t >= 0 && t <= 1 ? t : -1;
}

// A capsule is its side (a cylinder) and the spheres at its ends: the first entry into any.
float CapsuleEntry(const WorldShape& s, Vector3 from, Vector3 d) {
    const Vector3 axis = s.b - s.a;
    const float length = axis.magnitude();
    const Vector3 nearest = physics::ClosestPointOnSegment(s.a, s.b, from);
    if ((from - nearest).sqrMagnitude() <= s.radius * s.radius) return 0;
    float best = -1;
    auto keep = [&best](float t) {
        if (t >= 0 && (best < 0 || t < best)) best = t;
    };
    keep(SphereEntry(s.a, s.radius, from, d));
    keep(SphereEntry(s.b, s.radius, from, d));
    // With almost no length there is no axis to normalise, and the end spheres already describe
    // the shape.
    if (length < 1e-6f) return best;
    const Vector3 n = axis / length;
    const Vector3 m = from - s.a;
    const Vector3 mSide = m - n * Vector3::Dot(m, n);
    const Vector3 dSide = d - n * Vector3::Dot(d, n);
    const float a = dSide.sqrMagnitude();
    // The segment runs along the axis, so it can enter only through an end sphere.
    if (a < kTiny) return best;
    const float b = Vector3::Dot(mSide, dSide);
    const float c = mSide.sqrMagnitude() - s.radius * s.radius;
    const float disc = b * b - a * c;
    if (disc < 0) return best;
    const float t = (-b - std::sqrt(disc)) / a;
    if (t < 0 || t > 1) return best;
    const float along = Vector3::Dot(m + d * t, n);
    // The cylinder is solved as if endless, so a hit counts only between the two ends.
    if (along >= 0 && along <= length) keep(t);
    return best;
}

// Slabs in the box's own axes.
float BoxEntry(const WorldShape& s, Vector3 from, Vector3 d) {
    float enter = 0, leave = 1;
    for (int i = 0; i < 3; ++i) {
        const float o = Vector3::Dot(from - s.a, s.axis[i]);
        const float v = Vector3::Dot(d, s.axis[i]);
        const float h = s.halfExtents[i];
        // Parallel to this pair of faces: dividing by v would be meaningless, so the start alone
        // decides whether the segment lies between them.
        if (std::fabs(v) < 1e-9f) {
            if (std::fabs(o) > h) return -1;
            continue;
        }
        // For h = 1, o = -3 and v = 4 the faces are crossed at 0.5 and 1. The segment is inside
        // the box only while it is between all three pairs.
        float t1 = (-h - o) / v, t2 = (h - o) / v;
        if (t1 > t2) std::swap(t1, t2);
        enter = std::max(enter, t1);
        leave = std::min(leave, t2);
        if (enter > leave) return -1;
    }
    return enter;
}

}  // namespace

float SegmentEntry(const WorldShape& shape, Vector3 from, Vector3 to) {
    const Vector3 d = to - from;
    switch (shape.kind) {
        case physics::ShapeKind::Box:
            return BoxEntry(shape, from, d);
        case physics::ShapeKind::Sphere:
            return SphereEntry(shape.a, shape.radius, from, d);
        case physics::ShapeKind::Capsule:
            return CapsuleEntry(shape, from, d);
    }
    return -1;
}

void LinecastCandidates(PhysicsWorld& world, Vector3 from, Vector3 to, uint32_t layerMask,
                        std::vector<Collider*>& out) {
    out.clear();
    const physics::Aabb box{
        {std::min(from.x, to.x), std::min(from.y, to.y), std::min(from.z, to.z)},
        {std::max(from.x, to.x), std::max(from.y, to.y), std::max(from.z, to.z)}};
    world.QueryCandidates(box, out);
    std::erase_if(out, [layerMask](const Collider* c) {
        const int layer = c->gameObject().layer();
        // The range is checked first because a shift by a negative or too large layer is
        // undefined.
        const bool onLayer =
            layer >= 0 && layer < PhysicsWorld::kLayerCount && (layerMask & (1u << layer)) != 0;
        return !onLayer || c->IsTriggerVolume();
    });
}

}  // namespace engine
