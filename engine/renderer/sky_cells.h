#pragma once

// The sky is drawn after the solid shapes as a grid of screen cells on the far plane, behind the
// depth test, so it only colours what nothing covers. A cell that one large face of a merged
// still box covers whole (the floor seen from above, a wall) would still be depth-tested away
// pixel by pixel on a software GPU: such cells are left out of the frame's grid.
//
// A cell is covered whole when the view rays through its four corners all meet the same face
// from its front, a little inside its edges, between the near and the far plane: the face is
// flat and convex, so every ray through the cell meets it too, and the face is drawn opaque.

#include <cstdint>
#include <vector>

#include "engine/renderer/draw_list.h"
#include "engine/renderer/render_math.h"
#include "engine/renderer/static_batches.h"

namespace engine::gfx {

class SkyCells {
public:
    // A grid of columns x rows cells over the screen; its (columns + 1) x (rows + 1) vertices go
    // row by row from the bottom-left corner of the screen (see CornerNdc).
    SkyCells(int columns, int rows);

    // The cells to draw this frame for a camera at `eye` whose view-projection is `viewProj`
    // (`invViewProj` its inverse), hidden by the occluders of `batches` (none: all cells) but
    // those of the members drawn see-through (`faded`).
    void Build(const Mat4& viewProj, const Mat4& invViewProj, Vector3 eye, float nearPlane,
               float farPlane, const std::vector<StaticBatch>* batches,
               const std::vector<BatchPartRef>* faded = nullptr);

    // Two triangles for each cell to draw, as indices of the grid's vertices.
    const std::vector<uint16_t>& indices() const { return indices_; }
    int hidden() const { return hidden_; }
    int columns() const { return columns_; }
    int rows() const { return rows_; }
    // Where the grid's vertex `i` lies on the screen, in normalised device coordinates.
    Vector2 CornerNdc(int i) const;

    // Faces a frame looks at: the largest of those facing the camera (at most 64, one bit
    // each), out of the first kFacesLookedAt.
    static constexpr int kMostOccluders = 16;
    static constexpr int kFacesLookedAt = 256;

private:
    void GatherFaces(Vector3 eye, const std::vector<StaticBatch>& batches,
                     const std::vector<BatchPartRef>* faded);
    // The faces the ray from `eye` along `dir` meets inside, between the planes; `depthRow`
    // gives a point's depth in front of the camera.
    uint64_t FacesMet(Vector3 eye, Vector3 dir, const float depthRow[4], float nearPlane,
                      float farPlane) const;

    struct Face {
        const OccluderFace* face;
        float behind;  // how far the face's plane lies along its normal from the eye (< 0)
    };

    int columns_, rows_;
    std::vector<Face> faces_;
    std::vector<uint64_t> met_;  // for each grid vertex, the faces its ray meets
    std::vector<uint16_t> indices_;
    int hidden_ = 0;
};

}  // namespace engine::gfx
