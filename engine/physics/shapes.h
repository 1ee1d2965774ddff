#pragma once

// World-space collision shapes and the geometric tests between them. Every shape is a core
// (a point, a segment or an oriented box) grown by a radius: a sphere is a point with a radius,
// a capsule a segment with a radius, a box an oriented box with none.

#include <cstdint>

#include "engine/core/math.h"

namespace engine::physics {

struct Aabb {
    Vector3 min, max;

    bool Overlaps(const Aabb& o) const {
        return min.x <= o.max.x && max.x >= o.min.x && min.y <= o.max.y && max.y >= o.min.y &&
               min.z <= o.max.z && max.z >= o.min.z;
    }
    Aabb Expanded(float by) const {
        return {{min.x - by, min.y - by, min.z - by}, {max.x + by, max.y + by, max.z + by}};
    }
};

enum class ShapeKind : uint8_t { Box, Sphere, Capsule };

struct WorldShape {
    ShapeKind kind = ShapeKind::Sphere;
    // Sphere: a = b = centre. Capsule: a and b are the ends of the core segment. Box: a = centre.
    Vector3 a, b;
    float radius = 0;
    // Box only: the box's axes in world space (unit length) and half sizes along them.
    Vector3 axis[3] = {Vector3::right(), Vector3::up(), Vector3::forward()};
    Vector3 halfExtents;

    Aabb Bounds() const;
};

WorldShape MakeBox(Vector3 centre, Quaternion rotation, Vector3 halfExtents);
WorldShape MakeSphere(Vector3 centre, float radius);
WorldShape MakeCapsule(Vector3 a, Vector3 b, float radius);

// True when the two shapes touch or overlap.
bool Overlap(const WorldShape& s, const WorldShape& t);

// How a swept core segment with a radius stands against a shape.
struct SegmentContact {
    // Signed distance from the segment's core to the shape's surface (negative: the core is
    // inside a box), and the direction that moves the segment away from the shape.
    float distance = 0;
    Vector3 normal;
    Vector3 pointOnShape;
};
SegmentContact SegmentAgainst(Vector3 a, Vector3 b, const WorldShape& shape);

// Closest points between two segments; returns the squared distance.
float ClosestSegmentSegment(Vector3 p1, Vector3 q1, Vector3 p2, Vector3 q2, Vector3& c1,
                            Vector3& c2);
Vector3 ClosestPointOnSegment(Vector3 a, Vector3 b, Vector3 p);
Vector3 ClosestPointOnBox(const WorldShape& box, Vector3 p);

}  // namespace engine::physics
