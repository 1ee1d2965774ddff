#pragma once

// The shapes one frame draws, chosen and ordered on the CPU before any GL call:
//   - shapes whose bounding sphere lies wholly outside the view are left out;
//   - solid shapes go near to far by the back of their bounding sphere, so the small shapes in
//     front fill the depth buffer before the large ones behind them (the floor, walls) and
//     hidden pixels of those are never shaded;
//   - see-through shapes go far to near by their centre, as blending needs;
//   - decals (see MeshRenderer::decal) go far to near in a list of their own, which the
//     renderer merges into one mesh for each look;
//   - each round shape takes the coarsest mesh detail whose silhouette stays within half a
//     pixel of the finest at its size on screen;
//   - the merged static meshes go among the solid shapes by the same rules, as one shape each;
//   - shapes faded by the sight lines (their colour's alpha) go among the see-through ones, and
//     so do the merged members SceneSnapshot::fadedParts names, at their alpha: their merged
//     mesh is then drawn in the pieces of its index range around them;
//   - skinned meshes wholly outside the view are marked so the passes skip them; the others
//     have their size on screen, for the coarsest version of their mesh that keeps their shape
//     at that size (SkinnedModelMesh::DetailFor).

#include <vector>

#include "engine/renderer/render_math.h"
#include "engine/renderer/scene_snapshot.h"

namespace engine::gfx {

struct DrawItem {
    const ShapeDraw* shape = nullptr;
    const StaticBatch* batch = nullptr;  // set instead of `shape` for a merged mesh
    float sortKey = 0;
    int detail = 0;  // 0: the finest mesh (see ShapeMeshDetail)
    // A merged mesh's indices to draw (count 0: all of the detail's).
    uint32_t first = 0, count = 0;
    float alpha = 1;  // times the colour's own
};

// A member of a merged mesh drawn apart from it.
struct BatchPartRef {
    const StaticBatch* batch = nullptr;
    uint32_t part = 0;
};

class DrawList {
public:
    // `viewProj` maps world to clip space; `pixelsPerUnit` is the on-screen size in pixels of
    // one world unit one unit in front of the camera (projection's y scale * half the height).
    void Build(const SceneSnapshot& scene, const Mat4& viewProj, float pixelsPerUnit);

    const std::vector<DrawItem>& solid() const { return solid_; }
    const std::vector<DrawItem>& seeThrough() const { return seeThrough_; }
    const std::vector<DrawItem>& decals() const { return decals_; }
    bool anyOutline() const { return anyOutline_; }
    // Whether scene.skinned[i] may show (its bounding sphere touches the view), and its size on
    // screen: its model's extent in pixels where it stands.
    bool skinnedVisible(size_t i) const {
        return i < skinnedPixels_.size() && skinnedPixels_[i] >= 0;
    }
    float skinnedPixels(size_t i) const {
        return i < skinnedPixels_.size() ? skinnedPixels_[i] : 0;
    }
    int culled() const { return culled_; }
    // The merged members drawn see-through this frame.
    const std::vector<BatchPartRef>& faded() const { return faded_; }

    struct Plane {
        float x, y, z, w;
    };

private:
    void AddBatches(const std::vector<StaticBatch>& batches, const SceneSnapshot& scene,
                    const Mat4& viewProj, float pixelsPerUnit, const Plane planes[6]);
    // A merged mesh with faded members (first..last): the rest solid in pieces, those
    // see-through.
    void AddBatchAroundFaded(const DrawItem& whole, const SceneSnapshot::FadedPart* first,
                             const SceneSnapshot::FadedPart* last, const Mat4& viewProj);

    std::vector<DrawItem> solid_, seeThrough_, decals_;
    std::vector<BatchPartRef> faded_;
    std::vector<float> skinnedPixels_;  // -1: out of view
    bool anyOutline_ = false;
    int culled_ = 0;
};

}  // namespace engine::gfx
