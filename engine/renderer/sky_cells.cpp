/*
 * Finds the cells of the sky grid that one face hides and lists triangles for the rest. Build
 * gathers the faces turned towards the eye, sends a ray through each grid vertex to get a bit mask
 * of the faces it meets, then compares the masks at a cell's four corners. A bit's number is a
 * place in faces_, so that list must stay as it is from the first ray to the last.
 */
#include "engine/renderer/sky_cells.h"

#include <algorithm>
#include <cmath>

namespace engine::gfx {
namespace {

// How far inside a face's edges a corner's ray must meet it, as a share of the distance: far
// more than the rounding of either side's arithmetic, and under a pixel.
constexpr float kInsideShare = 1e-3f;

}  // namespace

SkyCells::SkyCells(int columns, int rows) : columns_(columns), rows_(rows) {
    faces_.reserve(kFacesLookedAt);
    met_.resize(static_cast<size_t>(columns + 1) * (rows + 1));
    indices_.reserve(static_cast<size_t>(columns) * rows * 6);
}

Vector2 SkyCells::CornerNdc(int i) const {
    const int c = i % (columns_ + 1), r = i / (columns_ + 1);
    return {-1.0f + 2.0f * static_cast<float>(c) / static_cast<float>(columns_),
            -1.0f + 2.0f * static_cast<float>(r) / static_cast<float>(rows_)};
}

void SkyCells::GatherFaces(Vector3 eye, const std::vector<StaticBatch>& batches,
                           const std::vector<BatchPartRef>* faded) {
    auto seeThrough = [&](const StaticBatch& b, uint32_t part) {
        if (!faded) return false;
        for (const BatchPartRef& r : *faded)
            if (r.batch == &b && r.part == part) return true;
        return false;
    };
    for (const StaticBatch& b : batches) {
        if (b.empty()) continue;
        for (const OccluderFace& f : b.occluders) {
            // Leaves the inner loop only, but with the list full each later batch stops at its
            // first face too.
            if (faces_.size() == faces_.capacity()) break;  // never grows in a frame
            if (seeThrough(b, f.part)) continue;
            // Negative when the eye is in front: for a floor at height 0 facing up and an eye at
            // height 2 it is -2.
            const float behind = Vector3::Dot(f.normal, f.corner[0] - eye);
            if (behind < 0) faces_.push_back({&f, behind});
        }
    }
    // The largest hide the most.
    const size_t kept = std::min<size_t>(faces_.size(), kMostOccluders);
    std::partial_sort(faces_.begin(), faces_.begin() + static_cast<std::ptrdiff_t>(kept),
                      faces_.end(),
                      [](const Face& x, const Face& y) { return x.face->area > y.face->area; });
    faces_.resize(kept);
}

// Meets each face's plane with the ray, then tests the point against the four edges. With the
// floor above and a ray straight down, towards is -1 and t is -2 / -1 = 2. This needs dir of unit
// length, so that t is a distance and the margin a share of it.
uint64_t SkyCells::FacesMet(Vector3 eye, Vector3 dir, const float depthRow[4], float nearPlane,
                            float farPlane) const {
    uint64_t met = 0;
    for (size_t k = 0; k < faces_.size(); ++k) {
        const OccluderFace& f = *faces_[k].face;
        const float towards = Vector3::Dot(f.normal, dir);
        if (towards >= 0) continue;
        const float t = faces_[k].behind / towards;
        const Vector3 p = eye + dir * t;
        const float depth = depthRow[0] * p.x + depthRow[1] * p.y + depthRow[2] * p.z + depthRow[3];
        // The hundredth kept off both planes avoids counting a face that clipping might cut away
        // near a corner.
        if (depth <= nearPlane * 1.01f || depth >= farPlane * 0.99f) continue;
        const float inside = kInsideShare * t;
        bool within = true;
        for (int e = 0; e < 4 && within; ++e)
            within = Vector3::Dot(f.inward[e], p) - f.offset[e] >= inside;
        if (within) met |= uint64_t{1} << k;
    }
    return met;
}

void SkyCells::Build(const Mat4& viewProj, const Mat4& invViewProj, Vector3 eye, float nearPlane,
                     float farPlane, const std::vector<StaticBatch>* batches,
                     const std::vector<BatchPartRef>* faded) {
    faces_.clear();
    if (batches) GatherFaces(eye, *batches, faded);
    // Clip w: the depth in front of the camera.
    const float depthRow[4] = {viewProj.at(3, 0), viewProj.at(3, 1), viewProj.at(3, 2),
                               viewProj.at(3, 3)};
    const int across = columns_ + 1;
    for (size_t i = 0; i < met_.size(); ++i) {
        met_[i] = 0;
        if (faces_.empty()) continue;
        const Vector2 ndc = CornerNdc(static_cast<int>(i));
        const Vector3 far = invViewProj.TransformPoint({ndc.x, ndc.y, 1});
        met_[i] = FacesMet(eye, (far - eye).normalized(), depthRow, nearPlane, farPlane);
    }
    indices_.clear();
    hidden_ = 0;
    for (int r = 0; r < rows_; ++r)
        for (int c = 0; c < columns_; ++c) {
            // Vertex numbers are 16 bits wide, so the grid may have at most 65536 vertices.
            const auto a = static_cast<uint16_t>(r * across + c), b = static_cast<uint16_t>(a + 1);
            const auto d = static_cast<uint16_t>(a + across), e = static_cast<uint16_t>(d + 1);
            // A shared bit means one face meets all four rays. Masks 3, 1, 5 and 1 share bit 0 and
            // hide the cell; 1, 1, 2 and 2 share none, and the cell is drawn because sky may show
            // between the two faces.
            if (met_[a] & met_[b] & met_[d] & met_[e]) {
                ++hidden_;
                continue;
            }
            indices_.insert(indices_.end(), {a, b, e, a, e, d});
        }
}

}  // namespace engine::gfx
