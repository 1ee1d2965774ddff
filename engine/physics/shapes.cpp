/*
 * Builds world-space shapes and answers how they touch: bounds, closest points, overlap, and the
 * contact of a segment with a shape. Spheres and capsules are both handled as a core segment with
 * a radius, so one segment-to-segment routine serves every pair of them. A box against a round
 * shape is settled by searching along the core for the point nearest the box, and two boxes by
 * looking for an axis that separates them. The functions keep no state and rely on the Make
 * functions for unit axes and sizes that are not negative.
 */
#include "engine/physics/shapes.h"

#include <algorithm>
#include <cmath>

namespace engine::physics {

namespace {

Vector3 Min(Vector3 a, Vector3 b) {
    return {std::min(a.x, b.x), std::min(a.y, b.y), std::min(a.z, b.z)};
}
Vector3 Max(Vector3 a, Vector3 b) {
    return {std::max(a.x, b.x), std::max(a.y, b.y), std::max(a.z, b.z)};
}

// Zero throughout the box and convex along any straight line, which is what MinimiseOnUnit needs
// to find the true minimum.
float SqrDistanceToBox(const WorldShape& box, Vector3 p) {
    return (p - ClosestPointOnBox(box, p)).sqrMagnitude();
}

// Depth of a point inside a box along its shallowest face (negative outside).
float DepthInBox(const WorldShape& box, Vector3 p, int* faceAxis, float* faceSign) {
    Vector3 d = p - box.a;
    float best = 1e30f;
    for (int i = 0; i < 3; ++i) {
        float local = Vector3::Dot(d, box.axis[i]);
        float depth = box.halfExtents[i] - std::fabs(local);
        // On a tie the lower axis stays. Callers that need only the depth pass null for both
        // outputs.
        if (depth < best) {
            best = depth;
            if (faceAxis) *faceAxis = i;
            if (faceSign) *faceSign = local >= 0 ? 1.0f : -1.0f;
        }
    }
    return best;
}

// Minimises a convex function of t over [0, 1] by golden-section search.
template <class F>
float MinimiseOnUnit(F&& f) {
    // With this ratio one of the two inner samples lands where the next round needs it, so a round
    // costs a single call of f. After 28 rounds the interval is about 1.4e-6 wide.
    constexpr float kInvPhi = 0.6180339887f;
    float lo = 0, hi = 1;
    float x1 = hi - kInvPhi * (hi - lo), x2 = lo + kInvPhi * (hi - lo);
    float f1 = f(x1), f2 = f(x2);
    for (int i = 0; i < 28; ++i) {
        // The minimum cannot lie beyond the worse sample, so that end is cut off.
        if (f1 < f2) {
            hi = x2;
            x2 = x1;
            f2 = f1;
            x1 = hi - kInvPhi * (hi - lo);
            f1 = f(x1);
        } else {
            lo = x1;
            x1 = x2;
            f1 = f2;
            x2 = lo + kInvPhi * (hi - lo);
            f2 = f(x2);
        }
    }
    float t = (lo + hi) * 0.5f;
    // The ends are often the answer (a segment resting on a face); check them exactly.
    float best = f(t);
    // A tie goes to the start, while the far end must be strictly better.
    if (float e = f(0.0f); e <= best) best = e, t = 0.0f;
    if (float e = f(1.0f); e < best) t = 1.0f;
    return t;
}

// Closest point of a segment to a box and the distance between them (0 when they meet).
float SegmentBoxDistance(Vector3 a, Vector3 b, const WorldShape& box, float* tOut) {
    Vector3 ab = b - a;
    float t = 0;
    // A sphere's core has no length, so there is nothing to search and t stays 0.
    if (ab.sqrMagnitude() > 1e-12f)
        t = MinimiseOnUnit([&](float u) { return SqrDistanceToBox(box, a + ab * u); });
    if (tOut) *tOut = t;
    return std::sqrt(SqrDistanceToBox(box, a + ab * t));
}

// Separating-axis test: two boxes are apart exactly when their projections are disjoint on a face
// normal of either box or on a cross product of one edge from each. Touching counts as overlap,
// since only a strictly larger distance separates.
bool BoxBox(const WorldShape& A, const WorldShape& B) {
    float R[3][3], AbsR[3][3];
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) {
            R[i][j] = Vector3::Dot(A.axis[i], B.axis[j]);
            // When two edges are parallel their cross product vanishes and both sides of the edge
            // test are near zero; the small addition keeps rounding from reporting a gap there.
            AbsR[i][j] = std::fabs(R[i][j]) + 1e-6f;
        }
    Vector3 d = B.a - A.a;
    float t[3] = {Vector3::Dot(d, A.axis[0]), Vector3::Dot(d, A.axis[1]),
                  Vector3::Dot(d, A.axis[2])};
    const Vector3& ea = A.halfExtents;
    const Vector3& eb = B.halfExtents;
    // Face normals of A: ra is A's own half size and rb is B's reach along that axis. Aligned
    // boxes of half size 1 with centres 1.5 apart pass (1.5 against 2), while 2.5 apart they
    // separate.
    for (int i = 0; i < 3; ++i) {
        float ra = ea[i];
        float rb = eb[0] * AbsR[i][0] + eb[1] * AbsR[i][1] + eb[2] * AbsR[i][2];
        if (std::fabs(t[i]) > ra + rb) return false;
    }
    for (int j = 0; j < 3; ++j) {
        float ra = ea[0] * AbsR[0][j] + ea[1] * AbsR[1][j] + ea[2] * AbsR[2][j];
        float rb = eb[j];
        if (std::fabs(t[0] * R[0][j] + t[1] * R[1][j] + t[2] * R[2][j]) > ra + rb) return false;
    }
    // Edge pairs, for boxes that pass each other crosswise with no face normal between them. The
    // axis is not normalised, but both sides scale alike.
    for (int i = 0; i < 3; ++i) {
        int i1 = (i + 1) % 3, i2 = (i + 2) % 3;
        for (int j = 0; j < 3; ++j) {
            int j1 = (j + 1) % 3, j2 = (j + 2) % 3;
            float ra = ea[i1] * AbsR[i2][j] + ea[i2] * AbsR[i1][j];
            float rb = eb[j1] * AbsR[i][j2] + eb[j2] * AbsR[i][j1];
            if (std::fabs(t[i2] * R[i1][j] - t[i1] * R[i2][j]) > ra + rb) return false;
        }
    }
    return true;
}

// Any unit direction at right angles to v (for contacts whose normal is undefined).
Vector3 AnyPerpendicular(Vector3 v) {
    Vector3 p = Vector3::Cross(v, Vector3::up());
    // If v is nearly parallel to up the first product is almost zero, so right is used instead.
    if (p.sqrMagnitude() < 1e-8f) p = Vector3::Cross(v, Vector3::right());
    return p.normalized();
}

}  // namespace

// For a box, each world axis collects the share of all three half sizes: a box of half size 1
// turned 45 degrees about y reaches 0.707 + 0.707 = 1.414 along x.
Aabb WorldShape::Bounds() const {
    if (kind == ShapeKind::Box) {
        Vector3 e;
        for (int k = 0; k < 3; ++k)
            e[k] = std::fabs(axis[0][k]) * halfExtents.x + std::fabs(axis[1][k]) * halfExtents.y +
                   std::fabs(axis[2][k]) * halfExtents.z;
        return {a - e, a + e};
    }
    Vector3 r{radius, radius, radius};
    return {Min(a, b) - r, Max(a, b) + r};
}

WorldShape MakeBox(Vector3 centre, Quaternion rotation, Vector3 halfExtents) {
    WorldShape s;
    s.kind = ShapeKind::Box;
    s.a = s.b = centre;
    s.axis[0] = rotation * Vector3::right();
    s.axis[1] = rotation * Vector3::up();
    s.axis[2] = rotation * Vector3::forward();
    // A negative half size would turn the clamp ranges in the closest-point code upside down, so
    // the sign is dropped.
    s.halfExtents = {std::fabs(halfExtents.x), std::fabs(halfExtents.y), std::fabs(halfExtents.z)};
    return s;
}

WorldShape MakeSphere(Vector3 centre, float radius) {
    WorldShape s;
    s.kind = ShapeKind::Sphere;
    s.a = s.b = centre;
    s.radius = std::fabs(radius);
    return s;
}

WorldShape MakeCapsule(Vector3 a, Vector3 b, float radius) {
    WorldShape s;
    s.kind = ShapeKind::Capsule;
    s.a = a;
    s.b = b;
    s.radius = std::fabs(radius);
    return s;
}

Vector3 ClosestPointOnSegment(Vector3 a, Vector3 b, Vector3 p) {
    Vector3 ab = b - a;
    float len2 = ab.sqrMagnitude();
    // Avoids dividing by zero for a sphere, whose ends coincide.
    if (len2 < 1e-12f) return a;
    float t = Mathf::Clamp01(Vector3::Dot(p - a, ab) / len2);
    return a + ab * t;
}

// Clamps the point in the box's own axes and rebuilds it in world space; a point inside comes back
// as itself, apart from rounding.
Vector3 ClosestPointOnBox(const WorldShape& box, Vector3 p) {
    Vector3 d = p - box.a;
    Vector3 q = box.a;
    for (int i = 0; i < 3; ++i) {
        float local =
            Mathf::Clamp(Vector3::Dot(d, box.axis[i]), -box.halfExtents[i], box.halfExtents[i]);
        q += box.axis[i] * local;
    }
    return q;
}

// Finds the fractions s and t along the two segments that bring them closest. Segments shorter
// than about 1e-6 are treated as points, because their squared length is a divisor below.
float ClosestSegmentSegment(Vector3 p1, Vector3 q1, Vector3 p2, Vector3 q2, Vector3& c1,
                            Vector3& c2) {
    Vector3 d1 = q1 - p1, d2 = q2 - p2, r = p1 - p2;
    float a = d1.sqrMagnitude(), e = d2.sqrMagnitude(), f = Vector3::Dot(d2, r);
    float s = 0, t = 0;
    constexpr float kEps = 1e-12f;
    if (a <= kEps && e <= kEps) {
        c1 = p1;
        c2 = p2;
        return (c1 - c2).sqrMagnitude();
    }
    if (a <= kEps) {
        t = Mathf::Clamp01(f / e);
    } else {
        float c = Vector3::Dot(d1, r);
        if (e <= kEps) {
            s = Mathf::Clamp01(-c / a);
        } else {
            float b = Vector3::Dot(d1, d2);
            float denom = a * e - b * b;
            // Parallel segments have no unique answer, so s starts at 0 and t follows from it.
            s = denom > kEps ? Mathf::Clamp01((b * f - c * e) / denom) : 0.0f;
            t = (b * s + f) / e;
            // Clamping t makes the earlier s stale, so s is solved again for that end. From
            // (0,0,0)-(2,0,0) to (3,1,0)-(3,3,0), s clamps to 1 and t comes out as -0.5; t becomes
            // 0, s stays 1 and the squared distance is 2.
            if (t < 0) {
                t = 0;
                s = Mathf::Clamp01(-c / a);
            } else if (t > 1) {
                t = 1;
                s = Mathf::Clamp01((b - c) / a);
            }
        }
    }
    c1 = p1 + d1 * s;
    c2 = p2 + d2 * t;
    return (c1 - c2).sqrMagnitude();
}

bool Overlap(const WorldShape& s, const WorldShape& t) {
    if (s.kind == ShapeKind::Box && t.kind == ShapeKind::Box) return BoxBox(s, t);
    if (s.kind == ShapeKind::Box || t.kind == ShapeKind::Box) {
        const WorldShape& box = s.kind == ShapeKind::Box ? s : t;
        const WorldShape& round = s.kind == ShapeKind::Box ? t : s;
        return SegmentBoxDistance(round.a, round.b, box, nullptr) <= round.radius;
    }
    Vector3 c1, c2;
    float d2 = ClosestSegmentSegment(s.a, s.b, t.a, t.b, c1, c2);
    float r = s.radius + t.radius;
    // Comparing squares saves a root: radii 0.5 and 0.3 with cores 0.7 apart give 0.49 against
    // 0.64, an overlap.
    return d2 <= r * r;
}

// The distance is measured from the bare core, so the radius swept along the segment is the
// caller's to subtract.
SegmentContact SegmentAgainst(Vector3 a, Vector3 b, const WorldShape& shape) {
    SegmentContact c;
    if (shape.kind != ShapeKind::Box) {
        Vector3 onSeg, onCore;
        float d2 = ClosestSegmentSegment(a, b, shape.a, shape.b, onSeg, onCore);
        float d = std::sqrt(d2);
        // Where the cores meet there is no direction between them; one square to the segment
        // pushes it off sideways.
        Vector3 n = d > 1e-6f ? (onSeg - onCore) / d : AnyPerpendicular(b - a);
        c.distance = d - shape.radius;
        c.normal = n;
        c.pointOnShape = onCore + n * shape.radius;
        return c;
    }
    float t = 0;
    float d = SegmentBoxDistance(a, b, shape, &t);
    Vector3 ab = b - a;
    Vector3 p = a + ab * t;
    if (d > 1e-6f) {
        Vector3 q = ClosestPointOnBox(shape, p);
        c.distance = d;
        c.normal = (p - q) / d;
        c.pointOnShape = q;
        return c;
    }
    // The core is inside the box: push out through the nearest face from the deepest point.
    if (ab.sqrMagnitude() > 1e-12f)
        t = MinimiseOnUnit(
            [&](float u) { return -DepthInBox(shape, a + ab * u, nullptr, nullptr); });
    // The search may use negated depth because depth is the least of three concave functions along
    // the segment, which makes its negative convex.
    p = a + ab * t;
    int axis = 0;
    float sign = 1;
    // Read once more at the final point, this time for the face; the search asked only for depths.
    float depth = DepthInBox(shape, p, &axis, &sign);
    c.distance = -depth;
    c.normal = shape.axis[axis] * sign;
    c.pointOnShape = p + c.normal * depth;
    return c;
}

}  // namespace engine::physics
