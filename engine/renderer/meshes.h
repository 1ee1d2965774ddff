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

// Every shape comes in kShapeDetails meshes, 0 the finest: round shapes with fewer segments,
// flat faces with fewer cells.
inline constexpr int kShapeDetails = 3;
MeshData BuildShapeMesh(PrimitiveShape shape, int detail = 0);
// The unit box at `detail` for a box scaled by `size`: a shorter side takes fewer cells, so that
// no cell is longer than those along the box's longest side (a thin strip is one cell across).
MeshData BuildBoxMesh(Vector3 size, int detail);
// The standard cylinder's two caps alone, for a disc too thin for its side to show.
MeshData BuildCylinderCapsMesh(int detail);

// The radius of a sphere about the shape's centre that holds its standard mesh.
float ShapeBoundingRadius(PrimitiveShape shape);
// The same sphere for the shape drawn with `model`, a little wider so culling never clips it.
float ShapeWorldRadius(PrimitiveShape shape, const Mat4& model);
// The coarsest detail for a shape whose bounding radius measures `boundingPixels` on screen:
// round outlines stay within half a pixel of the finest, flat faces' cells small enough for
// light lit per vertex to pass smoothly.
int ShapeMeshDetail(PrimitiveShape shape, float boundingPixels);

}  // namespace engine::gfx
