/*
 * Turns the solid colliders of a level into plain triangles and derives the numbers that steer the
 * mesh builder. Colliders that pass the LeftOut test become oriented boxes, and once all are known
 * their lowest point decides which undersides AddBox may drop. The triangles share one vertex
 * list, three floats to a vertex. The remaining functions convert settings from world units to
 * cells, estimate the grid size from the vertices and report how a build ended.
 */
#include "engine/navigation/nav_geometry.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "engine/core/game_object.h"
#include "engine/core/log.h"
#include "engine/core/trace.h"
#include "engine/core/transform.h"
#include "engine/core/world.h"
#include "engine/navigation/nav_mesh_agent.h"
#include "engine/navigation/navigation_world.h"
#include "engine/physics/character_controller.h"
#include "engine/physics/collider.h"

namespace engine {

namespace {

// Appends the 12 triangles of an oriented box, wound so that the mesh builder sees outward normals.
struct NavBox {
    Vector3 centre;
    // Unit directions; `half` holds the half-size along each of them.
    Vector3 axis[3];
    Vector3 half;
    // Each axis lowers the bottom by its vertical part times its half-size. An upright box at
    // height 1 with half-height 0.5 gives 1 - 0.5 = 0.5.
    float Lowest() const {
        return centre.y - std::fabs(axis[0].y) * half.x - std::fabs(axis[1].y) * half.y -
               std::fabs(axis[2].y) * half.z;
    }
};

// Adds a box's faces as triangles, except downward faces at or below `lowest`: with nothing
// under them they bound no space an agent could stand in, and the floor's underside alone would
// double the cells to rasterise.
void AddBox(std::vector<float>& verts, std::vector<int>& tris, const NavBox& box, float lowest) {
    const Vector3 centre = box.centre;
    const Vector3* axis = box.axis;
    const Vector3 half = box.half;
    // Corners are numbered from 0 within the box, so indices are shifted by the vertices already
    // in the list.
    const int base = static_cast<int>(verts.size() / 3);
    Vector3 corner[8];
    // The bits of i pick the side on each axis: corner 5 is binary 101, so +x, -y, +z.
    for (int i = 0; i < 8; ++i) {
        corner[i] = centre + axis[0] * ((i & 1) ? half.x : -half.x) +
                    axis[1] * ((i & 2) ? half.y : -half.y) + axis[2] * ((i & 4) ? half.z : -half.z);
        verts.insert(verts.end(), {corner[i].x, corner[i].y, corner[i].z});
    }
    struct Face {
        int v[4];
        int axis;
        float sign;
    };
    // Each row lists four corners in order around the face, then the axis and the side it looks
    // to. The rows do not share one winding, so the loop below works it out.
    static constexpr Face kFaces[6] = {{{0, 2, 6, 4}, 0, -1}, {{1, 3, 7, 5}, 0, 1},
                                       {{0, 1, 5, 4}, 1, -1}, {{2, 3, 7, 6}, 1, 1},
                                       {{0, 1, 3, 2}, 2, -1}, {{4, 5, 7, 6}, 2, 1}};
    for (const Face& f : kFaces) {
        const Vector3 outward = axis[f.axis] * f.sign;
        if (outward.y < 0.0f) {
            float top = corner[f.v[0]].y;
            for (int k = 1; k < 4; ++k) top = std::max(top, corner[f.v[k]].y);
            if (top <= lowest) continue;
        }
        const Vector3 n =
            Vector3::Cross(corner[f.v[1]] - corner[f.v[0]], corner[f.v[2]] - corner[f.v[0]]);
        // With upright axes the top face 2, 3, 7, 6 gives a normal pointing down, so it is flipped
        // into 2, 7, 3 and 2, 6, 7. Unflipped, the floor would count as a ceiling and not be
        // walkable. Testing against `outward` also copes with mirrored axes.
        const bool flip = Vector3::Dot(n, outward) < 0;
        const int a = f.v[0], b = flip ? f.v[2] : f.v[1], c = flip ? f.v[1] : f.v[2];
        const int d = f.v[3];
        tris.insert(tris.end(), {base + a, base + b, base + c});
        if (flip)
            tris.insert(tris.end(), {base + a, base + d, base + f.v[2]});
        else
            tris.insert(tris.end(), {base + a, base + f.v[2], base + d});
    }
}

bool LeftOut(const Collider& c) {
    if (!c.isActiveAndEnabled() || c.IsTriggerVolume()) return true;
    if (dynamic_cast<const CharacterController*>(&c)) return true;
    if (!c.IsSolidObstacle()) return true;  // free bodies move away
    // Starts at the collider's own object and climbs to the root, so one modifier on a parent
    // takes out all colliders below it.
    for (const Transform* t = &c.transform(); t; t = t->parent()) {
        const GameObject& go = t->gameObject();
        if (go.GetComponent<NavMeshAgent>()) return true;
        if (const auto* m = go.GetComponent<NavMeshModifier>(); m && m->ignoreFromBuild)
            return true;
    }
    return false;
}

}  // namespace

void CollectNavGeometry(World& world, std::vector<float>& verts, std::vector<int>& tris) {
    verts.clear();
    tris.clear();
    std::vector<Collider*> colliders;
    world.FindComponents<Collider>(colliders);
    std::vector<NavBox> boxes;
    for (Collider* c : colliders) {
        if (LeftOut(*c)) continue;
        physics::WorldShape shape = c->ComputeWorldShape();
        if (shape.kind == physics::ShapeKind::Box) {
            boxes.push_back(
                {shape.a, {shape.axis[0], shape.axis[1], shape.axis[2]}, shape.halfExtents});
            continue;
        }
        // Round shapes stand in as the boxes around them.
        Vector3 along = shape.b - shape.a;
        float length = along.magnitude();
        // Spans the segment plus a round cap at each end: a length of 1 with radius 0.5 gives a
        // half-height of 1. A sphere, whose two ends coincide, becomes a cube.
        NavBox box{(shape.a + shape.b) * 0.5f,
                   {Vector3::right(), Vector3::up(), Vector3::forward()},
                   {shape.radius, length * 0.5f + shape.radius, shape.radius}};
        // A segment this short has no usable direction, and dividing by its length could give NaN,
        // so the world axes stay.
        if (length > 1e-5f) {
            box.axis[1] = along / length;
            box.axis[0] = Vector3::Cross(box.axis[1], Vector3::forward());
            // A segment along forward makes the first cross product vanish, so right is used
            // instead.
            if (box.axis[0].sqrMagnitude() < 1e-6f)
                box.axis[0] = Vector3::Cross(box.axis[1], Vector3::right());
            box.axis[0] = box.axis[0].normalized();
            box.axis[2] = Vector3::Cross(box.axis[0], box.axis[1]).normalized();
        }
        boxes.push_back(box);
    }
    float lowest = std::numeric_limits<float>::infinity();
    // Needs a pass of its own, since AddBox compares each box with the whole level.
    for (const NavBox& box : boxes) lowest = std::min(lowest, box.Lowest());
    for (const NavBox& box : boxes) AddBox(verts, tris, box, lowest);
}

// Height and radius round up and climb rounds down, so the agent never gets less room or a higher
// step than asked. For example, height 1.8 with cells of 0.25 gives 8, climb 0.4 gives 1, and
// radius 0.5 with cells of 0.2 gives 3.
NavBuildParams MakeNavBuildParams(const NavMeshBuildSettings& s) {
    NavBuildParams p;
    p.cellSize = s.cellSize;
    p.cellHeight = s.cellHeight;
    p.walkableSlope = s.maxSlope;
    p.walkableHeight = static_cast<int>(std::ceil(s.agentHeight / p.cellHeight));
    p.walkableClimb = static_cast<int>(std::floor(s.maxClimb / p.cellHeight));
    p.walkableRadius = static_cast<int>(std::ceil(s.agentRadius / p.cellSize));
    p.maxEdgeLength = static_cast<int>(12.0f / p.cellSize);
    p.maxSimplificationError = 1.3f;
    p.minRegionArea = 8 * 8;
    p.mergeRegionArea = 20 * 20;
    p.maxVertsPerPoly = 6;
    p.detailSampleDistance = p.cellSize * 6.0f;
    p.detailSampleMaxError = p.cellHeight;
    return p;
}

// Height plays no part. A level of 10 by 4 units with cells of 0.25 gives 40 * 16 = 640. The
// product is 64 bits wide so that large levels do not overflow an int.
long long NavGridCells(const std::vector<float>& verts, float cellSize) {
    if (verts.size() < 3) return 0;
    float minX = verts[0], maxX = verts[0], minZ = verts[2], maxZ = verts[2];
    for (size_t i = 3; i + 2 < verts.size(); i += 3) {
        minX = std::min(minX, verts[i]);
        maxX = std::max(maxX, verts[i]);
        minZ = std::min(minZ, verts[i + 2]);
        maxZ = std::max(maxZ, verts[i + 2]);
    }
    // Rounded as the builder sizes its grid.
    const auto cells = [&](float lo, float hi) {
        return static_cast<long long>((hi - lo) / cellSize + 0.5f);
    };
    return cells(minX, maxX) * cells(minZ, maxZ);
}

bool ReportNavBuildFailed(World& world, const std::string& why) {
    Log::Warning("navigation mesh not built: " + why);
    world.trace().Emit("navmesh", {{"built", false}, {"reason", why}});
    return false;
}

void ReportNavBuilt(World& world, int polygons) {
    world.trace().Emit("navmesh", {{"built", true}, {"polygons", polygons}});
}

}  // namespace engine
