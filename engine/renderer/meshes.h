#pragma once

// Triangle meshes of the primitive shapes, in their standard sizes before the object's scale:
//   Box       1 x 1 x 1, centred
//   Sphere    diameter 1, centred
//   Capsule   diameter 1, 2 high along Y (hemispheres included), centred
//   Cylinder  diameter 1, 2 high along Y, capped, centred
//   Plane     10 x 10 in XZ, facing up (+Y)
// Triangles wind so that cross(b - a, c - a) points out of the shape.

#include <cstdint>
#include <vector>

#include "engine/render/renderers.h"

namespace engine::gfx {

struct MeshVertex {
    float position[3];
    float normal[3];
    float outlineNormal[3];  // smooth direction to push the outline hull along
};

struct MeshData {
    std::vector<MeshVertex> vertices;
    std::vector<uint16_t> indices;
};

MeshData BuildShapeMesh(PrimitiveShape shape);

}  // namespace engine::gfx
